// The list and index rules of editing and song selection, row by row of the SongIndex table.
#include <gtest/gtest.h>

#include <vector>

#include "core/Playlist.h"
#include "tests/core/CoreTestSupport.h"

namespace brellow {
namespace {

using Songs = std::vector<std::string>;

// Fills slots from 0 and counts them without calling AppendSong, so index and current song are
// exactly as given.
TPlayerState Playlist(const Songs& songs, int index, const std::string& curr = "") {
  TPlayerState s;
  for (const std::string& song : songs) s.Songs[static_cast<std::size_t>(s.SongCount++)] = song;
  s.SongIndex = index;
  s.CurrSong = curr;
  return s;
}

using testing::UsedSlots;

// Gives n distinct paths, /m/0.mp3 up to /m/(n-1).mp3.
Songs Numbered(int n) {
  Songs songs;
  for (int i = 0; i < n; ++i) songs.push_back("/m/" + std::to_string(i) + ".mp3");
  return songs;
}

TEST(SongIndexTest, PrevAndNextWrapAround) {
  struct Case {
    int count, index, prev, next;
  };
  // The neighbours wrap by SongCount: with count 3, index 2 gives next (2+1) mod 3 = 0, and index
  // 0 gives prev 2.
  const Case cases[] = {
      {3, 2, 1, 0},  // after the last slot comes slot 0
      {3, 0, 2, 1},  // before slot 0 comes the last slot
      {3, 1, 0, 2},
      {1, 0, 0, 0},  // one song: both replay it
      {10, 9, 8, 0},
      {0, -1, -1, 0},  // empty playlist: no slot for Prev, slot 0 for Next; the caller decides
      {0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    const TPlayerState s = Playlist(Numbered(c.count), c.index);
    EXPECT_EQ(PrevIndex(s), c.prev) << c.count << "/" << c.index;
    EXPECT_EQ(NextIndex(s), c.next) << c.count << "/" << c.index;
  }
}

TEST(SongIndexTest, PrevAndNextIgnoreShuffle) {
  TPlayerState s = Playlist(Numbered(3), 1);
  s.ShuffleMode = true;
  EXPECT_EQ(PrevIndex(s), 0);
  EXPECT_EQ(NextIndex(s), 2);
}

TEST(SongIndexTest, AdvanceInOrderAndAtRandom) {
  struct Case {
    const char* name;
    int count, index;
    bool shuffle;
    int drawn;  // what the injected generator returns
    int expected;
  };
  // In order, the index moves as NextIndex would. In shuffle mode the generator is asked once with
  // the song count, and its draw is taken as it is, even when it repeats the current slot.
  const Case cases[] = {
      {"in order", 3, 0, false, -1, 1},
      {"in order from the last slot", 3, 2, false, -1, 0},
      {"one song repeats", 1, 0, false, -1, 0},
      {"random pick", 5, 1, true, 3, 3},
      {"random may repeat the slot", 5, 2, true, 2, 2},
      {"random slot 0", 5, 4, true, 0, 0},
      {"shuffle with one song", 1, 0, true, 0, 0},
  };
  for (const Case& c : cases) {
    TPlayerState s = Playlist(Numbered(c.count), c.index);
    s.ShuffleMode = c.shuffle;
    std::vector<int> asked;
    const auto random = [&](int n) {
      asked.push_back(n);
      return c.drawn;
    };
    EXPECT_EQ(AdvanceIndex(s, random), c.expected) << c.name;
    // asked holds one call with the count in shuffle mode and none in order.
    EXPECT_EQ(asked, c.shuffle ? std::vector<int>{c.count} : std::vector<int>{}) << c.name;
  }
}

TEST(SongIndexTest, AdvanceOnAnEmptyPlaylistDrawsNothing) {
  // Three stale slots with the count forced to 0 show that emptiness is judged by SongCount. The
  // generator is not called and -1 comes back.
  TPlayerState s = Playlist(Numbered(3), -1);
  s.SongCount = 0;
  s.ShuffleMode = true;
  bool drawn = false;
  EXPECT_EQ(AdvanceIndex(s,
                         [&](int) {
                           drawn = true;
                           return 0;
                         }),
            -1);
  EXPECT_FALSE(drawn);
}

TEST(SongIndexTest, RemoveSong) {
  struct Case {
    const char* name;
    Songs songs;
    int index, slot;
    Songs after;
    int indexAfter;
  };
  // The index does not follow the shifted songs. It keeps its number while that still names a
  // slot, otherwise it becomes the new last slot. So removing slot 0 while slot 1 plays leaves
  // index 1 on what was slot 2, and removing the only song leaves -1. A slot outside 0 to
  // SongCount-1 changes nothing.
  const Case cases[] = {
      {"slot 0 while slot 1 plays", {"/a", "/b", "/c"}, 1, 0, {"/b", "/c"}, 1},
      {"the only song", {"/a"}, 0, 0, {}, -1},
      {"the last slot while it plays", {"/a", "/b", "/c"}, 2, 2, {"/a", "/b"}, 1},
      {"a slot after the index", {"/a", "/b", "/c"}, 0, 2, {"/a", "/b"}, 0},
      {"a middle slot", {"/a", "/b", "/c", "/d"}, 3, 1, {"/a", "/c", "/d"}, 2},
      {"duplicates: only the slot", {"/a", "/a", "/b"}, 0, 1, {"/a", "/b"}, 0},
      {"a slot past the playlist", {"/a", "/b", "/c"}, 1, 3, {"/a", "/b", "/c"}, 1},
      {"a negative slot", {"/a", "/b"}, 1, -1, {"/a", "/b"}, 1},
  };
  for (const Case& c : cases) {
    TPlayerState s = Playlist(c.songs, c.index, "/playing");
    RemoveSong(s, c.slot);
    EXPECT_EQ(UsedSlots(s), c.after) << c.name;
    EXPECT_EQ(s.SongIndex, c.indexAfter) << c.name;
    EXPECT_EQ(s.CurrSong, "/playing") << c.name;  // the song plays on
  }
}

TEST(SongIndexTest, AppendSong) {
  // To an empty playlist: the new song becomes current at slot 0 and should start.
  TPlayerState s = Playlist({"/old"}, 7, "/cleared-but-playing");
  // Clearing keeps index 7 and the old current song. Appending to the emptied playlist returns
  // true and makes the new song current at index 0.
  ClearPlaylist(s);
  EXPECT_TRUE(AppendSong(s, "/a"));
  EXPECT_EQ(UsedSlots(s), Songs{"/a"});
  EXPECT_EQ(s.CurrSong, "/a");
  EXPECT_EQ(s.SongIndex, 0);

  // To a non-empty playlist: appended, nothing else moves; the same path may come twice.
  s.SongIndex = 0;
  s.CurrSong = "/other";
  // On a non-empty playlist the append returns false, and a duplicate path is accepted.
  EXPECT_FALSE(AppendSong(s, "/a"));
  EXPECT_EQ(UsedSlots(s), (Songs{"/a", "/a"}));
  EXPECT_EQ(s.CurrSong, "/other");
  EXPECT_EQ(s.SongIndex, 0);
}

TEST(SongIndexTest, TheTenthSongIsTheLast) {
  // Nine songs leave room for one. The tenth append fills slot 9 and returns false because the
  // list was not empty. After it CanAddSong is false, and an eleventh append changes nothing.
  TPlayerState s = Playlist(Numbered(9), 4);
  EXPECT_TRUE(CanAddSong(s));
  EXPECT_FALSE(AppendSong(s, "/tenth"));
  EXPECT_EQ(s.SongCount, MaxSongs);
  EXPECT_FALSE(CanAddSong(s));
  // Filled meanwhile by a nested command: the late append is refused, the playlist unchanged.
  EXPECT_FALSE(AppendSong(s, "/eleventh"));
  EXPECT_EQ(s.SongCount, MaxSongs);
  EXPECT_EQ(s.Songs[9], "/tenth");
  // The user-facing message is fixed word for word.
  EXPECT_STREQ(TooManySongsMessage, "You cannot have more than 10 songs in playlist");
}

TEST(SongIndexTest, NewPlaylistEmptiesOnlyTheCount) {
  TPlayerState s = Playlist({"/a", "/b"}, 1, "/b");
  // Only the count tells used slots from stale ones after a clear.
  ClearPlaylist(s);
  EXPECT_EQ(s.SongCount, 0);
  EXPECT_EQ(s.SongIndex, 1);
  EXPECT_EQ(s.CurrSong, "/b");
  EXPECT_EQ(s.Songs[0], "/a");  // stale text stays
}

TEST(SongIndexTest, PlayWithoutCurrentSongTakesSlot0) {
  struct Case {
    const char* name;
    Songs songs;
    std::string curr;
    int index;
    std::string currAfter;
    int indexAfter;
  };
  // With no current song, slot 0 becomes current at index 0. An existing current song keeps its
  // index, and an empty playlist stays at -1 with no current song.
  const Case cases[] = {
      {"no current song", {"/a", "/b"}, "", 1, "/a", 0},
      {"a current song", {"/a", "/b"}, "/x", 1, "/x", 1},
      {"empty playlist", {}, "", -1, "", -1},
  };
  for (const Case& c : cases) {
    TPlayerState s = Playlist(c.songs, c.index, c.curr);
    TakeFirstSongIfNone(s);
    EXPECT_EQ(s.CurrSong, c.currAfter) << c.name;
    EXPECT_EQ(s.SongIndex, c.indexAfter) << c.name;
  }
}

TEST(SongIndexTest, MenuRefreshFindsTheLastSlotOfTheCurrentSong) {
  struct Case {
    const char* name;
    Songs songs;
    int count;  // used slots; the rest is stale text
    std::string curr;
    int index, indexAfter;
  };
  // Only used slots are searched, with an exact, case-sensitive comparison, and the last match
  // wins: /c in slots 2 and 5 gives 5. Without a match the index is kept, and an empty current
  // song matches an empty line like any other text.
  const Case cases[] = {
      {"in slots 2 and 5", {"/0", "/1", "/c", "/3", "/4", "/c"}, 6, "/c", 0, 5},
      {"not in the playlist", {"/a", "/b"}, 2, "/x", 1, 1},
      {"only in a stale slot", {"/a", "/c"}, 1, "/c", 0, 0},
      {"case differs", {"/a", "/C"}, 2, "/c", 0, 0},
      {"after removing slot 0", {"/b", "/c"}, 2, "/b", 1, 0},
      {"empty current song matches an empty line", {"/a", ""}, 2, "", 0, 1},
  };
  for (const Case& c : cases) {
    TPlayerState s = Playlist(c.songs, c.index, c.curr);
    s.SongCount = c.count;
    SyncSongIndexToCurrSong(s);
    EXPECT_EQ(s.SongIndex, c.indexAfter) << c.name;
  }
}

TEST(SongIndexTest, StorablePaths) {
  EXPECT_TRUE(IsStorablePath("/m/a b.mp3"));
  // Any byte may appear except CR and LF, and the end mark only as the first byte; an empty path
  // is storable too.
  EXPECT_TRUE(IsStorablePath("/m/\xff\x1a.mp3"));
  EXPECT_TRUE(IsStorablePath(""));
  EXPECT_FALSE(IsStorablePath("/m/a\nb.mp3"));
  EXPECT_FALSE(IsStorablePath("/m/a\rb.mp3"));
  EXPECT_FALSE(
      IsStorablePath("\x1a"
                     "rel.mp3"));  // would end the file when read back
}

}  // namespace
}  // namespace brellow
