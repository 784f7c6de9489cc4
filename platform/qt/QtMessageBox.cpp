// The plain message box and the exception display (a caption, plain text, one OK), and the
// yes/no question.
#include <QMessageBox>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {

void QtBackend::MessageBox(const std::string& caption, const std::string& text,
                           plat::TMsgIcon icon) {
  QMessageBox box;
  box.setWindowTitle(FromLocal(caption));
  // Paths and error texts are shown as they are, never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(FromLocal(text));
  box.setIcon(icon == plat::TMsgIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  RunModal(box);
}

bool QtBackend::Confirm(const std::string& caption, const std::string& text) {
  QMessageBox box;
  box.setWindowTitle(FromLocal(caption));
  box.setTextFormat(Qt::PlainText);
  box.setText(FromLocal(text));
  box.setIcon(QMessageBox::Question);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  // Escape and the window's close button answer No, as any way of closing it but Yes must.
  box.setEscapeButton(QMessageBox::No);
  RunModal(box);
  return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

}  // namespace brellow::qt
