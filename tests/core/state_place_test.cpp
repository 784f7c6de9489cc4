// Where the state file lives: beside the executable whenever that folder can hold it, else in
// the user's state folder; while the chosen folder has no state file, the other folder's is read.
// Permissions mean nothing to root, so the choice is made as the unprivileged user.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <string>

#include "core/Paths.h"
#include "core/StatePlace.h"
#include "tests/core/CoreTestSupport.h"
#ifndef _WIN32
#include "tests/support/Unprivileged.h"
#endif

namespace brellow {
namespace {

#ifndef _WIN32
// Permission bits seen by another user: POSIX only.
// ChooseStatePlace as the unprivileged user sees it: "folder\nseed".
std::string ChooseUnprivileged(const std::string& exeFolder, const std::string& userFolder) {
  return testing::InChildAsUnprivilegedUser([&] {
    const TStatePlace place = ChooseStatePlace(HostFileSystem(), exeFolder, userFolder);
    return place.Folder + "\n" + place.SeedPath;
  });
}

TEST(StatePlace, BesideTheExecutableWheneverThatFolderCanHoldIt) {
  enum class Where { None, Exe, User };
  struct Case {
    const char* name;
    bool fileBeside;
    mode_t fileMode;
    mode_t folderMode;
    bool fileInUser;  // a state file already in the user's state folder
    Where folder;     // where the state is read and written
    Where seed;       // the file read while that folder holds none
  };
  const Case cases[] = {
      {"writable folder, no file", false, 0, 0777, false, Where::Exe, Where::None},
      {"writable folder, writable file", true, 0666, 0777, false, Where::Exe, Where::None},
      // The file is replaced by a new one, which the folder allows.
      {"writable folder, read-only file", true, 0444, 0777, false, Where::Exe, Where::None},
      // Never written in place: the file there is read until the user folder has one.
      {"read-only folder, writable file", true, 0666, 0555, false, Where::User, Where::Exe},
      {"read-only folder, no file", false, 0, 0555, false, Where::User, Where::None},
      {"read-only folder, read-only file", true, 0444, 0555, false, Where::User, Where::Exe},
      // The state went to the user's folder while the program's folder was read-only; the folder
      // became writable since: that state is read until Exit writes one beside the executable.
      {"writable folder, no file, one in the user folder", false, 0, 0777, true, Where::Exe,
       Where::User},
      // Both exist: the file of the folder the state is written to wins.
      {"writable folder, writable file, one in the user folder", true, 0666, 0777, true, Where::Exe,
       Where::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);  // the child must reach it
    const std::string exe = dir.Path("bin/");
    const std::string user = dir.Path("state/brellow/");
    ASSERT_EQ(::mkdir(exe.c_str(), 0755), 0);
    if (c.fileBeside) {
      dir.Write("bin/Brellow.dat", "\r\n");
      ASSERT_EQ(::chmod((exe + "Brellow.dat").c_str(), c.fileMode), 0);
    }
    if (c.fileInUser) dir.Write("state/brellow/Brellow.dat", "Shuffle Mode\r\n\r\n");
    // Owned by root when the tests run as root: then only the "others" bits count for the child.
    ASSERT_EQ(::chmod(exe.c_str(), c.folderMode), 0);
    const auto path = [&](Where w, const std::string& file) {
      return w == Where::Exe ? exe + file : w == Where::User ? user + file : std::string();
    };
    const std::string expected = path(c.folder, "") + "\n" + path(c.seed, "Brellow.dat");
    const std::string answer = ChooseUnprivileged(exe, user);
    if (answer.rfind("skip:", 0) == 0) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, expected);
    ::chmod(exe.c_str(), 0755);
  }
}

#endif

TEST(StatePlace, AFolderThatDoesNotExistGivesWayToTheUserFolder) {
  testing::TempDir dir;
  const TStatePlace place =
      ChooseStatePlace(HostFileSystem(), dir.Path("gone/"), dir.Path("state/brellow/"));
  EXPECT_EQ(place.Folder, dir.Path("state/brellow/"));
  EXPECT_EQ(place.SeedPath, "");
  // With no user folder known there is nowhere better: Exit will report the refusal.
  EXPECT_EQ(ChooseStatePlace(HostFileSystem(), dir.Path("gone/"), "").Folder, dir.Path("gone/"));
}

TEST(StatePlace, XdgStateRootFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/state", "/home/u", "/x/state/"},
      {"/x/state/", "/home/u", "/x/state/"},
      {"", "/home/u", "/home/u/.local/state/"},
      {"relative/state", "/home/u", "/home/u/.local/state/"},  // invalid: ignored
      {"", "/", "/.local/state/"},
      {"", "", ""},
      {"", "relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg) + " | " + c.home);
    EXPECT_EQ(XdgStateRoot(c.xdg, c.home), c.expected);
  }
}

#ifndef _WIN32
// The XDG variables are POSIX's; the Windows root (%LOCALAPPDATA%) is tested with the Win32 file
// system.
// An environment variable set for one scope, and put back as it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* had = std::getenv(name);
    if (had) saved_ = had;
    had_ = had != nullptr;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, saved_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string saved_;
};

// The program names its own folder; the host only says where such folders go.
TEST(StatePlace, TheUserFolderIsTheProgramsOwnInTheHostsRoot) {
  {
    ScopedEnv xdg("XDG_STATE_HOME", "/x/state");
    EXPECT_EQ(UserStateFolder(HostFileSystem(), "brellow"), "/x/state/brellow/");
    EXPECT_EQ(UserStateFolder(HostFileSystem(), ""),
              "");  // no name: no folder, never the root itself
  }
  ScopedEnv xdg("XDG_STATE_HOME", "");
  ScopedEnv home("HOME", "relative");
  EXPECT_EQ(UserStateFolder(HostFileSystem(), "brellow"), "");  // no root known: no folder either
}
#endif

TEST(StatePlace, MakeFoldersCreatesTheMissingParents) {
  testing::TempDir dir;
  const std::string folder = dir.Path("a/b/c/");
  EXPECT_TRUE(MakeFolders(HostFileSystem(), folder));
  EXPECT_TRUE(CanCreateFileIn(HostFileSystem(), folder));
  EXPECT_TRUE(MakeFolders(HostFileSystem(), folder));  // already there
  dir.Write("file", "x");
  EXPECT_FALSE(MakeFolders(HostFileSystem(), dir.Path("file/sub/")));
}

}  // namespace
}  // namespace brellow
