// Saves on disk: what a crash leaves and what the next save sweeps, links, and folders that
// take no new file.
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "tests/core/CoreTestSupport.h"
#ifndef _WIN32
#include "tests/support/Unprivileged.h"
#endif

namespace brellow {
namespace {

using testing::CoreFileTest;
using testing::FsCall;
using testing::ReadBytes;
using testing::ReadLines;
using testing::WriteLines;

#ifndef _WIN32
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

#endif

// The code of the error an action raised; 0 when it raised none.
int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EInOutError& e) {
    return e.Code;
  }
  return 0;
}

class SaveDebrisTest : public CoreFileTest {};

#ifndef _WIN32
// FIFOs, links, processes killed at random and permission bits are POSIX's; the Windows build
// runs the tests between these blocks, and its own in win32_file_system_test.cpp.
TEST_F(SaveDebrisTest, TheNextSaveSweepsOnlyOurOwnLeftovers) {
  const std::string target = dir.Write("Brellow.dat", "old\r\n");
  const std::string longName(230, 'n');
  const std::string longTarget = dir.Write(longName, "old\r\n");
  dir.Write("victim.txt", "keep\r\n");
  ASSERT_EQ(::mkdir(dir.Path(".Brellow.dat.folder00.tmp").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(dir.Path(".Brellow.dat.fifo0000.tmp").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("victim.txt", dir.Path(".Brellow.dat.link0000.tmp").c_str()), 0);
  struct Case {
    std::string name;
    bool swept;
  };
  const Case cases[] = {
      {".Brellow.dat.abcd1234.tmp", true},
      {".Brellow.dat.zz00zz00.tmp", true},
      {"." + longName.substr(0, 200) + ".q1w2e3r4.tmp", true},  // the name is cut the same way
      {".Brellow.dat.abc.tmp", false},                          // not our tag length
      {".Brellow.dat.ABCD1234.tmp", false},                     // not our letters
      {".Brellow.dat.abcd1234.tmp.bak", false},
      {".Brellow.dat.abcd1234.tmpx", false},
      {"Brellow.dat.abcd1234.tmp", false},  // no leading dot
      {".Other.dat.abcd1234.tmp", false},   // another target's
      {".Brellow.datx.abcd1234.tmp", false},
      {".Brellow.dat.folder00.tmp", false},  // a folder
      {".Brellow.dat.fifo0000.tmp", false},  // not a regular file
      {".Brellow.dat.link0000.tmp", false},  // a link: neither it nor what it names goes
  };
  for (const Case& c : cases) {
    if (!std::filesystem::exists(std::filesystem::symlink_status(dir.Path(c.name)))) {
      dir.Write(c.name, "debris");
    }
  }
  // Someone else's file of our shape stays: only a user who can give files away can make one.
  const std::string foreign = dir.Write(".Brellow.dat.foreign0.tmp", "theirs");
  const bool haveForeign = ::chown(foreign.c_str(), 65534, 65534) == 0;

  WriteLines(f, target, {"new"});
  WriteLines(f, longTarget, {"new"});

  for (const Case& c : cases) {
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir.Path(c.name))), !c.swept)
        << c.name;
  }
  if (haveForeign) {
    EXPECT_EQ(ReadBytes(foreign), "theirs");
  }
  EXPECT_EQ(ReadBytes(dir.Path("victim.txt")), "keep\r\n");
  EXPECT_EQ(ReadBytes(target), "new\r\n");
  EXPECT_EQ(ReadBytes(longTarget), "new\r\n");
}

#endif

TEST_F(SaveDebrisTest, ASweepThatCannotListOrRemoveDoesNotStopTheSave) {
  const std::string target = dir.Write("list.m3u", "old\r\n");
  dir.Write(".list.m3u.abcd1234.tmp", "debris");
  struct Case {
    FsCall call;
    int err;
  };
  const Case cases[] = {{FsCall::ListFolder, EACCES}, {FsCall::Remove, EPERM}};
  for (const Case& c : cases) {
    fs.FailAlways(c.call, c.err);
    WriteLines(f, target, {"new"});
    fs.Heal();
    EXPECT_EQ(ReadBytes(target), "new\r\n");
  }
  WriteLines(f, target, {"again"});
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"list.m3u"});
}

#ifndef _WIN32
// A child saves over and over and is killed at a random moment. However it dies, the target
// holds one whole version, and the parent's next save leaves nothing beside it.
TEST_F(SaveDebrisTest, KilledWhileSavingLeavesOldOrNewAndTheNextSaveSweeps) {
  const std::string target = dir.Path("Brellow.dat");
  const std::vector<std::string> first{"Shuffle Mode", "/music/a.mp3", "/music/a.mp3"};
  std::vector<std::string> second{"Fullscreen Mode", "/music/b.mp3"};
  for (int i = 0; i < 2000; ++i) second.push_back("/music/padding-" + std::to_string(i) + ".mp3");
  WriteLines(f, target, first);
  const std::string firstBytes = ReadBytes(target);
  WriteLines(f, target, second);
  const std::string secondBytes = ReadBytes(target);

  std::mt19937 random(11);  // fixed seed: the same moments on every run
  int roundsWithDebris = 0;
  for (int round = 0; round < 150; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        for (int i = 0;; ++i) WriteLines(f, target, i % 2 ? first : second);
      } catch (...) {
        ::_exit(1);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself in round " << round;

    const std::string bytes = ReadBytes(target);
    ASSERT_TRUE(bytes == firstBytes || bytes == secondBytes) << "torn in round " << round;
    if (dir.Entries().size() > 1) ++roundsWithDebris;
  }
  std::cout << "rounds that left a temporary file: " << roundsWithDebris << " of 150\n";

  WriteLines(f, target, first);
  EXPECT_EQ(ReadBytes(target), firstBytes);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Brellow.dat"});
}

class SaveLinkTest : public CoreFileTest {};

TEST_F(SaveLinkTest, ALinkIsFollowedEvenWhenItDangles) {
  ASSERT_EQ(::mkdir(dir.Path("sub").c_str(), 0755), 0);
  struct Case {
    const char* name;
    std::string link;       // the name saved to, a link
    std::string linkText;   // what it holds
    std::string written;    // the file that gets the content
    std::string extraLink;  // a second hop, made first when set
    std::string extraText;
  };
  const Case cases[] = {
      {"relative, same folder", "a.dat", "real-a.dat", "real-a.dat", "", ""},
      {"absolute", "b.dat", dir.Path("real-b.dat"), "real-b.dat", "", ""},
      {"into a subfolder", "c.dat", "sub/real-c.dat", "sub/real-c.dat", "", ""},
      {"from a subfolder upwards", "sub/d.dat", "../real-d.dat", "real-d.dat", "", ""},
      {"two hops", "e.dat", "hop-e", "sub/real-e.dat", "hop-e", "sub/real-e.dat"},
      {"to an existing file", "f.dat", "real-f.dat", "real-f.dat", "", ""},
  };
  dir.Write("real-f.dat", "old\r\n");
  for (const Case& c : cases) {
    if (!c.extraLink.empty()) {
      ASSERT_EQ(::symlink(c.extraText.c_str(), dir.Path(c.extraLink).c_str()), 0) << c.name;
    }
    ASSERT_EQ(::symlink(c.linkText.c_str(), dir.Path(c.link).c_str()), 0) << c.name;
    WriteLines(f, dir.Path(c.link), {"new", c.name});
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path(c.link))) << c.name;
    EXPECT_EQ(std::filesystem::read_symlink(dir.Path(c.link)).string(), c.linkText) << c.name;
    EXPECT_EQ(ReadBytes(dir.Path(c.written)), "new\r\n" + std::string(c.name) + "\r\n") << c.name;
    EXPECT_EQ(ReadLines(f, dir.Path(c.link)), (std::vector<std::string>{"new", c.name})) << c.name;
  }
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Root())) {
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
  }
}

TEST_F(SaveLinkTest, LinksThatLeadNowhereUsableChangeNothing) {
  ASSERT_EQ(::symlink("loop-b", dir.Path("loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", dir.Path("loop-b").c_str()), 0);
  ASSERT_EQ(::symlink("nofolder/x.dat", dir.Path("lost").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("fifo", dir.Path("to-fifo").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("folder", dir.Path("to-folder").c_str()), 0);
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {{"loop-a", ELOOP}, {"lost", 2}, {"to-fifo", 5}, {"to-folder", 5}};
  const std::vector<std::string> before = dir.Entries();
  for (const Case& c : cases) {
    EXPECT_EQ(CodeOf([&] { f.WriteStart(dir.Path(c.name)); }), c.code) << c.name;
    EXPECT_TRUE(testing::LineFileClosed(f)) << c.name;
  }
  EXPECT_EQ(dir.Entries(), before);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path("folder")));
}

// Replacing gives the saved name a new file, so its other hard links keep the old content;
// writing in place (where the folder takes no new file) keeps them together.
TEST_F(SaveLinkTest, HardLinksSplitOnReplaceAndStayTogetherInPlace) {
  struct Case {
    const char* name;
    bool folderRefusesNewFiles;
    const char* otherAfter;
  };
  const Case cases[] = {{"replace", false, "old\r\n"}, {"in place", true, "new\r\n"}};
  for (const Case& c : cases) {
    const std::string target = dir.Write("list.m3u", "old\r\n");
    const std::string other = dir.Path("other.m3u");
    std::filesystem::remove(other);
    ASSERT_EQ(::link(target.c_str(), other.c_str()), 0);
    if (c.folderRefusesNewFiles) fs.FailAlways(FsCall::CreateNew, EACCES);
    WriteLines(f, target, {"new"});
    fs.Heal();
    EXPECT_EQ(ReadBytes(target), "new\r\n") << c.name;
    EXPECT_EQ(ReadBytes(other), c.otherAfter) << c.name;
  }
}

#endif

class InPlaceSaveTest : public CoreFileTest {};

#ifndef _WIN32
TEST_F(InPlaceSaveTest, AFolderThatRefusesNewFilesGetsTheFileWrittenInPlace) {
  for (const int err : {EACCES, EPERM}) {
    const std::string target = dir.Write("Brellow.dat", std::string(1000, 'o') + "\r\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const ino_t inode = InodeOf(target);
    fs.FailAlways(FsCall::CreateNew, err);
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) lines.push_back("/music/" + std::to_string(i) + ".mp3");
    f.WriteStart(target);
    for (const std::string& line : lines) f.Writing(line);
    // Nothing reaches the file before every line is known.
    EXPECT_EQ(ReadBytes(target), std::string(1000, 'o') + "\r\n") << err;
    f.MyClose();
    fs.Heal();
    EXPECT_EQ(ReadLines(f, target), lines) << err;
    EXPECT_EQ(InodeOf(target), inode) << err;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << err;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"Brellow.dat"}) << err;
  }
}

#endif

// Each host call of an in-place save fails in turn, with ENOSPC and with EIO: the file then
// holds its old bytes or its new ones, never a mix and never fewer, and a save that reports no
// error holds the new ones. While the save runs, the file never holds fewer bytes than the
// shorter of the two, so a crash at any call leaves no emptier file either.
TEST_F(InPlaceSaveTest, AFailureAtAnyCallLeavesTheOldOrTheNewBytes) {
  struct Case {
    const char* name;
    std::string old;
    std::vector<std::string> fresh;
  };
  std::vector<std::string> longer;
  for (int i = 0; i < 3000; ++i) longer.push_back("/music/" + std::to_string(i) + ".mp3");
  const Case cases[] = {
      {"shorter", "/music/old-one.mp3\r\n/music/old-two.mp3\r\n", {"/music/new.mp3"}},
      {"longer", "/music/old.mp3\r\n", longer},
      {"empty", "/music/old.mp3\r\n", {}},
  };
  const FsCall counted[] = {FsCall::OpenForWriting, FsCall::Read,  FsCall::Write,
                            FsCall::Seek,           FsCall::Truncate, FsCall::Sync,
                            FsCall::Close,          FsCall::Remove,   FsCall::ListFolder};
  const std::string target = dir.Path("list.m3u");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string freshBytes;
    for (const std::string& line : c.fresh) freshBytes += line + "\r\n";
    const std::size_t floor = std::min(c.old.size(), freshBytes.size());

    // failAt 0 counts the calls of a save that goes through; k > 0 fails the k-th with err.
    auto save = [&](int failAt, int err, int& calls, std::size_t& least) {
      dir.Write("list.m3u", c.old);
      calls = 0;
      least = c.old.size();
      fs.FailAlways(FsCall::CreateNew, EACCES);
      for (const FsCall call : counted) {
        fs.Fail(call, [&, failAt, err] {
          least = std::min<std::size_t>(least, std::filesystem::file_size(target));
          return ++calls == failAt ? err : 0;
        });
      }
      const int code = CodeOf([&] { WriteLines(f, target, c.fresh); });
      fs.Heal();
      least = std::min<std::size_t>(least, std::filesystem::file_size(target));
      return code;
    };
    int total = 0;
    std::size_t least = 0;
    ASSERT_EQ(save(0, 0, total, least), 0);
    ASSERT_EQ(ReadBytes(target), freshBytes);
    EXPECT_GE(least, floor);
    ASSERT_GT(total, 4);
    for (int k = 1; k <= total; ++k) {
      for (const int err : {ENOSPC, EIO}) {
        int calls = 0;
        const int code = save(k, err, calls, least);
        const std::string bytes = ReadBytes(target);
        EXPECT_TRUE(bytes == c.old || bytes == freshBytes) << "call " << k << ", errno " << err;
        if (code == 0) {
          EXPECT_EQ(bytes, freshBytes) << "call " << k << ", errno " << err;
        }
        EXPECT_GE(least, floor) << "call " << k << ", errno " << err;
        EXPECT_TRUE(testing::LineFileClosed(f)) << "call " << k;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"list.m3u"}) << "call " << k;
      }
    }
  }
}

TEST_F(InPlaceSaveTest, ANewFileInARefusingFolderIsStillRefused) {
  fs.FailAlways(FsCall::CreateNew, EACCES);
  EXPECT_EQ(CodeOf([&] { f.WriteStart(dir.Path("Brellow.dat")); }), 5);
  EXPECT_TRUE(dir.Entries().empty());
}

#ifndef _WIN32
// Runs body in a child process as a user without the right to create files in a folder that
// refuses them. Returns what the child reported: "ok", the EInOutError's "code message", or
// "skip: why".
std::string InChildAsUnprivilegedUser(const std::function<void()>& body) {
  return testing::InChildAsUnprivilegedUser([&body]() -> std::string {
    try {
      body();
    } catch (const EInOutError& e) {
      return std::to_string(e.Code) + " " + e.what();
    }
    return "ok";
  });
}

TEST_F(InPlaceSaveTest, ReadOnlyFolderWithAWritableFileForReal) {
  const bool root = ::geteuid() == 0;
  const std::string folder = dir.Path("installed");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);  // let the other user reach the folder
  struct Case {
    const char* name;
    unsigned permissions;
    std::string answer;
    std::string after;
  };
  const Case cases[] = {
      {"writable file", 0644, "ok", "new\r\n"},
      {"read-only file", 0444, "5 File access denied", "old\r\n"},
  };
  for (const Case& c : cases) {
    const std::string target = dir.Write("installed/Brellow.dat", "old\r\n");
    if (root) {
      ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), c.permissions), 0);
    if (!root) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    const ino_t inode = InodeOf(target);

    const std::string answer = InChildAsUnprivilegedUser([&] {
      // A user who can create a file here anyway cannot show the refusal.
      FileHandle probe = NoFile;
      if (HostFileSystem().CreateNew(folder + "/probe", 0644, probe) == 0) {
        UniqueFile owned(HostFileSystem(), probe);
        throw EInOutError(-1, "permissions are not enforced for this user");
      }
      WriteLines(f, target, {"new"});
    });
    if (!root) {
      ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    }
    if (answer.rfind("skip:", 0) == 0 || answer.rfind("-1 ", 0) == 0) {
      GTEST_SKIP() << "no user here to whom the folder refuses a new file (" << answer << ")";
    }
    EXPECT_EQ(answer, c.answer) << c.name;
    EXPECT_EQ(ReadBytes(target), c.after) << c.name;
    EXPECT_EQ(InodeOf(target), inode) << c.name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << c.name;
  }
}

#endif

}  // namespace
}  // namespace brellow
