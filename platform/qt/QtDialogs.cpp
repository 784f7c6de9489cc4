// File dialogs: Qt's own (not the desktop's), so that they behave the same everywhere and can
// be typed into under a bare X server.
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/DialogFilter.h"
#include "platform/qt/QtBackendImpl.h"

namespace brellow::qt {
namespace {

// The file-type combo of the widget-based dialog. Its object name is part of Qt's form for the
// dialog; without it we can only leave the descriptions in Qt's own spelling.
QComboBox* TypeCombo(const QFileDialog& qdialog) {
  return qdialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
}

// Asks before an existing file is chosen in a save dialog. Qt's own question would be modal in
// Qt's sense and freeze the tray icons while it waits; ours goes through RunModal.
class FileDialog final : public QFileDialog {
 public:
  // `state`: what the previous dialog of the run left (saveState), or empty.
  FileDialog(QtBackend& backend, const plat::TOpenDialog& dialog, const QByteArray& state)
      : backend_(backend) {
    // Before the component's own choice, which names the folder to start in when it has one.
    if (!state.isEmpty()) restoreState(state);
    ConfigureFileDialog(*this, dialog);
    askOverwrite_ = !testOption(QFileDialog::DontConfirmOverwrite);
    setOption(QFileDialog::DontConfirmOverwrite, true);
  }

  void accept() override {
    if (askOverwrite_ && acceptMode() == QFileDialog::AcceptSave) {
      const QStringList files = selectedFiles();
      // A folder is not a choice: Qt opens it instead of accepting.
      if (!files.isEmpty() && QFileInfo(files.first()).isFile()) {
        const QString question = QFileInfo(files.first()).fileName() +
                                 QStringLiteral(" already exists.\nDo you want to replace it?");
        if (!backend_.AskYesNo(windowTitle(), question, QMessageBox::Warning)) return;
      }
    }
    QFileDialog::accept();
  }

 private:
  QtBackend& backend_;
  bool askOverwrite_ = false;
};

}  // namespace

std::vector<FilterEntry> ParseFilter(const std::string& filter) {
  std::vector<FilterEntry> entries;
  for (const plat::TFilterEntry& entry : plat::ParseDialogFilter(filter)) {
    FilterEntry e;
    e.description = FromLocal(entry.Description);
    for (const std::string& pattern : entry.Patterns) {
      // "*.*" means every file; as a Qt wildcard it would skip names without a dot.
      e.patterns << (pattern == "*.*" ? QStringLiteral("*") : FromLocal(pattern));
    }
    // Qt reads the patterns from the last parentheses, separated by spaces; the description's
    // own parentheses (with ";") stay in front and are shown by the combo as we set it below.
    e.qtFilter = e.description + QStringLiteral(" (") + e.patterns.join(u' ') + u')';
    entries.push_back(std::move(e));
  }
  return entries;
}

void ConfigureFileDialog(QFileDialog& qdialog, const plat::TOpenDialog& dialog) {
  qdialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (dialog.IsSaveDialog()) {
    qdialog.setAcceptMode(QFileDialog::AcceptSave);
    qdialog.setFileMode(QFileDialog::AnyFile);
    qdialog.setOption(QFileDialog::DontConfirmOverwrite,
                      (dialog.Options & plat::TOpenDialog::ofOverwritePrompt) == 0);
  } else {
    qdialog.setAcceptMode(QFileDialog::AcceptOpen);
    qdialog.setFileMode((dialog.Options & plat::TOpenDialog::ofFileMustExist)
                            ? QFileDialog::ExistingFile
                            : QFileDialog::AnyFile);
  }

  const std::vector<FilterEntry> entries = ParseFilter(dialog.Filter);
  if (!entries.empty()) {
    QStringList qtFilters;
    for (const FilterEntry& e : entries) qtFilters << e.qtFilter;
    qdialog.setNameFilters(qtFilters);
    // The entry chosen last (1-based); the first one the first time or when out of range.
    int index = dialog.FilterIndex - 1;
    if (index < 0 || index >= static_cast<int>(entries.size())) index = 0;
    // Selecting by Qt's spelling applies the patterns; only then do we rename the entries.
    qdialog.selectNameFilter(qtFilters[index]);
    if (QComboBox* combo = TypeCombo(qdialog)) {
      for (int i = 0; i < combo->count() && i < static_cast<int>(entries.size()); ++i) {
        combo->setItemText(i, entries[std::size_t(i)].description);
      }
    }
  }

  // The file chosen last, with its folder; the first time Qt's own starting folder.
  if (!dialog.FileName.empty()) {
    qdialog.selectFile(QFile::decodeName(QByteArray::fromStdString(dialog.FileName)));
  }
}

void TakeFileDialogResult(const QFileDialog& qdialog, plat::TOpenDialog& dialog) {
  const QStringList files = qdialog.selectedFiles();
  if (!files.isEmpty()) {
    const QByteArray path = QFile::encodeName(QFileInfo(files.first()).absoluteFilePath());
    dialog.FileName = path.toStdString();
  }
  if (const QComboBox* combo = TypeCombo(qdialog);
      combo && combo->currentIndex() >= 0 && !ParseFilter(dialog.Filter).empty()) {
    dialog.FilterIndex = combo->currentIndex() + 1;
  }
}

bool QtBackend::ExecuteFileDialog(plat::TOpenDialog& dialog) {
  FileDialog qdialog(*this, dialog, fileDialogState_);
  // Timers tick and the tray icons answer while it waits.
  const int result = RunModal(qdialog);
  fileDialogState_ = qdialog.saveState();
  if (result != QDialog::Accepted) return false;
  TakeFileDialogResult(qdialog, dialog);
  return true;
}

}  // namespace brellow::qt
