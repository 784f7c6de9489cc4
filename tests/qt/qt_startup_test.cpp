// Without a display the backend says so in one line and the program can end normally: no
// abort, no core dump. Each case runs in a fresh process (a QApplication cannot be made twice).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "app/untMain.h"
#include "platform/qt/QtBackend.h"

namespace {

struct NoDisplayCase {
  const char* name;
  const char* display;   // nullptr: unset
  const char* platform;  // nullptr: unset
  const char* expected;  // the whole of stderr
};

// In the child process: set up the environment, try, and report by exit status.
[[noreturn]] void TryStart(const NoDisplayCase& c) {
  unsetenv("WAYLAND_DISPLAY");
  if (c.display) {
    setenv("DISPLAY", c.display, 1);
  } else {
    unsetenv("DISPLAY");
  }
  if (c.platform) {
    setenv("QT_QPA_PLATFORM", c.platform, 1);
  } else {
    unsetenv("QT_QPA_PLATFORM");
  }
  auto backend = brellow::qt::CreateQtBackend(brellow::ProgramIdentity(), nullptr);
  std::exit(backend ? 0 : 3);
}

class NoDisplay : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplay, OneLineAndNoBackend) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(TryStart(GetParam()), ::testing::ExitedWithCode(3), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoDisplay,
    ::testing::Values(NoDisplayCase{"Unset", nullptr, nullptr,
                                    "^Brellow: no display \\(DISPLAY is not set\\)\n$"},
                      // A display number nobody serves: the connection itself fails.
                      NoDisplayCase{"Unreachable", ":87123", nullptr,
                                    "^Brellow: cannot connect to display :87123\n$"},
                      NoDisplayCase{"UnreachableXcbNamed", ":87123", "xcb",
                                    "^Brellow: cannot connect to display :87123\n$"}),
    [](const ::testing::TestParamInfo<NoDisplayCase>& p) { return p.param.name; });

}  // namespace
