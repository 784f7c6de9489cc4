#pragma once
// Where an XEmbed system tray puts a new icon, learnt before any icon of ours is in it.
//
// Trays differ: most append each new icon, some put it first (trayer, polybar), and some sort
// icons by their window's name, where equal names fall back to one of the two. No tray says which
// it does, and an icon moved after it appeared is a click that lands on the wrong command. So two
// windows that show nothing of their own (their background is the tray's) are docked one after
// the other, under the name the icons will have, and their places read back; then they leave
// the tray, and the icons are docked in the order that tray will show as Previous to Next.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

namespace brellow::qt {

enum class TrayPlacement {
  Unknown,   // no tray, no answer in time, or the two places did not tell
  NewLast,   // each new icon after the others (left to right, or top to bottom)
  NewFirst,  // each new icon before the others
};

class TrayPlacementProbe final : public QObject {
 public:
  using Done = std::function<void(TrayPlacement)>;
  // `name` and `windowClass` are the WM_NAME and the WM_CLASS pair ("instance\0Class\0") Qt gives
  // its tray icon windows, so that a tray that sorts by name places the probes as it will place
  // the icons. `done` runs once, from the event loop.
  TrayPlacementProbe(QString name, QByteArray windowClass, Done done);
  ~TrayPlacementProbe() override;
  void Start();
  bool Finished() const { return finished_; }

  // The rule from the two probes' places on the screen (the first docked, then the second).
  static TrayPlacement FromPlaces(int firstX, int firstY, int secondX, int secondY);

 private:
  void Poll();
  void Finish(TrayPlacement placement);
  bool Dock(int which);
  // True with the window's place on the screen once the tray has taken it in.
  bool Placed(int which, int& x, int& y);
  void Close();

  QString name_;
  QByteArray class_;
  Done done_;
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t tray_ = 0;
  std::uint32_t probes_[2] = {0, 0};
  int docked_ = 0;
  // The last places read, to see the tray has finished laying them out.
  int lastX_[2] = {0, 0}, lastY_[2] = {0, 0};
  int steady_ = 0;
  QTimer poll_;
  QElapsedTimer clock_;
  bool finished_ = false;
};

}  // namespace brellow::qt
