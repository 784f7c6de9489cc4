#pragma once
// Tray icons: QSystemTrayIcon for the picture and the tooltip, and our own reading of the mouse,
// because the icons act on button releases and Qt's X11 tray reports only presses.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <vector>

#include "platform/qt/QtBackendImpl.h"
#include "platform/qt/QtTrayProbe.h"

namespace brellow::qt {

class QtTrayPeer;

// Watches the whole application's mouse releases for those that land on one of our icons.
//
// Under X11 (XEmbed, the tray hosts of most desktops and trayer), each QSystemTrayIcon is drawn
// by a small top-level widget of Qt's that the tray host embeds. Qt turns a press on it into
// activated() and does nothing on the release, so we catch the release on that widget ourselves.
// When an icon is shown we note which new top-level widget appeared for it; if Qt recreates the
// widget later (the tray host restarted), the icon is found again by its global geometry and
// tooltip, which Qt keeps equal to QSystemTrayIcon::geometry() and toolTip().
//
// Icons on a StatusNotifier host are not QSystemTrayIcons at all (see QtStatusNotifier.h); Qt's
// tray is used only when the session bus has no watcher. Should Qt's tray still speak to a
// StatusNotifier host (one that appeared later), there is no widget and no release to see; the
// host's activation requests arrive as activated(): Trigger is taken as a left release and
// Context as a right release.
//
// The icons are shown in transport order (Previous, Play, Pause, Stop, Next) and must read in
// that order, left to right or top to bottom, from the moment they appear: an icon that moves
// under the pointer takes a click meant for another. Some XEmbed trays append each new icon,
// others put it first, so the tray's rule is learnt before any icon goes in (TrayPlacementProbe,
// started a moment after the first icon component is made, during the splash), and the icons
// shown together are docked in the order that rule turns into Previous to Next. Once docked, an
// icon is never taken out and docked again. Icons docked together go in with transparent
// pictures, and all get their own at once when the tray has given each of them its place: on a
// tray that puts new icons first, a drawn icon would otherwise move along as each next one
// arrives.
class TrayRouter final : public QObject {
 public:
  explicit TrayRouter(QtBackend& backend);
  ~TrayRouter() override;
  // A tray icon component exists: learn the tray's rule before its icon is shown.
  void Prepare();
  // The peer's icon is to be docked; icons queued in one pass go in together, in the order the
  // tray will show as the order they were queued in.
  void Queue(QtTrayPeer* peer);
  void Add(QtTrayPeer* peer);
  void Remove(QtTrayPeer* peer);
  // The peer whose icon `window` draws, or nullptr.
  QtTrayPeer* Owner(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StartProbe();
  void DockQueued();
  // Gives the veiled icons their pictures once each is placed in the tray and stays put.
  void PollVeiled();

  QtBackend& backend_;
  std::vector<QtTrayPeer*> peers_;   // docked, in the order they were shown
  std::vector<QtTrayPeer*> queued_;  // shown, waiting for the tray's rule
  std::unique_ptr<TrayPlacementProbe> probe_;
  TrayPlacement placement_ = TrayPlacement::Unknown;
  bool probeScheduled_ = false;
  QTimer dockTimer_;
  std::vector<QPointer<QWidget>> veiledWindows_;
  std::vector<QtTrayPeer*> veiled_;   // docked together, pictures still transparent
  std::vector<QRect> lastPlaces_;     // their places at the previous poll
  int steadyPolls_ = 0;
  QTimer veilPoll_;
  QElapsedTimer veiledFor_;
};

class StatusNotifierItem;

class QtTrayPeer final : public plat::ITrayIconPeer {
 public:
  QtTrayPeer(QtBackend& backend, plat::TTrayIcon& icon);
  ~QtTrayPeer() override;
  // On a StatusNotifier host (a watcher on the session bus) the icon becomes an item of ours;
  // otherwise Qt's tray shows it.
  bool Show() override;
  void Remove() override;

  // Only once shown in Qt's tray: the router knows only those icons.
  QSystemTrayIcon& Icon() { return *qicon_; }
  // The StatusNotifierItem; null unless shown on a StatusNotifier host.
  StatusNotifierItem* Item() { return item_.get(); }
  QPointer<QWidget>& Window() { return window_; }
  // Runs the component's release handling once control is back in the event loop, so that a
  // menu or a dialog it opens does not run inside the delivery of the mouse event.
  void Released(Qt::MouseButton button);
  // Puts the icon into the tray with the picture and tooltip it has (a transparent one of the
  // same sizes while veiled); Remove takes it out.
  void Dock();
  void SetVeiled(bool veiled);

 private:
  void MakeIcon();
  bool ShowInQtTray();
  QIcon Picture(bool transparent) const;

  QtBackend& backend_;
  plat::TTrayIcon& icon_;
  QObject context_;                         // queued release handling dies with the peer
  std::unique_ptr<QSystemTrayIcon> qicon_;  // made at the first Show in Qt's tray
  std::unique_ptr<StatusNotifierItem> item_;
  QPointer<QWidget> window_;  // Qt's XEmbed widget for this icon; null on a StatusNotifier host
  bool shown_ = false;
  bool veiled_ = false;
};

}  // namespace brellow::qt
