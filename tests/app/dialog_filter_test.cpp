// A file dialog's filter string, split into the entries every backend shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/DialogFilter.h"

namespace brellow::plat {
namespace {

// Eight description and pattern pairs joined by '|', sixteen fields in all, so the parser yields 8
// entries: entry 0 is the supported-files pair, entry 3 the waves pair and entry 7 the last one.
const char* const SongFilter =
    "All Supported Files (*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg)|"
    "*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg|"
    "All Music Files (*.mid;*.rmi;*.mp3;*.mp2;*.mod)|*.mid;*.rmi;*.mp3;*.mp2;*.mod|"
    "All Video Files (*.avi;*.mpeg;*.mpg)|*.avi;*.mpeg;*.mpg|"
    "All Waves (*.wav)|*.wav|"
    "All Midies (*.mid;*.rmi)|*.mid;*.rmi|"
    "All MPEGs (*.mp2;*.mp3)|*.mp2;*.mp3|"
    "All MODs (*.mod)|*.mod|"
    "All Files (*.*)|*.*";

// Each case picks one entry by index and checks its description and its pattern list, which the
// parser splits at ';'.
TEST(DialogFilter, SplitsDescriptionsAndPatterns) {
  struct Case {
    const char* name;
    std::string filter;
    std::size_t entries;
    std::size_t probe;  // which entry to look at
    std::string description;
    std::vector<std::string> patterns;
  };
  // The later cases pin the edge rules: a trailing description with no pattern field is dropped,
  // an empty pattern field becomes the single pattern "*", and patterns lose blanks and tabs
  // around them while empty ones vanish.
  const Case cases[] = {
      {"the song filter's first entry", SongFilter, 8, 0,
       "All Supported Files (*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg)",
       {"*.wav", "*.mid", "*.rmi", "*.mp3", "*.mp2", "*.mod", "*.avi", "*.mpeg", "*.mpg"}},
      {"one pattern", SongFilter, 8, 3, "All Waves (*.wav)", {"*.wav"}},
      {"every file stays as written", SongFilter, 8, 7, "All Files (*.*)", {"*.*"}},
      {"the playlist filter", "PlayLists (*.m3u;*.pls)|*.m3u;*.pls", 1, 0,
       "PlayLists (*.m3u;*.pls)", {"*.m3u", "*.pls"}},
      {"a dangling description is dropped", "Lists|*.m3u|Dangling", 1, 0, "Lists", {"*.m3u"}},
      {"no patterns means every file", "Anything|", 1, 0, "Anything", {"*"}},
      {"blanks and empty patterns go", "Mixed| *.a ;;\t*.b\t;", 1, 0, "Mixed", {"*.a", "*.b"}},
      {"bytes kept as they are", "Caf\xE9 (*.m3u)|caf\xE9*.m3u", 1, 0, "Caf\xE9 (*.m3u)",
       {"caf\xE9*.m3u"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TFilterEntry> entries = ParseDialogFilter(c.filter);
    // Asserted rather than expected, so a wrong count ends the case before entries[c.probe] can
    // index past the end.
    ASSERT_EQ(entries.size(), c.entries);
    EXPECT_EQ(entries[c.probe].Description, c.description);
    EXPECT_EQ(entries[c.probe].Patterns, c.patterns);
  }
  // A filter with no complete pair, whether empty or a lone description, gives no entries at all.
  EXPECT_TRUE(ParseDialogFilter("").empty());
  EXPECT_TRUE(ParseDialogFilter("Only a description").empty());
}

}  // namespace
}  // namespace brellow::plat
