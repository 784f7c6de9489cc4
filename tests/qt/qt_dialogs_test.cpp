// File dialogs, message boxes and the filter strings, on the offscreen platform.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "tests/qt/QtTestSupport.h"

namespace brellow::qt::testing {
namespace {

// Description and pattern list alternate, joined by '|', giving eight entries. ParseFilter indexes
// them from 0 and FilterIndex from 1, so adding or reordering a pair shifts every expected count
// and index in the tests below.
const char* const SongFilter =
    "All Supported Files (*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg)|"
    "*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg|"
    "All Music Files (*.mid;*.rmi;*.mp3;*.mp2;*.mod)|*.mid;*.rmi;*.mp3;*.mp2;*.mod|"
    "All Video Files (*.avi;*.mpeg;*.mpg)|*.avi;*.mpeg;*.mpg|"
    "All Waves (*.wav)|*.wav|"
    "All Midies (*.mid;*.rmi)|*.mid;*.rmi|"
    "All MPEGs (*.mp2;*.mp3)|*.mp2;*.mp3|"
    "All MODs (*.mod)|*.mod|"
    "All Files (*.*)|*.*";
// A single description and pattern pair, so it parses to exactly one entry and FilterIndex 1 is
// its only choice.
const char* const PlaylistFilter = "PlayLists (*.m3u;*.pls)|*.m3u;*.pls";

// ----- filter strings ----------------------------------------------------------------------------
struct FilterCase {
  const char* filter;
  // How many entries ParseFilter must return for `filter`; asserted before `probe` is used as an
  // index.
  int entries;
  // 0-based, unlike the dialogs' 1-based FilterIndex; for example, 3 is "All Waves", the fourth
  // pair of SongFilter.
  int probe;  // which entry to look at
  const char* description;
  // Expected both from ParseFilter and from Qt's model once `qtFilter` is applied; the "*.*" of
  // the filter string is expected as "*".
  QStringList patterns;
};

// Each case parses one filter string, checks the entry at `probe`, and then hands that entry's
// `qtFilter` to a real QFileDialog. This shows that Qt filters on exactly the patterns ParseFilter
// produced.
TEST(ParseFilter, Table) {
  // Called first so that the application object exists before any QFileDialog widget is built
  // below.
  Backend();
  const FilterCase cases[] = {
      {SongFilter,
       8,
       0,
       "All Supported Files (*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg)",
       {"*.wav", "*.mid", "*.rmi", "*.mp3", "*.mp2", "*.mod", "*.avi", "*.mpeg", "*.mpg"}},
      {SongFilter, 8, 3, "All Waves (*.wav)", {"*.wav"}},
      // "*.*" is every file, also one without a dot in its name.
      {SongFilter, 8, 7, "All Files (*.*)", {"*"}},
      {PlaylistFilter, 1, 0, "PlayLists (*.m3u;*.pls)", {"*.m3u", "*.pls"}},
      // A description left without patterns is dropped; empty pattern lists mean every file.
      {"Lists|*.m3u|Dangling", 1, 0, "Lists", {"*.m3u"}},
      {"Anything|", 1, 0, "Anything", {"*"}},
  };
  for (const FilterCase& c : cases) {
    // Names the filter string in any failure, since several cases share SongFilter.
    SCOPED_TRACE(c.filter);
    const auto entries = ParseFilter(c.filter);
    // ASSERT rather than EXPECT, so a short result stops this case before `entries[probe]` could
    // read past the end.
    ASSERT_EQ(static_cast<int>(entries.size()), c.entries);
    const FilterEntry& e = entries[std::size_t(c.probe)];
    EXPECT_EQ(e.description, QString::fromLatin1(c.description));
    EXPECT_EQ(e.patterns, c.patterns);
    // What Qt reads back out of the filter it is given must be exactly our patterns.
    QFileDialog probe;
    // The widget-based dialog is needed, because only it has the QFileSystemModel and the
    // "fileTypeCombo" child the tests look up.
    probe.setOption(QFileDialog::DontUseNativeDialog);
    probe.setNameFilter(e.qtFilter);
    // Setting and then selecting the filter makes it the active one, so the model's nameFilters
    // are this entry's patterns.
    probe.selectNameFilter(e.qtFilter);
    auto* model = probe.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->nameFilters(), c.patterns);
  }
  // An empty string gives no entries at all, not one entry with an empty description.
  EXPECT_TRUE(ParseFilter("").empty());
}

// ----- file dialogs ------------------------------------------------------------------------------
class FileDialogs : public ::testing::Test {
 protected:
  // Creates three empty files in a fresh temporary folder, so that ofFileMustExist and selectFile
  // have real files to point at. Opening WriteOnly creates each file, and the QFile closes it when
  // it leaves the loop body.
  void SetUp() override {
    Backend();
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"clip.avi", "song.mp3", "list.m3u"}) {
      QFile f(dir.filePath(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
  }
  // FileName is a std::string, so the expected paths are encoded with QFile::encodeName to compare
  // like for like with what the backend writes back.
  std::string Path(const char* name) const {
    return QFile::encodeName(dir.filePath(name)).toStdString();
  }
  // Looks up the widget dialog's internal filter combo by its object name. It is null if no such
  // child exists, so callers assert on it or rely on the non-native option.
  static QComboBox* Combo(QFileDialog& d) { return d.findChild<QComboBox*>("fileTypeCombo"); }
  // Removed with all its files when the fixture is destroyed, so each test starts from the same
  // three files.
  QTemporaryDir dir;
  plat::TForm owner{App()};  // of the dialogs
};

TEST_F(FileDialogs, ShowsDescriptionsAsGivenAndOffersTheLastChoice) {
  // FilterIndex 3 is 1-based and picks combo row 2, "All Video Files". FileName names a file that
  // exists, so it is preselected.
  plat::TOpenDialog od(owner);
  od.Options = plat::TOpenDialog::ofHideReadOnly | plat::TOpenDialog::ofPathMustExist |
               plat::TOpenDialog::ofFileMustExist | plat::TOpenDialog::ofEnableSizing;
  od.Filter = SongFilter;
  od.FilterIndex = 3;
  od.FileName = Path("clip.avi");
  QFileDialog d;
  ConfigureFileDialog(d, od);

  EXPECT_TRUE(d.testOption(QFileDialog::DontUseNativeDialog));
  // ExistingFile follows from ofFileMustExist being among the options.
  EXPECT_EQ(d.fileMode(), QFileDialog::ExistingFile);  // ofFileMustExist
  EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptOpen);
  QComboBox* combo = Combo(d);
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 8);
  EXPECT_EQ(combo->itemText(0),
            "All Supported Files (*.wav;*.mid;*.rmi;*.mp3;*.mp2;*.mod;*.avi;*.mpeg;*.mpg)");
  EXPECT_EQ(combo->itemText(7), "All Files (*.*)");
  // 1-based FilterIndex 3 minus one gives combo row 2.
  EXPECT_EQ(combo->currentIndex(), 2);
  auto* model = d.findChild<QFileSystemModel*>();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->nameFilters(), (QStringList{"*.avi", "*.mpeg", "*.mpg"}));
  // The FileName set before configuring comes back as the preselected file, as a full path.
  EXPECT_EQ(d.selectedFiles(), QStringList{dir.filePath("clip.avi")});

  // The user picks "All MPEGs" and another file: both come back, the entry 1-based.
  combo->setCurrentIndex(5);
  // setCurrentIndex alone does not emit activated, which Qt sends only for user interaction. It is
  // emitted by hand here so that the dialog reacts as it would to a real pick, as the model's new
  // filters show.
  emit combo->activated(5);
  EXPECT_EQ(model->nameFilters(), (QStringList{"*.mp2", "*.mp3"}));
  d.selectFile(dir.filePath("song.mp3"));
  // Copies the dialog's selection and filter back into `od`. The combo row 5 becomes FilterIndex
  // 6, because the dialog side counts from 0 and FilterIndex from 1.
  TakeFileDialogResult(d, od);
  EXPECT_EQ(od.FileName, Path("song.mp3"));
  EXPECT_EQ(od.FilterIndex, 6);
}

TEST_F(FileDialogs, FirstTimeAndOutOfRangeIndexSelectTheFirstEntry) {
  // 1 is the first entry itself. 0, 9 (one past the eight entries) and -4 are out of range and
  // must fall back to row 0, not clamp to the last row.
  for (int index : {1, 0, 9, -4}) {
    SCOPED_TRACE(index);
    plat::TOpenDialog od(owner);
    od.Filter = SongFilter;
    od.FilterIndex = index;
    QFileDialog d;
    ConfigureFileDialog(d, od);
    EXPECT_EQ(Combo(d)->currentIndex(), 0);
    // Row 0 is "All Supported Files" with its nine patterns, so 9 confirms the model follows the
    // fallback row too.
    EXPECT_EQ(d.findChild<QFileSystemModel*>()->nameFilters().size(), 9);
  }
}

TEST_F(FileDialogs, SaveDialogModes) {
  struct Case {
    unsigned options;
    bool confirms;
  };
  // The only difference between the two cases is ofOverwritePrompt, so the DontConfirmOverwrite
  // check below isolates that one flag.
  for (const Case& c :
       {Case{plat::TOpenDialog::ofOverwritePrompt | plat::TOpenDialog::ofHideReadOnly, true},
        Case{plat::TOpenDialog::ofHideReadOnly, false}}) {
    plat::TSaveDialog spd(owner);
    spd.Filter = PlaylistFilter;
    spd.Options = c.options;
    QFileDialog d;
    ConfigureFileDialog(d, spd);
    EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
    // AnyFile lets a name that does not yet exist be typed, as a save needs.
    EXPECT_EQ(d.fileMode(), QFileDialog::AnyFile);
    // Confirmation is on exactly when Qt's DontConfirmOverwrite option is off.
    EXPECT_EQ(!d.testOption(QFileDialog::DontConfirmOverwrite), c.confirms);
    EXPECT_EQ(Combo(d)->itemText(0), "PlayLists (*.m3u;*.pls)");
  }
}

TEST_F(FileDialogs, ExecuteReturnsThePathOnAcceptAndNothingOnCancel) {
  plat::TOpenDialog opd(owner);
  opd.Filter = PlaylistFilter;
  opd.Options = plat::TOpenDialog::ofFileMustExist;
  const std::string chosen = Path("list.m3u");
  // Registered before the blocking ExecuteFileDialog call; the callback runs while the dialog is
  // showing and ends the modal wait by accepting it.
  WhenWaiting([this] {
    auto* d = VisibleTopLevel<QFileDialog>();
    ASSERT_NE(d, nullptr);
    d->selectFile(dir.filePath("list.m3u"));
    // QFileDialog declares its accept override protected, so it is called through QDialog's public
    // virtual accept. This still runs the file dialog's own accept logic.
    static_cast<QDialog*>(d)->accept();  // as the Open or Save button does
  });
  EXPECT_TRUE(Backend().ExecuteFileDialog(opd));
  EXPECT_EQ(opd.FileName, chosen);
  // The playlist filter has one entry, so an untouched choice reads back as 1.
  EXPECT_EQ(opd.FilterIndex, 1);

  WhenWaiting([] {
    auto* d = VisibleTopLevel<QFileDialog>();
    ASSERT_NE(d, nullptr);
    d->reject();
  });
  // A cancelled dialog must leave FileName as it was, so a marker value is set to detect any
  // write.
  opd.FileName = "kept";
  EXPECT_FALSE(Backend().ExecuteFileDialog(opd));
  EXPECT_EQ(opd.FileName, "kept");
}

// Qt's dialog keeps its folder history in no file of the user's; within the run the next dialog
// still offers the folders of the one before, although it starts in a folder of its own.
TEST_F(FileDialogs, TheNextDialogOfTheRunOffersTheFolderHistory) {
  // A second folder, so the second dialog's starting folder differs from the folder chosen in the
  // first one.
  QTemporaryDir other;
  ASSERT_TRUE(other.isValid());
  plat::TOpenDialog opd(owner);
  opd.Filter = PlaylistFilter;
  WhenWaiting([this] {
    auto* d = VisibleTopLevel<QFileDialog>();
    ASSERT_NE(d, nullptr);
    d->selectFile(dir.filePath("list.m3u"));
    static_cast<QDialog*>(d)->accept();
  });
  ASSERT_TRUE(Backend().ExecuteFileDialog(opd));

  plat::TOpenDialog od(owner);
  // Only the folder of this path matters. song.mp3 does not exist in `other`, and the dialog is
  // only read and rejected.
  od.FileName = QFile::encodeName(other.filePath("song.mp3")).toStdString();
  QStringList history;
  QString startedIn;
  WhenWaiting([&] {
    auto* d = VisibleTopLevel<QFileDialog>();
    ASSERT_NE(d, nullptr);
    // Read while the dialog is still open, before reject closes it.
    history = d->history();
    startedIn = d->directory().absolutePath();
    d->reject();
  });
  EXPECT_FALSE(Backend().ExecuteFileDialog(od));
  // Both sides go through absolutePath, so separators and relative parts do not make equal folders
  // compare unequal.
  EXPECT_EQ(startedIn, QDir(other.path()).absolutePath());
  EXPECT_TRUE(history.contains(QDir(dir.path()).absolutePath()))
      << history.join(", ").toStdString();
}

TEST_F(FileDialogs, SaveOverAnExistingFileAsksFirst) {
  plat::TSaveDialog spd(owner);
  spd.Filter = PlaylistFilter;
  spd.Options = plat::TOpenDialog::ofOverwritePrompt;
  // Counts the overwrite questions; the script below answers two.
  int questions = 0;
  // Our question waits while the file dialog stays open: No keeps it open, Yes lets it accept.
  std::function<void(QMessageBox::StandardButton)> answer = [&](QMessageBox::StandardButton b) {
    auto* box = VisibleTopLevel<QMessageBox>();
    ASSERT_NE(box, nullptr);
    ++questions;
    EXPECT_TRUE(box->text().contains("list.m3u"));
    box->button(b)->click();
  };
  WhenWaiting([&] {
    auto* d = VisibleTopLevel<QFileDialog>();
    ASSERT_NE(d, nullptr);
    d->selectFile(dir.filePath("list.m3u"));
    // Registered before accept, because accept opens the question box and blocks in its own wait
    // until this callback answers No.
    WhenWaiting([&] { answer(QMessageBox::No); });
    static_cast<QDialog*>(d)->accept();  // as the Open or Save button does
    // After No the file dialog must still be open for another choice.
    EXPECT_TRUE(d->isVisible());
    // This time Yes lets accept finish and close the dialog, ending the outer wait.
    WhenWaiting([&] { answer(QMessageBox::Yes); });
    static_cast<QDialog*>(d)->accept();  // as the Open or Save button does
  });
  EXPECT_TRUE(Backend().ExecuteFileDialog(spd));
  // Exactly two questions, one for each accept on an existing file.
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(spd.FileName, Path("list.m3u"));
}

// ----- message boxes -----------------------------------------------------------------------------
TEST(MessageBoxes, PlainTextCaptionIconAndOneOk) {
  Backend();
  struct Case {
    plat::TMsgIcon icon;
    QMessageBox::Icon expected;
  };
  // Stop must map to Critical and None to NoIcon; other TMsgIcon values are not covered here.
  for (const Case& c : {Case{plat::TMsgIcon::Stop, QMessageBox::Critical},
                        Case{plat::TMsgIcon::None, QMessageBox::NoIcon}}) {
    bool seen = false;
    WhenWaiting([&] {
      auto* box = VisibleTopLevel<QMessageBox>();
      ASSERT_NE(box, nullptr);
      seen = true;
      EXPECT_EQ(box->windowTitle(), "Quenloft");
      // With PlainText, the markup, backslash and ampersand of the message below are shown as
      // given, not read as rich text.
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->text(), "<b>C:\\a&b.mp3</b>");
      EXPECT_EQ(box->icon(), c.expected);
      // Only the single Ok button, whatever the icon.
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      box->button(QMessageBox::Ok)->click();
    });
    Backend().MessageBox("Quenloft", "<b>C:\\a&b.mp3</b>", c.icon);
    // Shows the callback ran, that is, a visible QMessageBox appeared during MessageBox.
    EXPECT_TRUE(seen);
  }
}

TEST(MessageBoxes, ConfirmIsTrueOnlyForYes) {
  Backend();
  struct Case {
    std::function<void(QMessageBox*)> act;
    bool expected;
  };
  // Yes gives true; No and closing the box without a button both give false.
  const Case cases[] = {
      {[](QMessageBox* b) { b->button(QMessageBox::Yes)->click(); }, true},
      {[](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, false},
      {[](QMessageBox* b) { b->close(); }, false},  // closed any other way: No
  };
  for (const Case& c : cases) {
    WhenWaiting([&] {
      auto* box = VisibleTopLevel<QMessageBox>();
      ASSERT_NE(box, nullptr);
      c.act(box);
    });
    // One Confirm call per case; each case's callback answers the box that call shows.
    EXPECT_EQ(Backend().Confirm("Quenloft", "Replace?"), c.expected);
  }
}

// While one of our modal waits runs, our forms are disabled, and they come back afterwards.
TEST(MessageBoxes, OurWindowsAreDisabledOnlyWhileWaiting) {
  Backend();
  QWidget form;
  // Registering the form is what makes the backend disable it during a modal wait; an unregistered
  // widget is not part of this check.
  Backend().AddFormWindow(&form);
  form.show();
  bool disabledMeanwhile = false;
  WhenWaiting([&] {
    // Read from inside the wait, the only moment the form should be disabled.
    disabledMeanwhile = !form.isEnabled();
    VisibleTopLevel<QMessageBox>()->button(QMessageBox::Ok)->click();
  });
  Backend().MessageBox("Quenloft", "x", plat::TMsgIcon::None);
  EXPECT_TRUE(disabledMeanwhile);
  // Re-enabled once MessageBox has returned.
  EXPECT_TRUE(form.isEnabled());
  // Unregistered before `form` is destroyed at the end of the test.
  Backend().RemoveFormWindow(&form);
}

// A box opened while a stay-on-top window of ours (the full-screen video) is showing must be able
// to stack above it; otherwise it waits, unseen, beneath a window that no longer takes clicks.
TEST(MessageBoxes, StackAboveAStayOnTopWindowOfOurs) {
  Backend();
  // The same registered stay-on-top window, first hidden and then shown. Only a shown one should
  // lift the box on top.
  for (const bool videoShown : {false, true}) {
    QWidget video;
    video.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    Backend().AddFormWindow(&video);
    if (videoShown) video.show();
    bool boxOnTop = false;
    WhenWaiting([&] {
      QMessageBox* box = VisibleTopLevel<QMessageBox>();
      boxOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      box->button(QMessageBox::Ok)->click();
    });
    Backend().MessageBox("Quenloft", "x", plat::TMsgIcon::None);
    // The box's stay-on-top flag must equal whether the video window was showing.
    EXPECT_EQ(boxOnTop, videoShown);
    // Unregistered each round, before `video` is destroyed at the end of the loop body.
    Backend().RemoveFormWindow(&video);
  }
}

}  // namespace
}  // namespace brellow::qt::testing
