// Where the state file lives: beside the executable whenever that folder can hold it, else in
// the user's state folder, reading a file beside the executable until the user folder has one.
// Permissions mean nothing to root, so the choice is made as the unprivileged user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/Paths.h"
#include "core/StatePlace.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Unprivileged.h"

namespace brellow {
namespace {

// ChooseStatePlace as the unprivileged user sees it: "folder\nseed".
std::string ChooseUnprivileged(const std::string& exeFolder, const std::string& userFolder) {
  return testing::InChildAsUnprivilegedUser([&] {
    const TStatePlace place = ChooseStatePlace(exeFolder, userFolder);
    return place.Folder + "\n" + place.SeedPath;
  });
}

TEST(StatePlace, BesideTheExecutableWheneverThatFolderCanHoldIt) {
  struct Case {
    const char* name;
    bool fileBeside;
    mode_t fileMode;
    mode_t folderMode;
    bool expectUser;
    bool expectSeed;
  };
  const Case cases[] = {
      {"writable folder, no file", false, 0, 0777, false, false},
      {"writable folder, writable file", true, 0666, 0777, false, false},
      // The file is replaced by a new one, which the folder allows.
      {"writable folder, read-only file", true, 0444, 0777, false, false},
      // Never written in place: the file there is read until the user folder has one.
      {"read-only folder, writable file", true, 0666, 0555, true, true},
      {"read-only folder, no file", false, 0, 0555, true, false},
      {"read-only folder, read-only file", true, 0444, 0555, true, true},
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
    // Owned by root when the tests run as root: then only the "others" bits count for the child.
    ASSERT_EQ(::chmod(exe.c_str(), c.folderMode), 0);
    const std::string expected =
        c.expectUser ? user + "\n" + (c.expectSeed ? exe + "Brellow.dat" : "") : exe + "\n";
    const std::string answer = ChooseUnprivileged(exe, user);
    if (answer.rfind("skip:", 0) == 0) GTEST_SKIP() << answer;
    EXPECT_EQ(answer, expected);
    ::chmod(exe.c_str(), 0755);
  }
}

TEST(StatePlace, AFolderThatDoesNotExistGivesWayToTheUserFolder) {
  testing::TempDir dir;
  const TStatePlace place = ChooseStatePlace(dir.Path("gone/"), dir.Path("state/brellow/"));
  EXPECT_EQ(place.Folder, dir.Path("state/brellow/"));
  EXPECT_EQ(place.SeedPath, "");
  // With no user folder known there is nowhere better: Exit will report the refusal.
  EXPECT_EQ(ChooseStatePlace(dir.Path("gone/"), "").Folder, dir.Path("gone/"));
}

TEST(StatePlace, XdgStateFolderFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/state", "/home/u", "/x/state/brellow/"},
      {"/x/state/", "/home/u", "/x/state/brellow/"},
      {"", "/home/u", "/home/u/.local/state/brellow/"},
      {"relative/state", "/home/u", "/home/u/.local/state/brellow/"},  // invalid: ignored
      {"", "/", "/.local/state/brellow/"},
      {"", "", ""},
      {"", "relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg) + " | " + c.home);
    EXPECT_EQ(XdgStateFolder(c.xdg, c.home), c.expected);
  }
}

TEST(StatePlace, MakeFoldersCreatesTheMissingParents) {
  testing::TempDir dir;
  const std::string folder = dir.Path("a/b/c/");
  EXPECT_TRUE(MakeFolders(folder));
  EXPECT_TRUE(CanCreateFileIn(folder));
  EXPECT_TRUE(MakeFolders(folder));  // already there
  dir.Write("file", "x");
  EXPECT_FALSE(MakeFolders(dir.Path("file/sub/")));
}

}  // namespace
}  // namespace brellow
