#include "platform/qt/QtTray.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QWindow>
#include <cstdlib>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>

#include "platform/qt/QtStatusNotifier.h"

namespace brellow::qt {
namespace {

QRect GlobalRect(const QWidget* w) {
  return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// Top-level widgets that could be Qt's drawing of a tray icon: not ours, not a menu or tooltip.
bool CouldBeTrayWindow(const QtBackend& backend, const QWidget* w) {
  if (!w || !w->isWindow() || backend.IsFormWindow(w)) return false;
  const Qt::WindowType type = w->windowType();
  return type != Qt::Popup && type != Qt::ToolTip && type != Qt::Dialog;
}

// The tray's rule is learnt this long after the first icon component is made: after the splash
// is drawn, well before the icons are shown at its end.
constexpr int ProbeDelayMs = 300;

// Icons docked together show their pictures once every one of them has been in the same place for
// this many polls this far apart, or after the limit whatever the tray did.
constexpr int VeilPollMs = 40;
constexpr int VeilSteadyPolls = 3;
constexpr int VeilLimitMs = 3000;

// Where the X server has a window now, in root coordinates; empty when it is not viewable or
// still a top-level window of its own (not yet taken in by the tray).
QRect PlaceOnScreen(QWidget* w) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!w || !x11 || !w->windowHandle() || !w->windowHandle()->handle()) return {};
  xcb_connection_t* c = x11->connection();
  const auto window = xcb_window_t(w->winId());
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  if (!tree) return {};
  const bool embedded = tree->parent != tree->root;
  const xcb_window_t root = tree->root;
  std::free(tree);
  auto* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  if (!embedded || !viewable) return {};
  auto* at = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0),
                                             nullptr);
  if (!at) return {};
  const QRect place(at->dst_x, at->dst_y, w->width(), w->height());
  std::free(at);
  return place;
}

// The WM_CLASS pair Qt gives the program's windows, its tray icons' among them.
QByteArray QtWindowClass() {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (!w->handle()) continue;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
      xcb_connection_t* c = x11->connection();
      auto* reply = xcb_get_property_reply(
          c, xcb_get_property(c, 0, xcb_window_t(w->winId()), XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                              0, 256),
          nullptr);
      QByteArray value;
      if (reply) {
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
        std::free(reply);
      }
      if (!value.isEmpty()) return value;
    }
  }
  return {};
}

}  // namespace

// ----- TrayRouter ------------------------------------------------------------------------------
TrayRouter::TrayRouter(QtBackend& backend) : backend_(backend) {
  qApp->installEventFilter(this);
  dockTimer_.setSingleShot(true);
  dockTimer_.setInterval(0);
  connect(&dockTimer_, &QTimer::timeout, this, &TrayRouter::DockQueued);
  veilPoll_.setInterval(VeilPollMs);
  connect(&veilPoll_, &QTimer::timeout, this, &TrayRouter::PollVeiled);
}

TrayRouter::~TrayRouter() {
  if (qApp) qApp->removeEventFilter(this);
}

void TrayRouter::Prepare() {
  if (probeScheduled_) return;
  probeScheduled_ = true;
  QTimer::singleShot(ProbeDelayMs, this, &TrayRouter::StartProbe);
}

void TrayRouter::StartProbe() {
  probeScheduled_ = true;
  if (probe_) return;
  // Only an X11 tray has places to learn; on a StatusNotifier host the icons are items.
  if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
      backend_.StatusNotifiers().WatcherPresent()) {
    return;
  }
  probe_ = std::make_unique<TrayPlacementProbe>(
      QGuiApplication::applicationDisplayName(), QtWindowClass(), [this](TrayPlacement placement) {
        placement_ = placement;
        DockQueued();
      });
  probe_->Start();
}

void TrayRouter::Queue(QtTrayPeer* peer) {
  if (std::find(queued_.begin(), queued_.end(), peer) == queued_.end()) queued_.push_back(peer);
  dockTimer_.start();
}

void TrayRouter::DockQueued() {
  if (queued_.empty()) return;
  // Shown before the rule was learnt (a start without a splash): learn it now, dock after.
  if (!probe_) StartProbe();
  if (probe_ && !probe_->Finished()) return;  // the probe's end docks them
  std::vector<QtTrayPeer*> docking;
  docking.swap(queued_);
  // A tray that puts each new icon first gets the last one first.
  if (placement_ == TrayPlacement::NewFirst) std::reverse(docking.begin(), docking.end());
  const bool veil = docking.size() > 1 && QGuiApplication::platformName() == QStringLiteral("xcb");
  for (QtTrayPeer* p : docking) {
    if (veil) p->SetVeiled(true);
    p->Dock();
    if (veil) veiled_.push_back(p);
  }
  if (veil) {
    lastPlaces_.clear();
    steadyPolls_ = 0;
    veiledFor_.start();
    veilPoll_.start();
  }
}

void TrayRouter::PollVeiled() {
  std::vector<QRect> places;
  bool allPlaced = true;
  for (QtTrayPeer* p : veiled_) {
    const QRect place = PlaceOnScreen(p->Window());
    allPlaced = allPlaced && !place.isEmpty();
    places.push_back(place);
  }
  steadyPolls_ = allPlaced && places == lastPlaces_ ? steadyPolls_ + 1 : 0;
  lastPlaces_ = places;
  if (steadyPolls_ < VeilSteadyPolls && veiledFor_.elapsed() < VeilLimitMs) return;
  veilPoll_.stop();
  for (QtTrayPeer* p : veiled_) p->SetVeiled(false);
  veiled_.clear();
  lastPlaces_.clear();
}

void TrayRouter::Add(QtTrayPeer* peer) {
  if (std::find(peers_.begin(), peers_.end(), peer) == peers_.end()) peers_.push_back(peer);
}

void TrayRouter::Remove(QtTrayPeer* peer) {
  std::erase(peers_, peer);
  std::erase(queued_, peer);
  std::erase(veiled_, peer);
}

QtTrayPeer* TrayRouter::Owner(QWidget* window) {
  if (!CouldBeTrayWindow(backend_, window)) return nullptr;
  for (QtTrayPeer* p : peers_) {
    if (p->Window() == window) return p;
  }
  // Not known: perhaps Qt made a new widget for an icon whose old one went away.
  QtTrayPeer* found = nullptr;
  for (QtTrayPeer* p : peers_) {
    if (p->Window()) continue;
    if (p->Icon().geometry() == GlobalRect(window) && p->Icon().toolTip() == window->toolTip()) {
      if (found) return nullptr;  // ambiguous: better nothing than the wrong command
      found = p;
    }
  }
  if (found) found->Window() = window;
  return found;
}

bool TrayRouter::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  if ((!press && type != QEvent::MouseButtonRelease) || peers_.empty()) return false;
  auto* window = qobject_cast<QWidget*>(watched);
  // A press is only looked at to know the widget before Qt turns the press into activated().
  QtTrayPeer* peer = Owner(window);
  if (!peer || press) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Qt delivers the release to the widget that had the press even when the cursor has left it;
  // only a release over the icon counts as one on it.
  if (!window->rect().contains(mouse->position().toPoint())) return false;
  peer->Released(mouse->button());
  return false;  // Qt's widget does nothing with a release; let it see it anyway
}

// ----- QtTrayPeer ------------------------------------------------------------------------------
QtTrayPeer::QtTrayPeer(QtBackend& backend, plat::TTrayIcon& icon)
    : backend_(backend), icon_(icon) {
  backend_.Tray().Prepare();
}

void QtTrayPeer::MakeIcon() {
  if (qicon_) return;
  // Made at the first showing, not with the component: Qt asks the session bus for a
  // StatusNotifier host when a tray icon is constructed, a round trip (or the launch of a bus)
  // that would otherwise delay the splash, which is on screen long before any icon shows.
  qicon_ = std::make_unique<QSystemTrayIcon>();
  // Only a StatusNotifier host makes these arrive without a widget of ours seeing the mouse;
  // with an XEmbed widget they come from presses, which must do nothing.
  QObject::connect(qicon_.get(), &QSystemTrayIcon::activated, &context_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (window_) return;
                     if (reason == QSystemTrayIcon::Trigger) Released(Qt::LeftButton);
                     if (reason == QSystemTrayIcon::Context) Released(Qt::RightButton);
                   });
}

QtTrayPeer::~QtTrayPeer() {
  if (shown_) Remove();
  backend_.Tray().Remove(this);
}

bool QtTrayPeer::Show() {
  // A host that reads items over D-Bus would also get Qt's own tray icons, with one Id for all
  // five and no menu: with a watcher there, Qt's tray is not used at all.
  if (backend_.StatusNotifiers().WatcherPresent()) {
    item_ = std::make_unique<StatusNotifierItem>(
        icon_, FromLocal(backend_.Identity().DesktopId),
        [this](Qt::MouseButton button) { Released(button); });
    if (item_->Exported()) {
      item_->Menu().Prepare();  // the first layout a host reads is the refreshed one
      backend_.StatusNotifiers().Add(item_.get());
      shown_ = true;
      return true;
    }
    item_.reset();
  }
  return ShowInQtTray();
}

bool QtTrayPeer::ShowInQtTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
  MakeIcon();
  qicon_->setIcon(Picture(veiled_));
  qicon_->setToolTip(FromLocal(icon_.Hint));
  shown_ = true;
  backend_.Tray().Queue(this);
  return true;
}

QIcon QtTrayPeer::Picture(bool transparent) const {
  QIcon picture;
  if (icon_.Icons) {
    for (const plat::TBitmap* b : plat::AllSizes(*icon_.Icons, icon_.IconIndex)) {
      QImage image = ToQImage(*b);
      if (transparent) {
        image = QImage(image.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
      }
      picture.addPixmap(QPixmap::fromImage(image));
    }
  }
  return picture;
}

void QtTrayPeer::SetVeiled(bool veiled) {
  if (veiled == veiled_) return;
  veiled_ = veiled;
  if (qicon_ && shown_) qicon_->setIcon(Picture(veiled_));
}

void QtTrayPeer::Dock() {
  // Qt creates the icon's XEmbed widget while showing it: the one top-level widget that is new
  // afterwards and could be a tray window is this icon's.
  const QWidgetList before = QApplication::topLevelWidgets();
  qicon_->show();
  QWidget* made = nullptr;
  int count = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!before.contains(w) && CouldBeTrayWindow(backend_, w)) {
      made = w;
      ++count;
    }
  }
  window_ = count == 1 ? made : nullptr;
  shown_ = true;
  backend_.Tray().Add(this);
}

void QtTrayPeer::Remove() {
  if (item_) {
    backend_.StatusNotifiers().Remove(item_.get());
    item_.reset();  // its bus name goes, and the watcher drops it
  }
  backend_.Tray().Remove(this);
  if (qicon_) qicon_->hide();
  window_ = nullptr;
  shown_ = false;
}

void QtTrayPeer::Released(Qt::MouseButton button) {
  if (button != Qt::LeftButton && button != Qt::RightButton) return;  // middle: nothing
  // The context object drops the call if this icon is gone by the time it would run.
  QTimer::singleShot(0, &context_, [this, button] {
    if (button == Qt::LeftButton) {
      icon_.LeftButtonReleased();
    } else {
      icon_.RightButtonReleased();
    }
  });
}

std::unique_ptr<plat::ITrayIconPeer> QtBackend::CreateTrayIcon(plat::TTrayIcon& icon) {
  return std::make_unique<QtTrayPeer>(*this, icon);
}

}  // namespace brellow::qt
