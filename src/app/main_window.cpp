/*
 * Lays out the main window, explains each button on hover, and gives the batch its face:
 * questions, key, progress and messages. A click on either file button opens the file list dialog,
 * whose result starts BatchRun; the batch holds a reference to this window and is answered by the
 * methods in the second half. SetBusy locks the buttons that could start other work before a batch
 * begins, and BatchEnded unlocks them. A close asked for in between is remembered in
 * CloseRequested and carried out once the batch has ended. Attach has to supply the dialogs before
 * a button is used.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <climits>

#include "app/batch_options_dialog.h"
#include "passfile/password_file_editor.h"
#include "passfile/password_file_viewer.h"
#include "select/file_list_dialog.h"
#include "widgets/password_dialog.h"
#include "widgets/path_text.h"
#include "widgets/window_parts.h"

namespace quorvath {

namespace help_texts {
const QString CreatePasswordFile = QStringLiteral(
    "Well , this is a special option.It alows you\r\nto create a file , where you can store all "
    "of your\r\npasswords.This file will be encrypted with single\r\nkey.So you don't need to "
    "remember all of them - just one to decrypt and view the others");
const QString ViewPasswordFile =
    QStringLiteral("You can enter your key and view all passwords\r\nstored in your password file");
const QString EncryptFiles =
    QStringLiteral("Select files to encrypt - \r\nwhole directory, search given location, single "
                   "file...The encryption is featuring strong 2048 bit key.");
const QString DecryptFiles = QStringLiteral(
    "Return your files back to their normal state , so they can be read , viewed and so on... :)");
const QString AboutAndExit = QStringLiteral("Well, there 's nothing much to say...");
} // namespace help_texts

namespace {

constexpr int WindowWidth = 463;
constexpr int WindowHeight = 331;
constexpr int StatusHeight = 19;
constexpr int ProgressHeight = 63;

// The settings the program stores for both cipher managers. The cipher
// name names no registered class, so both end with the fallback,
// Blowfish, in cmCTS.
const TStoredSettings ManagerSettings{{"Cipher", "TCipher_Diamond2Lite"}, {"Mode", "cmCTS"}};

// Parent owns the bar. The range of 0 to 100 is only a start: SetOverallMaximum changes it for one
// bar, C2Progress for the other.
QProgressBar* MakeProgressBar(QWidget* Parent, const QString& Name, int X, int Y) {
    auto* Bar = new QProgressBar(Parent);
    Bar->setObjectName(Name);
    Bar->setGeometry(X, Y, 215, 18);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    return Bar;
}

} // namespace

// BatchRun receives *BatchFiles, so that manager has to be made before it and destroyed after it.
// The order of declaration in the class decides this, not the order of this list.
TmainF::TmainF()
    : PasswordTexts(std::make_unique<TCipherManager>()),
      BatchFiles(std::make_unique<TCipherManager>()), BatchRun(*this, *BatchFiles) {
    setObjectName(QStringLiteral("mainF"));
    setWindowTitle(QStringLiteral("Tarnwell 1.2 (aka Brisquet!)"));
    setWindowFlags(Qt::Window | FixedWindowButtons);
    // The geometry below is absolute, with no layout to adapt it, so the size has to stay fixed.
    setFixedSize(WindowWidth, WindowHeight);

    auto* Client = new QWidget(this);
    Client->setObjectName(QStringLiteral("Client"));
    setCentralWidget(Client);
    // 331 - 19 - 63 leaves 249 pixels for the button group and the memo. The progress group begins
    // at 249 and ends at 312, where the 19 pixels of the status bar start.
    const int UpperHeight = WindowHeight - StatusHeight - ProgressHeight;

    GroupBox1 = MakeGroupBox(Client, QStringLiteral("GroupBox1"),
                             QStringLiteral("What we're going to encrypt today?"));
    GroupBox1->setGeometry(0, 0, 193, UpperHeight);
    const auto Button = [this](const char* Name, const char* Caption, int Y) {
        QToolButton* B = MakeFlatButton(GroupBox1, QString::fromLatin1(Name),
                                        QString::fromLatin1(Caption), 8, Y, 137, 25);
        // Without tracking, Qt sends mouse moves only while a button is held down, and eventFilter
        // would see no plain hovering.
        B->setMouseTracking(true);
        B->installEventFilter(this);
        return B;
    };
    CPassF = Button("CPassF", "Create password file", 24);
    VPassF = Button("VPassF", "View password file", 56);
    EncFile = Button("EncFile", "Encrypt file(s)", 88);
    SpeedButton1 = Button("SpeedButton1", "Decrypt files", 120);
    SpeedButton2 = Button("SpeedButton2", "About...", 152);
    GetOut = Button("GetOut", "Exit", 184);
    // The group is watched as well as its buttons, so that moving from a button to the background
    // clears the memo.
    GroupBox1->setMouseTracking(true);
    GroupBox1->installEventFilter(this);

    Memo1 = new QPlainTextEdit(Client);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(193, 0, WindowWidth - 193, UpperHeight);
    // Read-only, not disabled: a disabled editor greys its text out.
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto* GroupBox2 = MakeGroupBox(Client, QStringLiteral("GroupBox2"), QStringLiteral("Progress"));
    GroupBox2->setGeometry(0, UpperHeight, WindowWidth, ProgressHeight);
    MakeLabel(GroupBox2, QStringLiteral("Label1"), QStringLiteral("Overall"), 8, 16);
    MakeLabel(GroupBox2, QStringLiteral("Label2"), QStringLiteral("Fiile"), 232, 16);
    ProgAll = MakeProgressBar(GroupBox2, QStringLiteral("ProgAll"), 10, 31);
    ProgFile = MakeProgressBar(GroupBox2, QStringLiteral("ProgFile"), 232, 31);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setFixedHeight(StatusHeight);
    statusBar()->setSizeGripEnabled(false);
    StopB = new QToolButton(statusBar());
    StopB->setObjectName(QStringLiteral("StopB"));
    StopB->setText(QStringLiteral("Stop"));
    StopB->setToolTip(QStringLiteral("Stop after the current file"));
    StopB->setFixedHeight(StatusHeight - 2);
    // A permanent widget is not covered by the messages SetStatus shows, so Stop stays within
    // reach while they change.
    statusBar()->addPermanentWidget(StopB);
    StopB->hide();

    PasswordTexts->ReadSettings(ManagerSettings);
    BatchFiles->ReadSettings(ManagerSettings);
    // C2's progress handler is the batch's: the coding runs on its worker,
    // and the reports come back here through SetFileProgress.

    SaveD = new QFileDialog(this);
    SaveD->setObjectName(QStringLiteral("SaveD"));
    SaveD->setAcceptMode(QFileDialog::AcceptSave);
    SaveD->setNameFilters({QStringLiteral("All files (*)")});

    connect(CPassF, &QToolButton::clicked, this, &TmainF::CPassFClick);
    connect(VPassF, &QToolButton::clicked, this, &TmainF::VPassFClick);
    connect(EncFile, &QToolButton::clicked, this, &TmainF::EncFileClick);
    // Both file buttons open the same dialog. The direction comes from the dialog's result, not
    // from the button clicked.
    connect(SpeedButton1, &QToolButton::clicked, this, &TmainF::EncFileClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &TmainF::SpeedButton2Click);
    connect(GetOut, &QToolButton::clicked, this, &TmainF::GetOutClick);
    connect(StopB, &QToolButton::clicked, this, &TmainF::StopBClick);
    // This connection is what lifts the busy state again, so every way a batch can finish has to
    // reach Ended, a cancelled one included.
    connect(&BatchRun, &TBatchRun::Ended, this, &TmainF::BatchEnded);
}

TmainF::~TmainF() = default;

// The pointers are only stored, and nothing here deletes the windows. The slots use them without a
// test, so none may be null or gone once a button can be clicked.
void TmainF::Attach(TCpassForm* EditorWindow, TPasswordDlg* Keys, TVPassForm* ViewerWindow,
                    TEncDecForm* FileList, TPassEnter* OptionsDialog) {
    Editor = EditorWindow;
    KeyDialog = Keys;
    Viewer = ViewerWindow;
    FileListDialog = FileList;
    Options = OptionsDialog;
}

bool TmainF::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::MouseMove) {
        // Stays null unless one of the six buttons is watched, which is how the group's own moves
        // are told apart below.
        const QString* Text = nullptr;
        if (Watched == CPassF)
            Text = &help_texts::CreatePasswordFile;
        else if (Watched == VPassF)
            Text = &help_texts::ViewPasswordFile;
        else if (Watched == EncFile)
            Text = &help_texts::EncryptFiles;
        else if (Watched == SpeedButton1)
            Text = &help_texts::DecryptFiles;
        else if (Watched == SpeedButton2 || Watched == GetOut)
            Text = &help_texts::AboutAndExit;
        if (Text) {
            if (Memo1->toPlainText() != *Text) Memo1->setPlainText(*Text);
        } else if (Watched == GroupBox1 &&
                   !GroupBox1->childAt(static_cast<QMouseEvent*>(Event)->position().toPoint())) {
            // Only the group's own background: a move over a button reaches
            // the group as well, the button not taking it.
            Memo1->clear();
        }
    }
    // The filter only looks on: the event travels further, so the buttons keep their normal hover
    // and click behaviour.
    return QMainWindow::eventFilter(Watched, Event);
}

// The editor is modal, so the key is cleared after it has closed, whatever its result. A pass
// phrase typed there does not wait in the key dialog for the next task.
void TmainF::CPassFClick() {
    Editor->exec();
    KeyDialog->ClearPassword();
}

void TmainF::VPassFClick() {
    Viewer->exec();
    KeyDialog->ClearPassword();
}

// A result other than these two, such as a cancelled dialog, starts nothing.
void TmainF::EncFileClick() {
    const int Result = FileListDialog->exec();
    if (Result == ModalEncrypt)
        StartBatch(true);
    else if (Result == ModalDecrypt)
        StartBatch(false);
}

void TmainF::SpeedButton2Click() {
    QMessageBox About(QMessageBox::NoIcon, QStringLiteral("About..."),
                      QStringLiteral("Tarnwell ver 1.2.6\n\nThanks to everyone who tried it out, "
                                     "found what went wrong and said so."),
                      QMessageBox::Ok, this);
    About.setObjectName(QStringLiteral("AboutBox"));
    About.setWindowFlags(DialogWindowFlags);
    About.exec();
}

// Goes through closeEvent, so leaving by this button during a batch waits just as closing the
// window does.
void TmainF::GetOutClick() {
    close();
}

// Cancelled here speaks of this call alone; the batch already running is left as it is, and so is
// the busy state.
TBatchRun::TOutcome TmainF::EncSel() {
    if (BatchRun.Running()) return TBatchRun::TOutcome::Cancelled;
    SetBusy(true);
    return BatchRun.EncSel();
}

TBatchRun::TOutcome TmainF::DecSel() {
    if (BatchRun.Running()) return TBatchRun::TOutcome::Cancelled;
    SetBusy(true);
    return BatchRun.DecSel();
}

void TmainF::StartBatch(bool Encrypting) {
    if (BatchRun.Running()) return;
    // Set before the batch starts: should Ended come during the call, BatchEnded would unlock the
    // buttons first, and a later SetBusy(true) would lock them for good.
    SetBusy(true);
    BatchRun.Start(Encrypting);
}

void TmainF::StopBClick() {
    // One click is enough, and a second cannot follow. SetBusy enables the button again for the
    // next batch.
    StopB->setEnabled(false);
    BatchRun.RequestStop();
}

// About and Exit are not locked: the first only shows a box, the second is held back by
// closeEvent.
void TmainF::SetBusy(bool Busy) {
    // The window stays live while files are coded, so everything that would
    // start other work (or use C2 and the key dialog) waits.
    for (QToolButton* B : {CPassF, VPassF, EncFile, SpeedButton1})
        B->setEnabled(!Busy);
    // Enabled afresh for each batch, because StopBClick and closeEvent disable it while one is
    // still running.
    StopB->setEnabled(Busy);
    StopB->setVisible(Busy);
}

void TmainF::BatchEnded() {
    SetBusy(false);
    // The second half of a close begun in closeEvent. Running() has to be false by the time Ended
    // arrives, or close() would be refused again and the flag set once more.
    if (CloseRequested) {
        CloseRequested = false;
        close();
    }
}

void TmainF::closeEvent(QCloseEvent* Event) {
    if (BatchRun.Running()) {
        // The file being coded is finished first; then the batch stops and
        // the window closes.
        CloseRequested = true;
        StopB->setEnabled(false);
        BatchRun.RequestStop();
        // Ignoring the event keeps the window open, and with it the batch's view; BatchEnded calls
        // close() again later.
        Event->ignore();
        return;
    }
    QMainWindow::closeEvent(Event);
}

void TmainF::C2Progress(int64_t Current, int64_t Maximal) {
    if (Maximal <= 0) {
        // The end of a file (0, 0): an empty bar, not a busy indicator.
        ProgFile->setRange(0, 100);
        ProgFile->setValue(0);
    } else {
        int Shift = 0; // sizes beyond the bar's int range are scaled down
        // With Maximal 5,000,000,000, one shift gives 2,500,000,000, still above INT_MAX
        // (2,147,483,647), and two give 1,250,000,000. A Current of 2,500,000,000 becomes
        // 625,000,000, still half. Current has to stay within Maximal for its own cast to fit.
        while ((Maximal >> Shift) > INT_MAX)
            ++Shift;
        // The range goes first, since the bar ignores a value outside the range it has at that
        // moment.
        ProgFile->setRange(0, static_cast<int>(Maximal >> Shift));
        ProgFile->setValue(static_cast<int>(Current >> Shift));
    }
}

QString TmainF::StatusText() const {
    return statusBar()->currentMessage();
}

bool TmainF::ShowOptions() {
    return Options->exec() == ModalOk;
}

// Read from the dialog after it has closed, so this is the choice standing there from the last
// ShowOptions.
int TmainF::PassChoice() {
    return Options->RadioGroup1()->ItemIndex();
}

int TmainF::SaveChoice() {
    return Options->RadioGroup2()->ItemIndex();
}

QStringList TmainF::Files() {
    return FileListDialog->Entries();
}

void TmainF::RemoveFirstFiles(int Count) {
    FileListDialog->RemoveFirstEntries(Count);
}

// A removal shifts the entries behind it, so places taken from an earlier Files() no longer fit
// afterwards.
void TmainF::RemoveFiles(const QList<int>& Positions) {
    FileListDialog->RemoveEntries(Positions);
}

// Returns nullopt both when the dialog is cancelled and when it is accepted without a file, so the
// caller has one case to handle.
std::optional<QString> TmainF::AskSaveName(const QString& Source) {
    // Which file is meant, and where it is: the dialog starts beside it.
    const QFileInfo Info(Source);
    // Only the title takes the display form of the name; the name offered for saving is the file's
    // own.
    SaveD->setWindowTitle(QStringLiteral("Save %1 as").arg(ShownPath(Info.fileName())));
    OfferFileName(SaveD, Info.fileName());
    if (ExecFileDialog(SaveD, Info.absolutePath()) != QDialog::Accepted) return std::nullopt;
    const QStringList Chosen = SaveD->selectedFiles();
    if (Chosen.isEmpty()) return std::nullopt;
    return Chosen.front();
}

TReplaceAnswer TmainF::AskReplace(const QString& Dest, TDestinationState State) {
    QString Text;
    switch (State) {
    case TDestinationState::Exists:
        Text = QStringLiteral("%1 already exists. Replace it?");
        break;
    case TDestinationState::ListedLater:
        Text = QStringLiteral("%1 already exists and is in the list, not yet coded. Replace it? "
                              "Replaced, it is left out of this batch.");
        break;
    case TDestinationState::WrittenByBatch:
        Text = QStringLiteral("%1 was written by this batch and is not replaced.");
        break;
    }
    QMessageBox Box(QMessageBox::Warning, QStringLiteral("Replace file"), Text.arg(ShownPath(Dest)),
                    QMessageBox::NoButton, this);
    Box.setObjectName(QStringLiteral("ReplaceBox"));
    Box.setWindowFlags(DialogWindowFlags);
    // Null for a file this batch has written: without the button, the user can only skip or stop.
    QPushButton* Replace = State == TDestinationState::WrittenByBatch
                               ? nullptr
                               : Box.addButton(QStringLiteral("Replace"), QMessageBox::AcceptRole);
    QPushButton* Skip = Box.addButton(QStringLiteral("Skip this file"), QMessageBox::RejectRole);
    QPushButton* Stop = Box.addButton(QStringLiteral("Stop"), QMessageBox::RejectRole);
    if (Replace) Replace->setObjectName(QStringLiteral("ReplaceButton"));
    Skip->setObjectName(QStringLiteral("SkipButton"));
    Stop->setObjectName(QStringLiteral("StopButton"));
    Box.setDefaultButton(Skip); // Return never destroys a file
    // Skip and Stop share RejectRole, so Qt could not tell which of them Escape means. Named here,
    // Escape and closing the box both count as Stop.
    Box.setEscapeButton(Stop);
    Box.exec();
    // The test for null comes first because a missing Replace would compare equal to a null
    // clicked button and pass for consent.
    if (Replace && Box.clickedButton() == Replace) return TReplaceAnswer::Replace;
    if (Box.clickedButton() == Skip) return TReplaceAnswer::Skip;
    return TReplaceAnswer::Stop;
}

TRefusedAnswer TmainF::AskRefused(const QString& File, const QString& Reason, bool& ForAll) {
    // The reason names the file and ends "Nothing was written."
    QMessageBox Box(QMessageBox::Warning, QStringLiteral("Decrypt file"),
                    Reason + QStringLiteral("\n\nDecrypt it anyway, skip it, or stop?"),
                    QMessageBox::NoButton, this);
    Box.setObjectName(QStringLiteral("RefusedBox"));
    Box.setWindowFlags(DialogWindowFlags);
    Box.setToolTip(ShownPath(File));
    QPushButton* Anyway = Box.addButton(QStringLiteral("Decrypt anyway"), QMessageBox::AcceptRole);
    QPushButton* Skip = Box.addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
    QPushButton* Stop = Box.addButton(QStringLiteral("Stop"), QMessageBox::RejectRole);
    Anyway->setObjectName(QStringLiteral("AnywayButton"));
    Skip->setObjectName(QStringLiteral("SkipButton"));
    Stop->setObjectName(QStringLiteral("StopButton"));
    auto* Same = new QCheckBox(QStringLiteral("Do the same for the other files of this batch"));
    Same->setObjectName(QStringLiteral("ForAll"));
    // Box takes ownership of the check box, which was made without a parent.
    Box.setCheckBox(Same);
    Box.setDefaultButton(Skip); // Return never scrambles a file
    Box.setEscapeButton(Stop);
    Box.exec();
    // Read while Box is alive, as the check box goes with it. ForAll is written whatever the
    // answer, Stop included, so the caller has to weigh the two together.
    ForAll = Same->isChecked();
    if (Box.clickedButton() == Anyway) return TRefusedAnswer::DecryptAnyway;
    if (Box.clickedButton() == Skip) return TRefusedAnswer::Skip;
    return TRefusedAnswer::Stop;
}

// The order is AskKey, KeyBytes, ClearKey: the bytes have to be fetched before the dialog is
// emptied.
bool TmainF::AskKey(bool Confirming) {
    return KeyDialog->Ask(Confirming) == ModalOk;
}

TSecret TmainF::KeyBytes() {
    return KeyDialog->KeyBytes();
}

void TmainF::ClearKey() {
    KeyDialog->ClearPassword();
}

void TmainF::ShowNoFiles() {
    QMessageBox Box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("There are no files selected!"), QMessageBox::Ok, this);
    Box.setObjectName(QStringLiteral("NoFilesBox"));
    Box.setWindowFlags(DialogWindowFlags);
    Box.exec();
}

// The whole message is passed through ShownPath, since a file name may stand anywhere in it.
void TmainF::ShowFailure(const QString& Message) {
    ShowError(this, ShownPath(Message));
}

void TmainF::ShowNotice(const QString& Message) {
    QMessageBox Box(QMessageBox::Information, QStringLiteral("Information"), ShownPath(Message),
                    QMessageBox::Ok, this);
    Box.setObjectName(QStringLiteral("NoticeBox"));
    Box.setWindowFlags(DialogWindowFlags);
    Box.exec();
}

void TmainF::SetStatus(const QString& Text) {
    statusBar()->showMessage(ShownPath(Text)); // it may name a file
}

// The minimum stays 0, so a Maximum of 0 would turn the bar into a busy indicator. It has to be
// set before positions above the old maximum, which the bar would ignore.
void TmainF::SetOverallMaximum(int Maximum) {
    ProgAll->setMaximum(Maximum);
}

void TmainF::SetOverallPosition(int Position) {
    ProgAll->setValue(Position);
}

// Widgets may be touched only on the GUI thread, so the worker's reports have to be handed over to
// it before they arrive here.
void TmainF::SetFileProgress(int64_t Current, int64_t Maximal) {
    C2Progress(Current, Maximal);
}

void TmainF::ResetProgress() {
    ProgAll->setValue(0);
    // C2Progress leaves the range at the last file's size, so it is put back here. The overall bar
    // keeps its maximum until the next SetOverallMaximum.
    ProgFile->setRange(0, 100);
    ProgFile->setValue(0);
}

} // namespace quorvath
