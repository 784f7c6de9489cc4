// The whole program on the Qt backend (offscreen): a close request that the window system
// delivers to the main window ends the run, and only Exit writes the state file. The run goes in
// a child process of its own: a process makes one QApplication only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <string>

#include "app/untMain.h"
#include "core/StateFile.h"
#include "platform/DeferredEngine.h"
#include "platform/qt/QtBackendImpl.h"
#include "tests/support/TempFiles.h"

namespace brellow {
namespace {

// How the child ends when the run does not end by itself.
constexpr int NoBackend = 10;
constexpr int NoSplash = 11;
constexpr int RunWentOn = 12;

// In the child: the program with its state in `folder`, and a close request to the splash once
// it shows, as a window manager sends one (WM_DELETE_WINDOW: Alt+F4, a frame's close button). The
// platform hands such a request to the window as a close event that Qt's widget layer receives
// as spontaneous; one from the program itself would not be.
[[noreturn]] void RunAndCloseTheSplash(const std::string& folder) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no desktop remote: nothing outside the test
  // As the program makes it, with an engine that would load nothing: no song plays here.
  auto backend = qt::CreateQtBackend(ProgramIdentity(), [] {
    return std::make_unique<plat::DeferredEngine>(
        [] { return std::unique_ptr<plat::IMediaEngine>(); });
  });
  if (!backend) std::_Exit(NoBackend);
  auto& qtBackend = static_cast<qt::QtBackend&>(*backend);
  QTimer::singleShot(200, [&qtBackend] {
    QWindow* splash = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qtBackend.IsFormWindow(w) && w->isVisible()) splash = w->windowHandle();
    }
    if (!splash) std::_Exit(NoSplash);
    QCloseEvent request;
    QCoreApplication::sendEvent(splash, &request);
  });
  QTimer::singleShot(10000, [] { std::_Exit(RunWentOn); });
  const int code = RunBrellow(*backend, TStartUp{HostFileSystem(), {folder, ""}});
  backend.reset();
  std::fprintf(stderr, "run ended with %d\n", code);
  std::exit(code);
}

TEST(ProgramRun, ClosingTheMainWindowEndsTheRunWithoutSaving) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir;
  // LF line ends and a current song that is gone: whatever Exit wrote would differ (CR LF).
  const std::string before = "Shuffle Mode\n/nowhere/gone.mp3\n/nowhere/gone.mp3\n";
  const std::string state = dir.Write(StateFileName, before);

  EXPECT_EXIT(RunAndCloseTheSplash(dir.Root() + "/"), ::testing::ExitedWithCode(0),
              "run ended with 0");

  EXPECT_EQ(testing::ReadBytes(state), before);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{StateFileName});
}

}  // namespace
}  // namespace brellow
