// Forms: a frameless top-level widget per form, with a widget per control.
#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <vector>

#include "platform/qt/QtBackendImpl.h"
#include "platform/qt/QtControls.h"

namespace brellow::qt {
namespace {

class FormWindow final : public QWidget {
 public:
  FormWindow(plat::TForm* form, plat::IBackend& backend)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), form_(form), backend_(backend) {
    setAttribute(Qt::WA_QuitOnClose, false);
    // The button face shows wherever no control covers the window.
    setAutoFillBackground(true);
  }
  void Forget() { form_ = nullptr; }

  // Qt keeps a hidden top-level's backing store, an image of the window's full size (shared
  // with the X server), until the native window goes. The splash, later About, spends nearly the
  // whole run hidden, so a hidden form gives its native window back and showing makes both
  // again. Only for a window without native children: their handles may be held elsewhere (a
  // video sink draws into a panel's).
  void ReleaseNativeWindow() {
    if (!isVisible() && testAttribute(Qt::WA_WState_Created)) destroy();
  }

 protected:
  // The form that had the focus last is the one a right release on a tray icon brings forward.
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::ActivationChange && form_ && isActiveWindow()) form_->Focused();
    QWidget::changeEvent(event);
  }

  // A frameless window can still be closed by the window manager (a key chord, a pager). The
  // form's model must not lose track of it: closing the main form ends the run without saving,
  // and any other form is hidden through its model.
  void closeEvent(QCloseEvent* event) override {
    if (!form_ || !event->spontaneous()) return;
    plat::TForm* form = form_;
    event->ignore();
    if (plat::IProgram* program = backend_.Program())
      program->CloseRequested(*form);
    else
      form->Hide();
  }

 private:
  plat::TForm* form_;
  plat::IBackend& backend_;
};

// One control's widget inside its form's window. The widget may be inside one of its own event
// handlers when its control goes (a handler that destroys the form), so it forgets the control
// at once and is deleted once control is back in the event loop.
template <class Widget, class Peer = plat::IControlPeer>
class QtControlPeer : public Peer {
 public:
  QtControlPeer(plat::TControl& control, Widget* widget) : control_(control), widget_(widget) {}
  ~QtControlPeer() override {
    if (!widget_) return;  // gone with its window already
    widget_->Forget();
    widget_->hide();
    widget_->deleteLater();
  }

  void Update() override {
    if (!widget_) return;
    widget_->Refresh();
    widget_->setGeometry(Bounds());
    widget_->setVisible(control_.Visible());
  }

 protected:
  virtual QRect Bounds() const {
    return QRect(control_.Left(), control_.Top(), control_.Width(), control_.Height());
  }
  plat::TControl& control_;
  QPointer<Widget> widget_;
};

class QtFormPeer;

// A panel fills its form, whatever size it was designed at, and follows the form's size.
class QtPanelPeer final : public QtControlPeer<PanelWidget, plat::IPanelPeer> {
 public:
  QtPanelPeer(QtFormPeer& form, plat::TPanel& panel, PanelWidget* widget);
  ~QtPanelPeer() override;
  std::uintptr_t NativeHandle() override {
    return widget_ ? static_cast<std::uintptr_t>(widget_->winId()) : 0;
  }

 private:
  QRect Bounds() const override {
    return QRect(0, 0, control_.Parent().Width(), control_.Parent().Height());
  }
  QtFormPeer& form_;
};

class QtFormPeer final : public plat::IFormPeer {
 public:
  QtFormPeer(QtBackend& backend, plat::TForm& form)
      : backend_(backend), form_(form), window_(new FormWindow(&form, backend)) {
    const plat::IProgram* program = backend_.Program();
    window_->setWindowTitle(FromLocal(program ? program->WindowTitle(form) : form.Caption));
    backend_.AddFormWindow(window_);
  }

  ~QtFormPeer() override {
    backend_.RemoveFormWindow(window_);
    window_->Forget();
    window_->hide();
    // We may be inside one of this window's own event handlers (a handler that ends up
    // destroying its form); delete it once control is back in the event loop.
    backend_.Bury(window_);
  }

  void SetGeometry(int left, int top, int width, int height) override {
    window_->setGeometry(left, top, width, height);
    window_->setFixedSize(width, height);
    for (QtPanelPeer* panel : panels_) panel->Update();
  }

  void SetVisible(bool visible) override {
    // A maximized form covers the screen while shown; nothing of ours or of others goes over
    // it. The flag is set while the window is hidden, where changing it costs nothing.
    const bool onTop = form_.WindowState == plat::TWindowState::wsMaximized;
    if (visible && !window_->isVisible() &&
        window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop) {
      window_->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    }
    window_->setVisible(visible);
    if (!visible && panels_.empty()) window_->ReleaseNativeWindow();
  }

  void BringToFront() override {
    window_->raise();
    window_->activateWindow();
  }

  std::unique_ptr<plat::IControlPeer> CreateImage(plat::TImage& image) override {
    return std::make_unique<QtControlPeer<ImageWidget>>(image,
                                                        new ImageWidget(&image, window_, backend_));
  }

  std::unique_ptr<plat::IControlPeer> CreateButton(plat::TSpeedButton& button) override {
    return std::make_unique<QtControlPeer<FlatButton>>(button,
                                                       new FlatButton(&button, window_, backend_));
  }

  std::unique_ptr<plat::IPanelPeer> CreatePanel(plat::TPanel& panel) override {
    return std::make_unique<QtPanelPeer>(*this, panel, new PanelWidget(&panel, window_, backend_));
  }

  void AddPanel(QtPanelPeer* panel) { panels_.push_back(panel); }
  void RemovePanel(QtPanelPeer* panel) { std::erase(panels_, panel); }

 private:
  QtBackend& backend_;
  plat::TForm& form_;
  FormWindow* window_;
  std::vector<QtPanelPeer*> panels_;  // registered by the panel peers this peer made
};

QtPanelPeer::QtPanelPeer(QtFormPeer& form, plat::TPanel& panel, PanelWidget* widget)
    : QtControlPeer(panel, widget), form_(form) {
  form_.AddPanel(this);
}

QtPanelPeer::~QtPanelPeer() {
  form_.RemovePanel(this);
}

}  // namespace

std::unique_ptr<plat::IFormPeer> QtBackend::CreateForm(plat::TForm& form) {
  return std::make_unique<QtFormPeer>(*this, form);
}

}  // namespace brellow::qt
