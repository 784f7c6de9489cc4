/*
 * Splits a dialog filter string on '|' into description and pattern pairs, then splits each
 * pattern list on ';', trimming spaces and tabs.
 */
#include "platform/DialogFilter.h"

#include <string_view>

namespace brellow::plat {

namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    // There is always at least one part: "a||" gives "a", "" and "".
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view Blanks = " \t";
  const std::size_t first = text.find_first_not_of(Blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

}  // namespace

std::vector<TFilterEntry> ParseDialogFilter(const std::string& filter) {
  std::vector<TFilterEntry> entries;
  if (filter.empty()) return entries;
  const std::vector<std::string_view> parts = Split(filter, '|');
  // Example: "Audio|*.mp3; *.wav|All|" gives Audio with *.mp3 and *.wav, then All with "*" from
  // its empty list; an odd trailing part is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    TFilterEntry entry;
    entry.Description = std::string(parts[i]);
    for (const std::string_view pattern : Split(parts[i + 1], ';')) {
      const std::string_view p = Trimmed(pattern);
      if (!p.empty()) entry.Patterns.emplace_back(p);
    }
    if (entry.Patterns.empty()) entry.Patterns.emplace_back("*");
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace brellow::plat
