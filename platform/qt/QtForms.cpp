// Forms: a frameless top-level widget per form, with a widget per control.
#include <QApplication>
#include <QCloseEvent>
#include <algorithm>
#include <map>

#include "platform/Application.h"
#include "platform/qt/QtBackendImpl.h"
#include "platform/qt/QtControls.h"

namespace brellow::qt {
namespace {

class FormWindow final : public QWidget {
 public:
  explicit FormWindow(plat::TForm* form)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), form_(form) {
    setAttribute(Qt::WA_QuitOnClose, false);
    // The button face shows wherever no control covers the window.
    setAutoFillBackground(true);
  }
  void Forget() { form_ = nullptr; }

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
    if (plat::Application && plat::Application->MainForm() == form) {
      plat::Application->Terminate();
    } else {
      form->Hide();
    }
  }

 private:
  plat::TForm* form_;
};

class QtFormPeer final : public plat::IFormPeer {
 public:
  QtFormPeer(QtBackend& backend, plat::TForm& form)
      : backend_(backend), form_(form), window_(new FormWindow(&form)) {
    const std::string title = plat::Application && !plat::Application->Title.empty()
                                  ? plat::Application->Title
                                  : form.Caption;
    window_->setWindowTitle(FromLocal(title));
    backend_.AddFormWindow(window_);
    // Back to front: later controls are created later, so they stack above earlier ones.
    for (plat::TControl* c : form.Controls()) AddControl(*c);
  }

  ~QtFormPeer() override {
    backend_.RemoveFormWindow(window_);
    window_->Forget();
    for (auto& [control, widget] : widgets_) {
      if (auto* cw = dynamic_cast<ControlWidget*>(widget)) cw->Forget();
    }
    window_->hide();
    // We may be inside one of this window's own event handlers (a handler that ends up
    // destroying its form); delete it once control is back in the event loop.
    backend_.Bury(window_);
  }

  void SetGeometry(int left, int top, int width, int height) override {
    window_->setGeometry(left, top, width, height);
    window_->setFixedSize(width, height);
    LayOutPanels(width, height);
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
  }

  void BringToFront() override {
    window_->raise();
    window_->activateWindow();
  }

  void ControlChanged(plat::TControl& control) override {
    auto it = widgets_.find(&control);
    if (it == widgets_.end()) {
      AddControl(control);
      return;
    }
    Place(control, *it->second);
  }

  std::uintptr_t NativeHandle(plat::TControl& control) override {
    auto it = widgets_.find(&control);
    if (it == widgets_.end()) return 0;
    return static_cast<std::uintptr_t>(it->second->winId());
  }

 private:
  void AddControl(plat::TControl& control) {
    QWidget* widget = nullptr;
    if (auto* image = dynamic_cast<plat::TImage*>(&control)) {
      widget = new ImageWidget(image, window_);
    } else if (auto* button = dynamic_cast<plat::TSpeedButton*>(&control)) {
      widget = new FlatButton(button, window_);
    } else if (auto* panel = dynamic_cast<plat::TPanel*>(&control)) {
      widget = new PanelWidget(panel, window_);
    } else {
      return;  // a control without a look of its own (the media player's place holder)
    }
    widgets_[&control] = widget;
    Place(control, *widget);
  }

  void Place(plat::TControl& control, QWidget& widget) {
    if (auto* cw = dynamic_cast<ControlWidget*>(&widget)) cw->Refresh();
    if (dynamic_cast<plat::TPanel*>(&control)) {
      // A panel fills its form, whatever size it was designed at.
      widget.setGeometry(0, 0, form_.Width(), form_.Height());
    } else {
      widget.setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
    }
    widget.setVisible(control.Visible());
  }

  void LayOutPanels(int width, int height) {
    for (auto& [control, widget] : widgets_) {
      if (dynamic_cast<plat::TPanel*>(control)) widget->setGeometry(0, 0, width, height);
    }
  }

  QtBackend& backend_;
  plat::TForm& form_;
  FormWindow* window_;
  std::map<plat::TControl*, QWidget*> widgets_;
};

}  // namespace

std::unique_ptr<plat::IFormPeer> QtBackend::CreateForm(plat::TForm& form) {
  return std::make_unique<QtFormPeer>(*this, form);
}

}  // namespace brellow::qt
