// The backend object, its start-up on a display, the message loop and the timers.
#include <dlfcn.h>

#include <QApplication>
#include <QCursor>
#include <QLoggingCategory>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/qt/QtBackendImpl.h"
#include "platform/qt/QtMpris.h"
#include "platform/qt/QtStatusNotifier.h"
#include "platform/qt/QtTray.h"

namespace brellow::qt {
namespace {

// The program's diagnostics (platform/Diagnostics.h) as a Qt category: off by default, on with
// QT_LOGGING_RULES="brellow.debug=true" or a qtlogging.ini rule, formatted by Qt's message
// pattern like every other category.
Q_LOGGING_CATEGORY(Diagnostics, "brellow", QtInfoMsg)

// ----- timers ----------------------------------------------------------------------------------
class QtTimerPeer final : public plat::ITimerPeer {
 public:
  explicit QtTimerPeer(plat::TTimer& timer) {
    // Intervals here are seconds long; precise timing keeps tmrMain's 2000 ms honest.
    qtimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&qtimer_, &QTimer::timeout, [&timer] { timer.Tick(); });
  }
  void Update(bool enabled, unsigned interval) override {
    // An interval of 0 never fires (a zero QTimer would spin on every loop pass).
    if (enabled && interval > 0) {
      qtimer_.start(static_cast<int>(interval > INT_MAX ? INT_MAX : interval));
    } else {
      qtimer_.stop();
    }
  }

 private:
  QTimer qtimer_;
};

// ----- start-up on a display ---------------------------------------------------------------------
// The program's name, which starts its lines on stderr and is all Qt sees of a command line; set
// once, before the QApplication is made, and kept for as long as Qt refers to it.
std::string ProgramName;

void PrintOneLine(const char* why) {
  std::fprintf(stderr, "%s: %s\n", ProgramName.c_str(), why);
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// In a Wayland session the program runs on XWayland when there is one: the splash is placed at
// the centre of the screen, About is dragged by its picture and a video gets a window of its own,
// and a Wayland compositor lets no client place its windows. Without XWayland (no DISPLAY) it
// runs natively and the compositor places the windows. A platform the user named is kept.
void ChoosePlatform() {
  if (EnvSet("QT_QPA_PLATFORM")) return;
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland =
      EnvSet("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0);
  if (!wayland) return;
  qputenv("QT_QPA_PLATFORM", EnvSet("DISPLAY") ? "xcb" : "wayland");
}

// Which platform plugin Qt is going to load: the one named in QT_QPA_PLATFORM, else xcb.
QByteArray PlatformName() {
  const char* v = std::getenv("QT_QPA_PLATFORM");
  QByteArray name = v ? QByteArray(v) : QByteArray();
  const qsizetype colon = name.indexOf(':');  // "xcb:display=..." and similar
  if (colon >= 0) name.truncate(colon);
  return name.isEmpty() ? QByteArray("xcb") : name;
}

// Qt answers a display it cannot open with qFatal, that is an abort and a core dump. We try
// the X connection ourselves first. libxcb is loaded by name so that the build needs no X
// headers; the xcb platform plugin depends on it anyway.
bool XDisplayReachable() {
  struct DlClose {
    void operator()(void* handle) const { dlclose(handle); }
  };
  const std::unique_ptr<void, DlClose> library(dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL));
  void* lib = library.get();
  if (!lib) return true;  // cannot tell; let Qt try (the message handler below still guards)
  using ConnectFn = void* (*)(const char*, int*);
  using HasErrorFn = int (*)(void*);
  using DisconnectFn = void (*)(void*);
  auto connect = reinterpret_cast<ConnectFn>(dlsym(lib, "xcb_connect"));
  auto hasError = reinterpret_cast<HasErrorFn>(dlsym(lib, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<DisconnectFn>(dlsym(lib, "xcb_disconnect"));
  bool reachable = true;
  if (connect && hasError && disconnect) {
    void* connection = connect(nullptr, nullptr);  // nullptr: $DISPLAY
    reachable = connection && hasError(connection) == 0;
    if (connection) disconnect(connection);  // also required for a connection in error
  }
  return reachable;
}

// While QApplication is being constructed: a fatal message (the platform plugin could not
// start) becomes one line and exit status 1 instead of an abort with a core dump; the warnings
// leading up to it are held back so that the user sees that one line only.
struct HeldMessage {
  QtMsgType type;
  QString text;
};
std::vector<HeldMessage>* heldMessages = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    PrintOneLine("cannot connect to a display");
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (heldMessages) heldMessages->push_back({type, text});
}

// What QApplication gets for a command line: the program's name alone. The program reads no
// arguments, and Qt must not read the real ones either: "-platform", "-reverse", "-style" and the
// like would change how it looks and behaves. Qt keeps referring to these for as long as the
// application lives.
int QtArgc = 1;
char* QtArgv[] = {nullptr, nullptr};

}  // namespace

std::unique_ptr<plat::IBackend> CreateQtBackend(const TIdentity& identity,
                                                MediaEngineFactory engines) {
  ProgramName = identity.Name;
  QtArgv[0] = ProgramName.data();
  ChoosePlatform();
  const QByteArray platform = PlatformName();
  const bool wantsX = platform == "xcb";
  const bool wantsWayland = platform.startsWith("wayland");
  if (wantsX && !EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY")) {
    PrintOneLine("no display (DISPLAY is not set)");
    return nullptr;
  }
  if (wantsWayland && !EnvSet("WAYLAND_DISPLAY")) {
    PrintOneLine("no display (WAYLAND_DISPLAY is not set)");
    return nullptr;
  }
  if (wantsX && EnvSet("DISPLAY") && !XDisplayReachable()) {
    const std::string line = std::string("cannot connect to display ") + std::getenv("DISPLAY");
    PrintOneLine(line.c_str());
    return nullptr;
  }

  std::vector<HeldMessage> held;
  heldMessages = &held;
  const QtMessageHandler previous = qInstallMessageHandler(StartupMessageHandler);
  auto app = std::make_unique<QApplication>(QtArgc, QtArgv);
  qInstallMessageHandler(previous);
  plat::SetDiagnosticsSink(
      {[] { return Diagnostics().isDebugEnabled(); },
       [](const std::string& line) { qCDebug(Diagnostics, "%s", line.c_str()); }});
  heldMessages = nullptr;
  // The run went on, so what was held back was ordinary chatter: pass it on as it would have
  // gone out.
  for (const HeldMessage& m : held) {
    if (previous) {
      previous(m.type, QMessageLogContext(), m.text);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(m.text));
    }
  }
  return std::make_unique<QtBackend>(std::move(app), identity, std::move(engines));
}

void PostToGuiThread(std::function<void()> work) {
  // Queued to the application object, which lives on the GUI thread: the loop runs it there,
  // modal dialogs' loops included.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// ----- the backend object ----------------------------------------------------------------------
QtBackend::QtBackend(std::unique_ptr<QApplication> app, TIdentity identity,
                     MediaEngineFactory engines)
    : app_(std::move(app)),
      identity_(std::move(identity)),
      engines_(std::move(engines)),
      tray_(std::make_unique<TrayRouter>(*this)) {
  // The program lives in the tray: hiding the splash (its only window) must not end the run.
  QApplication::setQuitOnLastWindowClosed(false);
  // The desktop ties the program's windows to its menu entry by this id (Wayland's app id, and
  // the entry's name on X11 beside the window class the entry's StartupWMClass names).
  QGuiApplication::setDesktopFileName(QString::fromStdString(identity_.DesktopId));
  // Nothing is configured but through the state file. Qt's file dialog would keep its folder
  // history and view in the user's QtProject.conf, rewritten at every Open and Save: the user's
  // settings of Qt's own are sent where no file can be read or made (a path under /dev/null is
  // never a folder, not even for root). ExecuteFileDialog carries the dialogs' state within the
  // run instead.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  }
}

QtBackend::~QtBackend() {
  for (const QPointer<QWidget>& w : buried_) delete w.data();
  tray_.reset();
  statusNotifiers_.reset();
}

StatusNotifierHost& QtBackend::StatusNotifiers() {
  if (!statusNotifiers_) statusNotifiers_ = std::make_unique<StatusNotifierHost>();
  return *statusNotifiers_;
}

std::unique_ptr<plat::ITimerPeer> QtBackend::CreateTimer(plat::TTimer& timer) {
  return std::make_unique<QtTimerPeer>(timer);
}

std::unique_ptr<plat::IMediaEngine> QtBackend::CreateMediaEngine() {
  return engines_ ? engines_() : nullptr;
}

std::unique_ptr<plat::IRemotePeer> QtBackend::CreateRemoteControl(plat::TRemoteControl& remote) {
  // Without a session bus there is no remote at all, and nothing watches the player for one.
  if (!SessionBusConfigured()) return nullptr;
  return CreateSessionMprisPeer(remote, identity_);
}

int QtBackend::ScreenWidth() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 0;
}

int QtBackend::ScreenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

plat::TPoint QtBackend::CursorPos() {
  const QPoint p = QCursor::pos();
  return {p.x(), p.y()};
}

void QtBackend::AddFormWindow(QWidget* window) {
  formWindows_.emplace_back(window);
}

void QtBackend::RemoveFormWindow(QWidget* window) {
  std::erase_if(formWindows_, [window](const QPointer<QWidget>& w) { return w == window || !w; });
}

bool QtBackend::IsFormWindow(const QWidget* window) const {
  for (const QPointer<QWidget>& w : formWindows_) {
    if (w == window) return true;
  }
  return false;
}

void QtBackend::Bury(QWidget* window) {
  std::erase_if(buried_, [](const QPointer<QWidget>& w) { return !w; });
  buried_.emplace_back(window);
  window->deleteLater();
}

void QtBackend::ActivateApplication() {
  // Prefer the window that is active already, then any visible one of ours. With none visible
  // there is nothing to bring forward: the program has no window of its own in the taskbar.
  QWidget* target = nullptr;
  QWidget* active = QApplication::activeWindow();
  if (active && IsFormWindow(active) && active->isVisible()) target = active;
  for (const QPointer<QWidget>& w : formWindows_) {
    if (!target && w && w->isVisible()) target = w;
  }
  if (target) {
    target->raise();
    target->activateWindow();
  }
}

void QtBackend::RunLoop() {
  QApplication::exec();
}

// exit(0) rather than quit(): quit() first offers every window a close event and may be
// refused; Exit has already decided.
void QtBackend::Quit() {
  QCoreApplication::exit(0);
}

namespace {

// The bitmap's words in place, read as `format`; null for a malformed bitmap.
QImage WrapPixels(const plat::TBitmap& bitmap, QImage::Format format) {
  if (bitmap.Width <= 0 || bitmap.Height <= 0 ||
      bitmap.Pixels.size() < std::size_t(bitmap.Width) * std::size_t(bitmap.Height)) {
    return QImage();
  }
  // The const constructor: Qt reads the words in place and never writes to them.
  return QImage(reinterpret_cast<const uchar*>(bitmap.Pixels.data()), bitmap.Width, bitmap.Height,
                qsizetype(bitmap.Width) * qsizetype(sizeof(std::uint32_t)), format);
}

}  // namespace

QImage BitmapView(const plat::TBitmap& bitmap) {
  // An opaque picture's words read the same as RGB32 (0xFFRRGGBB), which Qt copies onto a window
  // as they are. Non-premultiplied ARGB32 it first converts whole into a temporary image, for a
  // picture the size of the splash on threads of a pool it starts for the purpose.
  const bool opaque = std::all_of(bitmap.Pixels.begin(), bitmap.Pixels.end(),
                                  [](std::uint32_t p) { return (p >> 24) == 0xFFu; });
  return WrapPixels(bitmap, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
}

QImage ToQImage(const plat::TBitmap& bitmap) {
  return WrapPixels(bitmap, QImage::Format_ARGB32).copy();
}

}  // namespace brellow::qt
