// qt_floor: the least a Qt Widgets program on this platform does in Brellow's place, to set its
// idle memory against: the application, one frameless 400 x 300 window shown for two seconds,
// then five tray icons, and nothing else (no pictures drawn, no menus, no session-bus work of its
// own). bench/idle_startup.sh measures it in the same world as the program.
#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QWidget splash(nullptr, Qt::Window | Qt::FramelessWindowHint);
  splash.resize(400, 300);
  splash.show();
  std::vector<std::unique_ptr<QSystemTrayIcon>> icons;
  QTimer::singleShot(2000, [&] {
    splash.hide();
    for (int i = 0; i < 5; ++i) {
      QPixmap face(16, 16);
      face.fill(QColor(0x80, 0x80, 0x00));
      icons.push_back(std::make_unique<QSystemTrayIcon>(QIcon(face)));
      icons.back()->show();
    }
  });
  return QApplication::exec();
}
