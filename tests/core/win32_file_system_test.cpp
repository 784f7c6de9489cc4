// The file-system seam on Windows itself: share modes, the replace, Windows' own error numbers,
// devices, long paths, names in Windows-1252 and the user state folder. Built for Windows only.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "core/Paths.h"
#include "core/StatePlace.h"
#include "core/TextCodec.h"
#include "tests/core/CoreTestSupport.h"

namespace brellow {
namespace {

using testing::CoreFileTest;
using testing::MakeFolder;
using testing::ReadBytes;
using testing::ReadLines;
using testing::WriteLines;

std::wstring Wide(const std::string& path) {
  const std::u16string text = DecodeLocalText(path);
  return std::wstring(text.begin(), text.end());
}

// Another program's handle on a file, with its access and share mode.
class Holder {
 public:
  Holder(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() {
    if (Open()) ::CloseHandle(handle_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// The code and message an action raised; {0, ""} when it raised none.
std::pair<int, std::string> Raised(const std::function<void()>& action) {
  try {
    action();
  } catch (const EInOutError& e) {
    return {e.Code, e.what()};
  }
  return {0, ""};
}

class Win32FileSystemTest : public CoreFileTest {};

TEST_F(Win32FileSystemTest, AFileAnotherProgramHoldsOpenForWritingIsRefusedWith32) {
  const std::string target = dir.Write("Brellow.dat", "old\r\n");
  // It lets others read and write, but not replace it.
  Holder writer(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_TRUE(writer.Open());
  EXPECT_EQ(Raised([&] { f.ReadStart(target); }), std::make_pair(32, std::string("I/O error 32")));
  EXPECT_TRUE(testing::LineFileClosed(f));
  // A save refuses at its start and leaves the file and the folder as they were.
  EXPECT_EQ(Raised([&] { f.WriteStart(target); }), std::make_pair(32, std::string("I/O error 32")));
  EXPECT_TRUE(testing::LineFileClosed(f));
  EXPECT_EQ(ReadBytes(target), "old\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Brellow.dat"});
}

TEST_F(Win32FileSystemTest, WhileReadingOthersMayReadButNotWrite) {
  const std::string target = dir.Write("list.m3u", "a\r\nb\r\n");
  f.ReadStart(target);
  {
    Holder reader(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_TRUE(reader.Open());
    Holder writer(target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_FALSE(writer.Open());
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
  }
  std::string line;
  EXPECT_TRUE(f.Reading(line));
  EXPECT_EQ(line, "a");
  f.MyClose();
}

TEST_F(Win32FileSystemTest, ASaveReplacesTheFileAndKeepsItsAttributes) {
  const std::string target = dir.Write("Brellow.dat", "old\r\n");
  ASSERT_TRUE(::SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_ARCHIVE));
  WriteLines(f, target, {"new", ""});
  EXPECT_EQ(ReadBytes(target), "new\r\n\r\n");
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Brellow.dat"});
  // A new file, too, arrives whole under its name.
  WriteLines(f, dir.Path("fresh.m3u"), {"x"});
  EXPECT_EQ(ReadBytes(dir.Path("fresh.m3u")), "x\r\n");
}

TEST_F(Win32FileSystemTest, AReadOnlyFileIsNeitherReplacedNorWritten) {
  const std::string target = dir.Write("Brellow.dat", "old\r\n");
  ASSERT_TRUE(::SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(Raised([&] { f.WriteStart(target); }).first, 5);
  EXPECT_EQ(ReadBytes(target), "old\r\n");
  ASSERT_TRUE(::SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_NORMAL));
}

// Windows' own numbers for names it cannot open, shown through the message table.
TEST_F(Win32FileSystemTest, NamesWindowsRefusesGiveItsOwnCodes) {
  const std::string file = dir.Write("file.txt", "a\r\n");
  ASSERT_TRUE(MakeFolder(dir.Path("folder")));
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {dir.Path("missing.txt"), 2},
      {dir.Path("nofolder\\x.txt"), 3},  // ERROR_PATH_NOT_FOUND: "Invalid filename"
      {dir.Path("folder"), 5},
      {dir.Path("what?.txt"), 123},  // ERROR_INVALID_NAME
      {"NUL", 5},  // a device is never read as a file
      {"\\\\.\\pipe\\brellow-none", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [code, message] = Raised([&] { f.ReadStart(c.path); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(message, InOutErrorMessage(c.code));
    EXPECT_TRUE(testing::LineFileClosed(f));
  }
}

TEST_F(Win32FileSystemTest, OnlyFilesOnADiskExist) {
  const std::string file = dir.Write("song.mp3", "x");
  ASSERT_TRUE(MakeFolder(dir.Path("folder.mp3")));
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {file, true},
      {dir.Path("folder.mp3"), false},
      {dir.Path("missing.mp3"), false},
      {"NUL", false},
      {"CON", false},
      {"\\\\.\\pipe\\brellow-none", false},
      {"", false},
      {file + "\\x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(fs, c.path), c.exists) << c.path;
}

// Bytes that are not UTF-8 name the file their Windows-1252 characters spell, which Windows
// lists back in UTF-8; both spellings open it, and a save under the old spelling sweeps its own
// leftovers, listed in the new one.
TEST_F(Win32FileSystemTest, Windows1252NamesOpenTheFileTheyName) {
  const std::string latin = dir.Path("caf\xE9 \x80.m3u");
  WriteLines(f, latin, {"a"});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC.m3u"});
  EXPECT_TRUE(FileExists(fs, dir.Path("caf\xC3\xA9 \xE2\x82\xAC.m3u")));
  EXPECT_EQ(ReadLines(f, latin), std::vector<std::string>{"a"});

  dir.Write(".caf\xC3\xA9 \xE2\x82\xAC.m3u.abcd1234.tmp", "debris");
  WriteLines(f, latin, {"b"});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC.m3u"});
  EXPECT_EQ(ReadLines(f, latin), std::vector<std::string>{"b"});
}

TEST_F(Win32FileSystemTest, PathsLongerThanMaxPathWork) {
  std::string folder = dir.Root();
  while (folder.size() < MAX_PATH + 40) folder += "\\" + std::string(40, 'd');
  ASSERT_TRUE(MakeFolders(fs, folder + "\\"));
  const std::string target = folder + "\\Brellow.dat";
  ASSERT_GT(target.size(), std::size_t{MAX_PATH});
  WriteLines(f, target, {"long", "way"});
  EXPECT_TRUE(FileExists(fs, target));
  EXPECT_EQ(ReadLines(f, target), (std::vector<std::string>{"long", "way"}));
  WriteLines(f, target, {"again"});
  EXPECT_EQ(ReadLines(f, target), std::vector<std::string>{"again"});
  EXPECT_TRUE(CanCreateFileIn(fs, folder + "\\"));
}

// Asking whether a folder takes a file (as the state file's place is chosen at every start)
// makes no file there, not even one that goes again at once: the folder's watcher hears nothing.
TEST_F(Win32FileSystemTest, AskingWhetherAFolderTakesFilesMakesNoFile) {
  const std::string folder = dir.Path("asked\\");
  ASSERT_TRUE(MakeFolders(fs, folder));
  const HANDLE watched = ::CreateFileW(Wide(folder).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ |
                                       FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  ASSERT_NE(watched, INVALID_HANDLE_VALUE);
  OVERLAPPED pending{};
  pending.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  alignas(DWORD) char changes[4096];
  ASSERT_TRUE(::ReadDirectoryChangesW(watched, changes, sizeof changes, FALSE,
                                      FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &pending, nullptr));

  EXPECT_TRUE(CanCreateFileIn(fs, folder));
  const bool heard = ::WaitForSingleObject(pending.hEvent, 500) == WAIT_OBJECT_0;
  // A change made now is heard: the watch itself works.
  WriteLines(f, folder + "Brellow.dat", {"song.wav"});
  const bool heardWrite = heard || ::WaitForSingleObject(pending.hEvent, 2000) == WAIT_OBJECT_0;
  ::CancelIo(watched);
  ::CloseHandle(pending.hEvent);
  ::CloseHandle(watched);
  EXPECT_FALSE(heard) << "a file was made in the folder and named there";
  EXPECT_TRUE(heardWrite);
}

// Restores an environment variable when it goes.
class ScopedVariable {
 public:
  explicit ScopedVariable(const wchar_t* name) : name_(name) {
    wchar_t buffer[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 32768);
    had_ = n > 0 && n < 32768;
    if (had_) value_.assign(buffer, n);
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, had_ ? value_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  bool had_ = false;
  std::wstring value_;
};

TEST_F(Win32FileSystemTest, TheUserStateRootIsLocalAppData) {
  ScopedVariable keep(L"LOCALAPPDATA");
  struct Case {
    const wchar_t* value;  // null: unset
    std::string expected;
  };
  const Case cases[] = {
      {L"C:\\Users\\u\\AppData\\Local", "C:\\Users\\u\\AppData\\Local\\"},
      {L"C:\\Users\\u\\AppData\\Local\\", "C:\\Users\\u\\AppData\\Local\\"},
      {L"\\\\server\\home\\u", "\\\\server\\home\\u\\"},
      {L"C:\\Users\\caf\u00E9", "C:\\Users\\caf\xC3\xA9\\"},
      {L"relative\\path", ""},  // only a full path counts
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", c.value) || c.value == nullptr);
    EXPECT_EQ(HostFileSystem().UserStateRoot(), c.expected);
  }

  // The program's own folder there is chosen when the executable's folder is gone, and made
  // then.
  const std::wstring local = Wide(dir.Path("Local"));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"LOCALAPPDATA", local.c_str()));
  const TStatePlace place =
      ChooseStatePlace(fs, dir.Path("gone\\"), UserStateFolder(fs, "Brellow"));
  EXPECT_EQ(place.Folder, dir.Path("Local\\Brellow\\"));
  EXPECT_TRUE(MakeFolders(fs, place.Folder));
  EXPECT_TRUE(CanCreateFileIn(fs, place.Folder));
}

}  // namespace
}  // namespace brellow
