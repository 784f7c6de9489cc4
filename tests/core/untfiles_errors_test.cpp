// Failures of the line files: codes and messages, what is left on disk, and the state of the
// line file afterwards.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <climits>
#include <functional>

#include "tests/core/CoreTestSupport.h"

namespace brellow {
namespace {

using testing::CoreFileTest;
using testing::MakeFolder;
using testing::NativePath;
using testing::FsCall;
using testing::LineFileClosed;
using testing::ReadBytes;
using testing::ReadLines;
using testing::WriteLines;

// Runs the action and returns the EInOutError it raised; fails the test when none was raised.
EInOutError Caught(const std::function<void()>& action) {
  // The action runs inside try so that only an EInOutError is caught; any other exception passes
  // on to the test framework.
  try {
    action();
  } catch (const EInOutError& e) {
    return e;
  }
  // Reached only when the action returned normally; the failure is recorded here, and the returned
  // code 0 with an empty message keeps callers' field checks reporting mismatches instead of
  // stopping.
  ADD_FAILURE() << "no EInOutError raised";
  return EInOutError(0, "");
}

TEST(InOutErrorTest, MessageTable) {
  // Codes with a text of their own get it; every other code, 0 included, falls back to "I/O error
  // N", as 32 and 103 show.
  const std::pair<int, const char*> cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {32, "I/O error 32"},
      {103, "I/O error 103"},
      {0, "I/O error 0"},
  };
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(InOutErrorMessage(code), message) << code;
  }
}

TEST(InOutErrorTest, ErrnoMapping) {
  struct Case {
    int err;
    int code;
    std::string message;
  };
  // Errno values without a mapping, such as EBUSY or EXDEV, keep their own number as the code, so
  // their message is the generic form with that number; for HostOnlyError(n) the cases expect code
  // n, which lands on the table's text for 3 and 5 and on the generic text for 32.
  const Case cases[] = {
      {EACCES, 5, "File access denied"},
      {EPERM, 5, "File access denied"},
      {EROFS, 5, "File access denied"},
      {EISDIR, 5, "File access denied"},
      {ENOENT, 2, "File not found"},
      {ENOTDIR, 2, "File not found"},
      {ENAMETOOLONG, 3, "Invalid filename"},
      {EINVAL, 3, "Invalid filename"},
      {EILSEQ, 3, "Invalid filename"},
      {EMFILE, 4, "Too many open files"},
      {ENFILE, 4, "Too many open files"},
      {ENOSPC, 101, "Disk full"},
#ifdef EDQUOT
      {EDQUOT, 101, "Disk full"},
#endif
      {EBUSY, EBUSY, "I/O error " + std::to_string(EBUSY)},
      {EXDEV, EXDEV, "I/O error " + std::to_string(EXDEV)},
      // EIO shares its number with the code of a denied access, yet is no denied access.
      {EIO, EIO, "I/O error " + std::to_string(EIO)},
      // A host's own number is its code, in the table's numbering: Windows' sharing violation,
      // its missing path, its denied access.
      {HostOnlyError(32), 32, "I/O error 32"},
      {HostOnlyError(3), 3, "Invalid filename"},
      {HostOnlyError(5), 5, "File access denied"},
  };
  // Each value is checked twice: once through the plain mapping, then through RaiseInOutError,
  // whose raised code and message must agree with that mapping.
  for (const Case& c : cases) {
    EXPECT_EQ(InOutCodeFromErrno(c.err), c.code) << c.err;
    const EInOutError e = Caught([&] { RaiseInOutError(c.err); });
    EXPECT_EQ(e.Code, c.code) << c.err;
    EXPECT_EQ(e.what(), c.message) << c.err;
  }
}

class LineFileErrorTest : public CoreFileTest {};

// An exhausted quota; a host without quotas (Windows) has only the full disk.
#ifdef EDQUOT
constexpr int Quota = EDQUOT;
#else
// Without EDQUOT the quota cases become a second full-disk case and still expect code 101.
constexpr int Quota = ENOSPC;
#endif

TEST_F(LineFileErrorTest, MisuseOfALineFile) {
  const std::string file = dir.Write("in.txt", "a\r\n");
  struct Case {
    const char* name;
    std::function<void()> open;  // leaves the file in the state under test
    std::function<void()> misuse;
    int code;
  };
  std::string line;
  // The code depends on the misuse, not on the state: closing a closed file gives 103, any read
  // outside read mode 104, any write outside write mode 105, each with the generic message.
  const Case cases[] = {
      {"close when closed", [] {}, [&] { f.MyClose(); }, 103},
      {"read when closed", [] {}, [&] { f.Reading(line); }, 104},
      {"write when closed", [] {}, [&] { f.Writing("x"); }, 105},
      {"read while writing", [&] { f.WriteStart(dir.Path("out.txt")); }, [&] { f.Reading(line); },
       104},
      {"write while reading", [&] { f.ReadStart(file); }, [&] { f.Writing("x"); }, 105},
  };
  for (const Case& c : cases) {
    c.open();
    const EInOutError e = Caught(c.misuse);
    EXPECT_EQ(e.Code, c.code) << c.name;
    EXPECT_EQ(e.what(), "I/O error " + std::to_string(c.code)) << c.name;
    // Closing after each case returns the line file to closed for the next one; when it is already
    // closed this raises 103, which is swallowed.
    try {
      f.MyClose();
    } catch (const EInOutError&) {
    }
  }
}

#ifndef _WIN32
// Names POSIX refuses, with POSIX's codes; Windows' own are in win32_file_system_test.cpp.
TEST_F(LineFileErrorTest, ReadStartFailuresLeaveTheFileClosed) {
  const std::string file = dir.Write("file.txt", "a\r\n");
  ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  struct Case {
    std::string path;
    int code;
  };
  // Missing paths and parents that are not folders give 2, names that are no regular file (a
  // folder, a FIFO, a device) give 5, and a name too long or holding a NUL gives 3.
  const Case cases[] = {
      {dir.Path("missing.txt"), 2},
      {dir.Path("nofolder/x.txt"), 2},
      {file + "/x.txt", 2},
      {"", 2},
      {dir.Path("folder"), 5},  // a folder is never read as a file
      {dir.Path("fifo"), 5},    // no writer: must neither block nor read
      {"/dev/null", 5},
      {"/dev/zero", 5},  // would never end if it were read
      {dir.Path(std::string(NAME_MAX + 1, 'n')), 3},
      {file + std::string("\0x", 2), 3},
  };
  for (const Case& c : cases) {
    const EInOutError e = Caught([&] { f.ReadStart(c.path); });
    EXPECT_EQ(e.Code, c.code) << c.path;
    EXPECT_EQ(e.what(), InOutErrorMessage(c.code)) << c.path;
    // Every failed start must leave the line file closed, so a later call meets the closed state
    // rather than a half-open one.
    EXPECT_TRUE(LineFileClosed(f)) << c.path;
  }
}

#endif

TEST_F(LineFileErrorTest, WriteStartOnAFolderChangesNothing) {
  const std::string target = dir.Path("Brellow.dat");
  ASSERT_TRUE(MakeFolder(target));
  const EInOutError e = Caught([&] { f.WriteStart(target); });
  EXPECT_EQ(e.Code, 5);
  EXPECT_STREQ(e.what(), "File access denied");
  EXPECT_TRUE(LineFileClosed(f));
  // Beyond the code, nothing may change: the folder stays an empty folder and is the only entry,
  // so the failed start left no temporary file.
  EXPECT_TRUE(std::filesystem::is_directory(NativePath(target)));
  EXPECT_TRUE(std::filesystem::is_empty(NativePath(target)));
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Brellow.dat"});
}

#ifndef _WIN32
TEST_F(LineFileErrorTest, WriteStartOnOtherUnusableNames) {
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  const std::string file = dir.Write("file.txt", "keep");
  struct Case {
    std::string path;
    int code;
  };
  const Case cases[] = {
      {dir.Path("nofolder/out.txt"), 2},
      {file + "/out.txt", 2},
      {"", 2},
      {dir.Path("fifo"), 5},  // never replaced by a plain file, never written into
      {dir.Path(std::string(NAME_MAX + 1, 'n')), 3},
      {dir.Path("a") + std::string("\0b", 2), 3},
  };
  for (const Case& c : cases) {
    const EInOutError e = Caught([&] { f.WriteStart(c.path); });
    EXPECT_EQ(e.Code, c.code) << c.path;
    EXPECT_TRUE(LineFileClosed(f)) << c.path;
  }
  // Only the FIFO and the original file remain, and the file still holds its bytes, so no failed
  // start created or truncated anything.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"fifo", "file.txt"}));
  EXPECT_EQ(ReadBytes(file), "keep");
}

#endif

TEST_F(LineFileErrorTest, TargetUnchangedUntilClose) {
  const std::string target = dir.Write("list.m3u", "old\r\n");
  f.WriteStart(target);
  // Ten thousand lines overflow the write buffer, yet the target keeps its old bytes until
  // MyClose, and afterwards it is the only entry, so the lines went to a separate file that
  // replaced it.
  for (int i = 0; i < 10000; ++i) f.Writing("line that fills more than one buffer");
  EXPECT_EQ(ReadBytes(target), "old\r\n");
  f.MyClose();
  EXPECT_EQ(ReadLines(f, target).size(), 10000u);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"list.m3u"});
}

TEST_F(LineFileErrorTest, InjectedFailuresKeepThePreviousFile) {
  struct Fault {
    FsCall call;
    int err;
  };
  struct Case {
    const char* name;
    std::vector<Fault> faults;
    int lines;  // enough lines make Writing itself flush, and fail, before MyClose
    int code;
    const char* message;
  };
  // Each case fails one or two file-system calls; whichever step fails, the error carries the
  // mapped code and the target keeps its previous bytes.
  const Case cases[] = {
      {"create, read-only file system", {{FsCall::CreateNew, EROFS}}, 3, 5, "File access denied"},
      {"create, disk full", {{FsCall::CreateNew, ENOSPC}}, 3, 101, "Disk full"},
      {"create, too many files", {{FsCall::CreateNew, EMFILE}}, 3, 4, "Too many open files"},
      {"write at close, disk full", {{FsCall::Write, ENOSPC}}, 3, 101, "Disk full"},
      {"write while writing, quota", {{FsCall::Write, Quota}}, 20000, 101, "Disk full"},
      {"write, device error", {{FsCall::Write, EIO}}, 3, EIO, nullptr},
      {"sync, device error", {{FsCall::Sync, EIO}}, 3, EIO, nullptr},
      {"sync, disk full", {{FsCall::Sync, ENOSPC}}, 3, 101, "Disk full"},
      {"close, device error", {{FsCall::Close, EIO}}, 3, EIO, nullptr},
      {"close, quota", {{FsCall::Close, Quota}}, 3, 101, "Disk full"},
      {"rename, access", {{FsCall::Rename, EACCES}}, 3, 5, "File access denied"},
      {"rename, busy", {{FsCall::Rename, EBUSY}}, 3, EBUSY, nullptr},
      // Double faults: the temporary file cannot be removed either, so it stays until the next
      // save sweeps it.
      {"rename and unlink", {{FsCall::Rename, EIO}, {FsCall::Remove, EIO}}, 3, EIO, nullptr},
      {"write and unlink",
       {{FsCall::Write, ENOSPC}, {FsCall::Remove, EACCES}},
       3,
       101,
       "Disk full"},
      {"sync and unlink", {{FsCall::Sync, EIO}, {FsCall::Remove, EBUSY}}, 3, EIO, nullptr},
  };
  // Byte 26 at a line start would end a line read, so the target is compared as raw bytes with
  // ReadBytes, which catches any change after it.
  const std::string previous("Shuffle Mode\r\n/music/a.mp3\r\n\xff\x1a\r\n");
  for (const Case& c : cases) {
    const std::string target = dir.Write("Brellow.dat", previous);
    for (const Fault& fault : c.faults) fs.FailAlways(fault.call, fault.err);
    // The whole save runs inside Caught, so the first failing step, whether WriteStart, Writing or
    // MyClose, ends it and is the error checked.
    const EInOutError e = Caught([&] {
      f.WriteStart(target);
      for (int i = 0; i < c.lines; ++i) f.Writing("/music/new-" + std::to_string(i) + ".mp3");
      f.MyClose();
    });
    // The faults are cleared only after the error is caught, so the recovery save below runs
    // without them.
    fs.Heal();
    EXPECT_EQ(e.Code, c.code) << c.name;
    // A null message marks a code with no text of its own; the expected text is then the generic
    // one built from the code.
    const std::string message = c.message ? c.message : "I/O error " + std::to_string(c.code);
    EXPECT_EQ(e.what(), message) << c.name;
    EXPECT_EQ(ReadBytes(target), previous) << c.name;
    EXPECT_TRUE(LineFileClosed(f)) << c.name;

    // The next save succeeds and leaves nothing beside the target.
    WriteLines(f, target, {"next"});
    EXPECT_EQ(ReadBytes(target), "next\r\n") << c.name;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Brellow.dat"}) << c.name;
  }
}

TEST_F(LineFileErrorTest, ASingleFailureLeavesNoTemporaryFileEvenBeforeTheNextSave) {
  // Each call fails alone here while removal still works, so the temporary file must be deleted at
  // once, not left for a later save.
  const FsCall calls[] = {FsCall::Write, FsCall::Sync, FsCall::Close, FsCall::Rename};
  for (const FsCall call : calls) {
    const std::string target = dir.Write("list.m3u", "old\r\n");
    fs.FailAlways(call, EIO);
    EXPECT_EQ(Caught([&] { WriteLines(f, target, {"new"}); }).Code, EIO);
    fs.Heal();
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"list.m3u"});
  }
}

TEST_F(LineFileErrorTest, ReadFailuresCloseTheFile) {
  const std::string file = dir.Write("in.txt", "a\r\nb\r\n");
  fs.FailAlways(FsCall::OpenForReading, EMFILE);
  EXPECT_EQ(Caught([&] { f.ReadStart(file); }).Code, 4);
  EXPECT_TRUE(LineFileClosed(f));
  fs.Heal();

  fs.FailAlways(FsCall::Read, EIO);
  f.ReadStart(file);
  std::string line = "kept";
  // ReadStart succeeds because only Read fails; the failing Reading must close the file and leave
  // the caller's string untouched.
  EXPECT_EQ(Caught([&] { f.Reading(line); }).Code, EIO);
  EXPECT_EQ(line, "kept");
  EXPECT_TRUE(LineFileClosed(f));
}

TEST_F(LineFileErrorTest, AFailedSaveDoesNotBlockTheNextOne) {
  const std::string target = dir.Write("list.m3u", "old\r\n");
  fs.FailAlways(FsCall::Rename, EIO);
  EXPECT_EQ(Caught([&] { WriteLines(f, target, {"new"}); }).Code, EIO);
  fs.Heal();
  // With the faults cleared the same target saves normally, so the failed rename kept no hold on
  // it.
  WriteLines(f, target, {"new"});
  EXPECT_EQ(ReadBytes(target), "new\r\n");
}

TEST_F(LineFileErrorTest, StartingAfreshAbandonsAnUnfinishedWrite) {
  const std::string target = dir.Write("list.m3u", "old\r\n");
  const std::string other = dir.Write("other.txt", "x\r\n");
  f.WriteStart(target);
  f.Writing("half");
  // Reading another file while a write is open abandons that write: the target keeps its old bytes
  // and no temporary file is left.
  EXPECT_EQ(ReadLines(f, other), std::vector<std::string>{"x"});
  EXPECT_EQ(ReadBytes(target), "old\r\n");
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"list.m3u", "other.txt"}));
}

#ifndef _WIN32
// Permission bits and symbolic links as POSIX has them.
TEST_F(LineFileErrorTest, ReplacingKeepsPermissionBitsAndLinks) {
  // A mask of 022 fixes what a newly made file gets, so the fresh file is expected at 0644; the
  // old mask is put back at the end.
  const mode_t mask = ::umask(022);
  const std::string fresh = dir.Path("fresh.txt");
  WriteLines(f, fresh, {"a"});
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  const std::string secret = dir.Write("secret.txt", "old\r\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  // Replacing an existing file keeps that file's mode, so the 0600 file stays 0600 instead of
  // getting the 0644 a fresh file would.
  WriteLines(f, secret, {"new"});
  ASSERT_EQ(::stat(secret.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(secret), "new\r\n");

  // Saving through a link updates the file it names and keeps the link.
  ASSERT_EQ(::symlink(secret.c_str(), dir.Path("link.txt").c_str()), 0);
  WriteLines(f, dir.Path("link.txt"), {"via link"});
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("link.txt")));
  EXPECT_EQ(ReadBytes(secret), "via link\r\n");
  ::umask(mask);
}
#endif

}  // namespace
}  // namespace brellow
