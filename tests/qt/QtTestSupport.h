#pragma once
// One Qt backend (and application object) per test process, made on first use so that a test
// that needs a process without Qt (the start-up checks) can still run in this binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>

#include "app/untMain.h"
#include "platform/Application.h"
#include "platform/qt/QtBackendImpl.h"

// Failed comparisons of Qt strings and string lists print the text, not its bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace brellow::qt::testing {

// Made on first use and torn down when the tests are done, before static destruction: the
// QApplication must go while Qt's own globals still exist.
class BackendEnvironment : public ::testing::Environment {
 public:
  static QtBackend& Get() {
    if (!backend_) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      backend_ = CreateQtBackend(ProgramIdentity(), nullptr);
      if (!backend_) std::abort();  // the offscreen platform needs no display
      app_ = std::make_unique<plat::TApplication>(*backend_, ProgramIdentity().Title);
    }
    return static_cast<QtBackend&>(*backend_);
  }
  // The application object the backend is attached to: the program of every component a test
  // makes.
  static plat::TApplication& App() {
    Get();
    return *app_;
  }
  void TearDown() override {
    app_.reset();
    backend_.reset();
  }

 private:
  static inline std::unique_ptr<plat::IBackend> backend_;
  static inline std::unique_ptr<plat::TApplication> app_;
};

inline QtBackend& Backend() {
  return BackendEnvironment::Get();
}

inline plat::TApplication& App() {
  return BackendEnvironment::App();
}

// Runs `step` once the next modal wait has started (from inside its event loop).
inline void WhenWaiting(std::function<void()> step) {
  QTimer::singleShot(0, qApp, [step = std::move(step)] { step(); });
}

// The one visible top-level widget of type T, or nullptr.
template <class T>
T* VisibleTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  }
  return nullptr;
}

// Processes events until `done` or two seconds have passed.
inline bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 2000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents leaves deleteLater's work to an event loop; the test has none running.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

}  // namespace brellow::qt::testing
