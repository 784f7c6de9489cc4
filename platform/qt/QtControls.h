#pragma once
// The widgets that realise a form's controls: a picture, a flat button, a panel.
#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include "platform/Backend.h"
#include "platform/Components.h"

namespace brellow::qt {

// Mouse state in the components' terms.
plat::TMouseButton ToMouseButton(Qt::MouseButton button);
plat::TShiftState ToShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// Every control widget points back to its component, and forgets it when the form's peer goes
// (a widget may outlive its component by a moment when it is deleted later).
class ControlWidget {
 public:
  ControlWidget(plat::TControl* control, plat::IBackend& backend)
      : control_(control), backend_(backend) {}
  virtual ~ControlWidget() = default;
  void Forget() { control_ = nullptr; }
  // Reads what the widget shows from its component (picture, caption); called at creation and
  // on each change the component reports.
  virtual void Refresh() {}

 protected:
  // Runs a handler of the component as an event of the program, as the components' own events
  // run.
  void Run(const std::function<void()>& handler) const {
    plat::DispatchThrough(backend_.Program(), handler);
  }
  plat::IProgram* Program() const { return backend_.Program(); }

  plat::TControl* control_;

 private:
  plat::IBackend& backend_;
};

// TImage: paints its bitmap; its mouse events are reported in the picture's coordinates.
class ImageWidget final : public QWidget, public ControlWidget {
 public:
  ImageWidget(plat::TImage* image, QWidget* parent, plat::IBackend& backend);
  void Refresh() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPoint PicturePoint(const QMouseEvent* event) const;
  plat::TImage* Image() const { return static_cast<plat::TImage*>(control_); }
};

// TSpeedButton: flat and transparent; only the caption shows, with a thin frame while the
// mouse is over it or it is held down. Never takes the focus.
class FlatButton final : public QAbstractButton, public ControlWidget {
 public:
  FlatButton(plat::TSpeedButton* button, QWidget* parent, plat::IBackend& backend);
  void Refresh() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor color_;
};

// TPanel: a native window of its own (the video is drawn into it), filled with the button-face
// colour; a press with any button is reported.
class PanelWidget final : public QWidget, public ControlWidget {
 public:
  PanelWidget(plat::TPanel* panel, QWidget* parent, plat::IBackend& backend);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace brellow::qt
