/*
 * Tests the path helpers. Some work on text in a chosen style, and others ask a file system.
 * Tables fix the text rules: which characters separate, where the extension, name and folder
 * begin, what counts as a drive part, upper-casing limited to ASCII, and the folder a playlist's
 * relative lines hang from. On POSIX hosts, real special files show which entries FileExists
 * accepts. A FaultyFileSystem that refuses one kind of call shows that each helper queries the
 * file system passed in. The last test checks the running binary's own path and folder.
 */
#include "core/Paths.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tests/core/CoreTestSupport.h"

namespace brellow {
namespace {

using testing::FsCall;
using testing::TempDir;
constexpr PathStyle Win = PathStyle::Windows;
constexpr PathStyle Posix = PathStyle::Posix;

struct PathCase {
  PathStyle style;
  std::string path;
  std::string expected;
};

TEST(PathsTest, FileExtensionTakesTheLastDotAfterTheLastSeparator) {
  // In Windows style both backslash and colon end a folder name but a forward slash does not; in
  // POSIX style only the slash does. So "C:a.b:c" has no extension in Windows style yet ".b:c" in
  // POSIX style.
  const PathCase cases[] = {
      {Win, "C:\\Music\\song.mp3", ".mp3"},
      {Win, "C:\\Music.old\\track", ""},
      {Win, "C:/Music/x.dir/track", ".dir/track"},  // the slash does not separate here
      {Win, "C:\\Music\\song.", "."},
      {Win, "C:\\Music\\.wav", ".wav"},
      {Win, "song.mp3 ", ".mp3 "},
      {Win, "C:song.mid", ".mid"},
      {Win, "C:a.b:c", ""},  // the colon separates
      {Win, "archive.tar.gz", ".gz"},
      {Win, "", ""},
      {Posix, "/home/u/song.mp3", ".mp3"},
      {Posix, "/home/u/Music.old/track", ""},
      {Posix, "/home/u/x.dir\\track", ".dir\\track"},  // the backslash does not separate here
      {Posix, "/home/u/.wav", ".wav"},
      {Posix, "/home/u/song.", "."},
      {Posix, "C:a.b:c", ".b:c"},
      {Posix, "", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(FileExtension(c.path, c.style), c.expected) << c.path;
  }
}

TEST(PathsTest, FileNameAndFolderSplitAtTheLastSeparator) {
  struct Case {
    PathStyle style;
    std::string path, name, folder;
  };
  // The folder keeps its final separator, so folder plus name gives back the path. With no
  // separator the folder is empty, and a path ending in a separator has an empty name.
  const Case cases[] = {
      {Win, "C:\\Music\\song.mp3", "song.mp3", "C:\\Music\\"},
      {Win, "C:song.mp3", "song.mp3", "C:"},
      {Win, "song.mp3", "song.mp3", ""},
      {Win, "C:\\", "", "C:\\"},
      {Win, "a/b\\c", "c", "a/b\\"},
      {Posix, "/home/u/song.mp3", "song.mp3", "/home/u/"},
      {Posix, "/song.mp3", "song.mp3", "/"},
      {Posix, "song.mp3", "song.mp3", ""},
      {Posix, "a\\b/c:d", "c:d", "a\\b/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.path, c.style), c.name) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path, c.style), c.folder) << c.path;
  }
}

TEST(PathsTest, SeparatorsAndDelimiterPerStyle) {
  EXPECT_EQ(PathDelimiter(Win), '\\');
  EXPECT_EQ(PathDelimiter(Posix), '/');
  // Each character is tried in both styles; '.' and 'a' separate in neither.
  for (char c : std::string("\\:/.a")) {
    EXPECT_EQ(IsPathSeparator(c, Win), c == '\\' || c == ':') << c;
    EXPECT_EQ(IsPathSeparator(c, Posix), c == '/') << c;
  }
}

TEST(PathsTest, DrivePart) {
  struct Case {
    PathStyle style;
    std::string path;
    bool hasDrive;
  };
  // In Windows style a leading "C:" or double backslash is a drive part. A single leading
  // backslash or slash is not, and neither is a lone "C". In POSIX style only a leading slash
  // counts, so "./a.mp3" has none.
  const Case cases[] = {
      {Win, "C:\\Music\\a.mp3", true},
      {Win, "C:a.mp3", true},
      {Win, "\\\\server\\a", true},
      {Win, "\\Music\\a.mp3", false},
      {Win, "a.mp3", false},
      {Win, "/x/a.mp3", false},
      {Win, "C", false},
      {Win, "", false},
      {Posix, "/x/a.mp3", true},
      {Posix, "a.mp3", false},
      {Posix, "C:a.mp3", false},
      {Posix, "", false},
      {Posix, "\\\\server\\a", false},
      {Posix, "./a.mp3", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasDrivePart(c.path, c.style), c.hasDrive) << c.path;
  }
}

TEST(PathsTest, UpperCaseAsciiChangesOnlyAsciiLetters) {
  EXPECT_EQ(UpperCaseAscii("Song.Mp3"), "SONG.MP3");
  // Digits, blanks and punctuation pass through; only a to z change.
  EXPECT_EQ(UpperCaseAscii("az AZ 09 .-_"), "AZ AZ 09 .-_");
  // Latin-1 and UTF-8 bytes stay as they are, whatever the locale says.
  EXPECT_EQ(UpperCaseAscii("\xe4\xf6\xfc"), "\xe4\xf6\xfc");
  // The two non-ASCII bytes before the dot are kept, while the ASCII extension after them is
  // upper-cased.
  EXPECT_EQ(UpperCaseAscii("\xc3\xa4.mp3"), "\xc3\xa4.MP3");
  // An embedded NUL does not end the string: the letters on both sides change and the length stays
  // 3.
  EXPECT_EQ(UpperCaseAscii(std::string("a\0b", 3)), std::string("A\0B", 3));
}

TEST(PathsTest, PlaylistFolderDropsTheFinalSeparatorExceptAtARoot) {
  // The final separator is dropped unless that would leave a bare root, so "C:\\party.m3u" keeps
  // "C:\\" and "/list.m3u" keeps "/". A doubled slash goes as a whole, and a name with no folder
  // gives an empty string.
  const PathCase cases[] = {
      {Win, "C:\\Lists\\party.m3u", "C:\\Lists"},
      {Win, "C:\\party.m3u", "C:\\"},
      {Win, "\\\\server\\share\\a.m3u", "\\\\server\\share"},
      {Win, "C:party.m3u", "C:"},
      {Win, "party.m3u", ""},
      {Posix, "/home/a/list.m3u", "/home/a"},
      {Posix, "/list.m3u", "/"},
      {Posix, "/home/a//list.m3u", "/home/a"},
      {Posix, "rel/list.m3u", "rel"},
      {Posix, "list.m3u", ""},
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(PlaylistFolder(c.path, c.style), c.expected) << c.path;
  }
}

#ifndef _WIN32
// FIFOs, sockets, devices and symbolic links as POSIX has them; Windows' own kinds are tested in
// win32_file_system_test.cpp.
TEST(PathsTest, FileExistsOnlyForRegularFilesAfterLinks) {
  // Every entry is made in a fresh temporary folder, so only /dev/null comes from the host itself.
  TempDir dir{"brellow-core"};
  const std::string file = dir.Write("song.mp3", "x");
  const std::string empty = dir.Write("empty.mp3", "");
  ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  // link points at the regular file, dangling at a name never created, and dirlink at a folder.
  ASSERT_EQ(::symlink(file.c_str(), dir.Path("link").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("gone").c_str(), dir.Path("dangling").c_str()), 0);
  ASSERT_EQ(::symlink(dir.Path("folder").c_str(), dir.Path("dirlink").c_str()), 0);

  // A bound Unix socket leaves a socket entry in the folder, one more kind that is not a regular
  // file.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir.Path("sock");
  // sun_path has a fixed size that must also hold the closing NUL, which the memcpy copies; a
  // longer temporary path stops the test here.
  ASSERT_LT(sockPath.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);

  struct Case {
    std::string path;
    bool exists;
  };
  // Only regular files count, after links are followed. An empty file counts. Folders, a link to a
  // folder, FIFOs, sockets, devices and broken links do not. A path with an embedded NUL, or one
  // using a file as a folder, is refused.
  const Case cases[] = {
      {file, true},
      {empty, true},
      {dir.Path("link"), true},
      {dir.Path("folder"), false},
      {dir.Path("dirlink"), false},
      {dir.Path("fifo"), false},
      {sockPath, false},
      {dir.Path("dangling"), false},
      {dir.Path("missing.mp3"), false},
      {"/dev/null", false},
      {"", false},
      {file + std::string("\0junk", 5), false},  // the C call would see only the first part
      {file + "/x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(HostFileSystem(), c.path), c.exists) << c.path;
  }
  ::close(sock);
}
#endif

// Each helper asks the file system it is given, not the host's behind its back: a double that
// refuses one kind of call changes the answer for a file and a folder that are there.
TEST(PathsTest, HelpersAskTheFileSystemTheyAreGiven) {
  TempDir dir{"brellow-core"};
  const std::string file = dir.Write("song.mp3", "x");
  const std::string folder = dir.Path("lists") + PathDelimiter();
  // The folder is made through the host file system before any double is used, so it exists in
  // every case.
  ASSERT_TRUE(MakeFolders(HostFileSystem(), folder));
  // Neither fresh nor fresh/sub exists yet, and each case removes fresh again so the next case
  // starts without it.
  const std::string fresh = dir.Path("fresh") + PathDelimiter() + "sub";
  struct Case {
    const char* name;
    FsCall refused;
    bool exists, canWrite, canCreate, made;
  };
  // The first row refuses only reads, which changes none of the answers. Refusing path information
  // makes all four helpers fail. Refusing the write check fails CanWriteFile and CanCreateFileIn
  // but not FileExists or MakeFolders. Refusing folder creation affects MakeFolders alone.
  const Case cases[] = {
      {"nothing refused", FsCall::Read, true, true, true, true},
      {"no path information", FsCall::PathInfo, false, false, false, false},
      {"no write permission", FsCall::MayWrite, true, false, false, true},
      {"no new folder", FsCall::MakeFolder, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FaultyFileSystem fs;
    fs.FailAlways(c.refused, EACCES);
    EXPECT_EQ(FileExists(fs, file), c.exists);
    EXPECT_EQ(CanWriteFile(fs, file), c.canWrite);
    EXPECT_EQ(CanCreateFileIn(fs, folder), c.canCreate);
    EXPECT_EQ(MakeFolders(fs, fresh), c.made);
    std::error_code ignored;
    // With an error_code, remove_all does not throw, so a fresh folder that was never made is no
    // error.
    std::filesystem::remove_all(dir.Path("fresh"), ignored);
  }
}

TEST(PathsTest, ExecutablePathAndFolder) {
#ifdef _WIN32
  const std::string name = "brellow_core_tests.exe";
#else
  const std::string name = "brellow_core_tests";
#endif
  // The binary's name differs per host, hence the _WIN32 switch above.
  const std::string exe = ExecutablePath(HostFileSystem());
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(HasDrivePart(exe)) << exe;  // a full path in the host's style
  EXPECT_TRUE(FileExists(HostFileSystem(), exe));
  EXPECT_EQ(ExtractFileName(exe), name);
  const std::string folder = ExecutableFolder(HostFileSystem());
  // The folder ends with the host delimiter and is the executable path minus its name, so the two
  // calls agree.
  EXPECT_EQ(folder.back(), PathDelimiter());
  EXPECT_EQ(folder + name, exe);
}

}  // namespace
}  // namespace brellow
