// The plain message box and the exception display (a caption, plain text, one OK), and the
// yes/no questions.
#include <QMessageBox>

#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {
namespace {

// Paths and error texts are shown as they are, never read as markup.
void SetPlainText(QMessageBox& box, const QString& caption, const QString& text) {
  box.setWindowTitle(caption);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
}

}  // namespace

void QtBackend::MessageBox(const std::string& caption, const std::string& text,
                           plat::TMsgIcon icon) {
  QMessageBox box;
  SetPlainText(box, FromLocal(caption), FromLocal(text));
  box.setIcon(icon == plat::TMsgIcon::Stop ? QMessageBox::Critical : QMessageBox::NoIcon);
  box.setStandardButtons(QMessageBox::Ok);
  RunModal(box);
}

bool QtBackend::AskYesNo(const QString& caption, const QString& text, QMessageBox::Icon icon) {
  QMessageBox box;
  SetPlainText(box, caption, text);
  box.setIcon(icon);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  // Escape and the window's close button answer No, as any way of closing it but Yes must.
  box.setEscapeButton(QMessageBox::No);
  RunModal(box);
  return box.standardButton(box.clickedButton()) == QMessageBox::Yes;
}

bool QtBackend::Confirm(const std::string& caption, const std::string& text) {
  return AskYesNo(FromLocal(caption), FromLocal(text), QMessageBox::Question);
}

}  // namespace brellow::qt
