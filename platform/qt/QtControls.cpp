#include "platform/qt/QtControls.h"

#include <QMouseEvent>
#include <QPainter>
#include <type_traits>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {
namespace {

// Hands one mouse event of a widget to its component's handler, with the button (for a press or
// a release), the modifiers and buttons held, and the point in the component's coordinates.
// The handler is copied: it may destroy its own component. It runs as an event of the program,
// as the components' own events do.
template <class Handler>
void ForwardMouse(plat::IProgram* program, plat::TControl* sender, const Handler& handler,
                  const QMouseEvent& event, QPoint at) {
  if (!sender || !handler) return;
  const plat::TShiftState shift = ToShiftState(event.modifiers(), event.buttons());
  if constexpr (std::is_same_v<Handler, plat::TMouseMoveEvent>) {
    plat::DispatchThrough(program,
                          [sender, handler, shift, at] { handler(sender, shift, at.x(), at.y()); });
  } else {
    const plat::TMouseButton button = ToMouseButton(event.button());
    plat::DispatchThrough(program, [sender, handler, button, shift, at] {
      handler(sender, button, shift, at.x(), at.y());
    });
  }
}

}  // namespace

plat::TMouseButton ToMouseButton(Qt::MouseButton button) {
  switch (button) {
    case Qt::RightButton:
      return plat::TMouseButton::mbRight;
    case Qt::MiddleButton:
      return plat::TMouseButton::mbMiddle;
    default:
      return plat::TMouseButton::mbLeft;
  }
}

plat::TShiftState ToShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  plat::TShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= plat::ssShift;
  if (modifiers & Qt::ControlModifier) s |= plat::ssCtrl;
  if (modifiers & Qt::AltModifier) s |= plat::ssAlt;
  if (buttons & Qt::LeftButton) s |= plat::ssLeft;
  if (buttons & Qt::RightButton) s |= plat::ssRight;
  if (buttons & Qt::MiddleButton) s |= plat::ssMiddle;
  return s;
}

// ----- ImageWidget -----------------------------------------------------------------------------
ImageWidget::ImageWidget(plat::TImage* image, QWidget* parent, plat::IBackend& backend)
    : QWidget(parent), ControlWidget(image, backend) {
  // Moves are reported with no button held too, as the picture's move event promises.
  setMouseTracking(true);
}

void ImageWidget::Refresh() {
  update();
}

// Painted straight from the component's pixels: the splash's picture is the largest buffer the
// program holds before its first song, and a copy of it would be resident beside the original
// at the very moment the splash is drawn.
void ImageWidget::paintEvent(QPaintEvent*) {
  const QImage picture = Image() ? BitmapView(Image()->Picture()) : QImage();
  if (picture.isNull()) return;
  QPainter painter(this);
  painter.drawImage(QPoint(0, 0), picture);
}

// The point under the cursor, from the global position and where the model has put the window.
// During a drag the handler moves the window on every move; X11 may still report the next
// motion relative to the window's old place, and deriving the point from the model's position
// keeps the grabbed point steady under the cursor.
QPoint ImageWidget::PicturePoint(const QMouseEvent* event) const {
  const QPoint global = event->globalPosition().toPoint();
  if (!control_) return event->position().toPoint();
  const plat::TForm& form = control_->Parent();
  return global - QPoint(form.Left() + control_->Left(), form.Top() + control_->Top());
}

void ImageWidget::mousePressEvent(QMouseEvent* event) {
  if (Image()) ForwardMouse(Program(), Image(), Image()->OnMouseDown, *event, PicturePoint(event));
}

void ImageWidget::mouseMoveEvent(QMouseEvent* event) {
  if (Image()) ForwardMouse(Program(), Image(), Image()->OnMouseMove, *event, PicturePoint(event));
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (Image()) ForwardMouse(Program(), Image(), Image()->OnMouseUp, *event, PicturePoint(event));
}

// ----- FlatButton ------------------------------------------------------------------------------
FlatButton::FlatButton(plat::TSpeedButton* button, QWidget* parent, plat::IBackend& backend)
    : QAbstractButton(parent), ControlWidget(button, backend) {
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_Hover);
  // A small sans face: 8 points at 96 pixels per inch is 11 pixels.
  QFont f = font();
  f.setPixelSize(11);
  setFont(f);
  connect(this, &QAbstractButton::clicked, this, [this] {
    auto* b = static_cast<plat::TSpeedButton*>(control_);
    if (b && b->OnClick) Run([b] { b->OnClick(b); });
  });
  Refresh();
}

void FlatButton::Refresh() {
  if (auto* b = static_cast<plat::TSpeedButton*>(control_)) {
    setText(FromLocal(b->Caption));
    color_ = QColor::fromRgba(b->FontColor);
  }
  update();
}

void FlatButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void FlatButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

void FlatButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // No background at all: the picture behind shows through.
  if (isDown() || underMouse()) {
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor light = palette().color(QPalette::Light);
    const QColor dark = palette().color(QPalette::Dark);
    // Raised while hovered, sunken while held.
    painter.setPen(isDown() ? dark : light);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(isDown() ? light : dark);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
  }
  painter.setPen(color_);
  const QRect textRect = isDown() ? rect().translated(1, 1) : rect();
  painter.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

// ----- PanelWidget -----------------------------------------------------------------------------
PanelWidget::PanelWidget(plat::TPanel* panel, QWidget* parent, plat::IBackend& backend)
    : QWidget(parent), ControlWidget(panel, backend) {
  // A window of its own for the video sink to draw into. Qt paints nothing behind our back;
  // our own paint is a plain fill, so the video only gets covered where it has not drawn yet.
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PanelWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::Button));
}

void PanelWidget::mousePressEvent(QMouseEvent* event) {
  auto* panel = static_cast<plat::TPanel*>(control_);
  if (panel)
    ForwardMouse(Program(), panel, panel->OnMouseDown, *event, event->position().toPoint());
}

}  // namespace brellow::qt
