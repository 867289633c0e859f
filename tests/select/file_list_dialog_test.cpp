// The file list dialog driven as a person would: adding single files and
// whole folders, dropping, removing, the search panel, and the ways out. A
// file is listed once, however it comes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "select/file_list_dialog.h"
#include "select/file_search.h"
#include "select/folder_picker.h"
#include "support/test_support.h"
#include "ui_test_support.h"
#include "widgets/path_text.h"
#include "widgets/window_parts.h"

namespace quorvath {
namespace {

using namespace test;

class FileListDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(Dir.File("sub"));
        for (const char* Name : {"one.txt", "two.dat", ".hidden", "sub/inner.txt"})
            WriteFile(Dir.File(Name), Name);
    }

    QListWidget* List() { return Part<QListWidget>(&Form, "FileList"); }
    QToolButton* Button(const char* Name) { return Part<QToolButton>(&Form, Name); }
    QStringList Entries() { return Form.Entries(); }

    // Opens the dialog; the script runs inside; returns the modal result.
    int Open(ModalScript& S) {
        S.Start();
        return Form.exec();
    }

    // With the dialog open, presses Go, takes the message box that answers
    // (its text into Message) and closes the dialog.
    void GoAndTakeMessage(QString& Message) {
        ModalScript S;
        S.Then(&Form,
               [&](QWidget*) {
                   QTimer::singleShot(0, &Form, &TEncDecForm::GoBClick);
                   return true;
               })
            .Then(OfType<QMessageBox>(), AcceptMessage(&Message))
            .Then(&Form, Reject());
        Open(S);
        ASSERT_TRUE(S.Finished()) << S.Failure();
    }

    TempDir Dir;
    TEncDecForm Form;
};

TEST_F(FileListDialogTest, FixedSizeCaptionsAndStartingState) {
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Encrypt/Decrypt files"));
    EXPECT_EQ(Form.size(), QSize(443, 201));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    const struct {
        const char* Name;
        const char* Caption;
        QRect Place;
        const char* Hint;
    } Buttons[] = {
        {"SingleB", "Single file", {8, 32, 81, 25}, "Add single file"},
        {"InDirB", "All in folder", {8, 72, 81, 25}, ""},
        {"SearchB", "Search", {8, 112, 81, 25}, ""},
        {"SelFldr", "Select folder", {184, 56, 81, 21}, ""},
        {"GoB", "Go", {184, 112, 81, 21}, ""},
        {"DoEncB", "Encrypt", {80, 168, 81, 25}, "Encrypt selected files"},
        {"DoDecB", "Decrypt", {176, 168, 81, 25}, "Decrypt selected files"},
        {"DoneB", "Done", {272, 168, 81, 25}, ""},
    };
    for (const auto& B : Buttons) {
        QToolButton* Found = Button(B.Name);
        ASSERT_NE(Found, nullptr) << B.Name;
        EXPECT_EQ(Found->text(), QString::fromLatin1(B.Caption));
        EXPECT_EQ(Found->geometry(), B.Place) << B.Name;
        EXPECT_EQ(Found->toolTip(), QString::fromLatin1(B.Hint)) << B.Name;
    }
    EXPECT_EQ(Part<QLineEdit>(&Form, "FMask")->text(), QStringLiteral("*.*"));
    EXPECT_EQ(Part<QLineEdit>(&Form, "Fldr")->text(), QDir::homePath() + '/');
    EXPECT_TRUE(Part<QLineEdit>(&Form, "ConText")->text().isEmpty());
    EXPECT_TRUE(Part<QCheckBox>(&Form, "Subf")->isChecked());
    for (const char* Name : {"MaxSize", "MinSize"}) {
        auto* Field = Part<QSpinBox>(&Form, Name);
        EXPECT_EQ(Field->value(), 0);
        EXPECT_EQ(Field->minimum(), INT_MIN);
        EXPECT_EQ(Field->maximum(), INT_MAX);
    }
    EXPECT_EQ(List()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(Form.SearchPanelInFront());
}

// The same file, under any of its names and by any way of adding, is
// listed once: "Single file" twice, "All in folder" over a folder holding it
// and a link to another listed file, a drop, and a search.
TEST_F(FileListDialogTest, AFileIsListedOnceHoweverItComes) {
    std::filesystem::create_directories(Dir.File("links"));
    std::filesystem::create_symlink(Dir.File("one.txt"), Dir.File("links/alias"));
    std::filesystem::create_hard_link(Dir.File("two.dat"), Dir.File("links/hard"));
    WriteFile(Dir.File("links/own.txt"), "own");
    auto* OpenD = Part<QFileDialog>(&Form, "OpenD");
    ModalScript S;
    for (int i = 0; i < 2; ++i)
        S.Then(&Form, Click(QStringLiteral("SingleB")))
            .Then(OpenD, ChooseFile(Q(Dir.File("one.txt"))));
    S.Then(&Form, Click(QStringLiteral("InDirB")))
        .Then(QStringLiteral("FolderPicker"), ChooseFile(Q(Dir.File("links"))))
        .Then(&Form, Click(QStringLiteral("DoEncB")));
    EXPECT_EQ(Open(S), ModalEncrypt);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    const QStringList Expected{Q(Dir.File("one.txt")), Q(Dir.File("links/hard")),
                               Q(Dir.File("links/own.txt"))};
    EXPECT_EQ(Entries(), Expected);

    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Q(Dir.File("two.dat"))),
                  QUrl::fromLocalFile(Q(Dir.File("./one.txt")))});
    Form.show();
    QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &Drop);
    Form.hide();
    EXPECT_EQ(Entries(), Expected);

    Part<QLineEdit>(&Form, "FMask")->setText("*.txt");
    Part<QLineEdit>(&Form, "Fldr")->setText(Q(Dir.Path()));
    Form.GoBClick();
    ASSERT_TRUE(WaitUntil([&] { return !Form.FindFile().IsRunning(); }));
    EXPECT_EQ(Entries(), Expected + QStringList{Q(Dir.File("sub/inner.txt"))});
}

// Long paths are cut in the middle, so the file name stays in sight; the
// whole path is the entry's tooltip.
TEST_F(FileListDialogTest, EntriesKeepTheirFileNameInSight) {
    EXPECT_EQ(List()->textElideMode(), Qt::ElideMiddle);
    Form.AddFolderFiles(Q(Dir.Path()));
    ASSERT_GT(List()->count(), 0);
    for (int i = 0; i < List()->count(); ++i)
        EXPECT_EQ(List()->item(i)->toolTip(), List()->item(i)->text());
}

// A file dialog opens in the folder used last by the program's file
// dialogs.
TEST_F(FileListDialogTest, TheOpenDialogStartsWhereTheLastOneEnded) {
    auto* OpenD = Part<QFileDialog>(&Form, "OpenD");
    QString Started;
    ModalScript S;
    S.Then(&Form, Click(QStringLiteral("SingleB")))
        .Then(OpenD, ChooseFile(Q(Dir.File("sub/inner.txt"))))
        .Then(&Form, Click(QStringLiteral("SingleB")))
        .Then(OpenD,
              [&](QWidget* D) {
                  Started = OpenD->directory().absolutePath();
                  return Reject()(D);
              })
        .Then(&Form, Reject());
    Open(S);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Started, Q(Dir.File("sub")));
}

TEST_F(FileListDialogTest, AllInFolderAddsTheFilesDirectlyInIt) {
    ModalScript S;
    S.Then(&Form, Click(QStringLiteral("InDirB")))
        .Then(QStringLiteral("FolderPicker"), ChooseFile(Q(Dir.Path())))
        .Then(&Form, Click(QStringLiteral("DoDecB")));
    EXPECT_EQ(Open(S), ModalDecrypt);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Entries(), (QStringList{Q(Dir.File(".hidden")), Q(Dir.File("one.txt")),
                                      Q(Dir.File("two.dat"))}));
}

TEST_F(FileListDialogTest, CancelledPickersAddNothing) {
    ModalScript S;
    S.Then(&Form, Click(QStringLiteral("InDirB")))
        .Then(QStringLiteral("FolderPicker"), Reject())
        .Then(&Form, Click(QStringLiteral("SingleB")))
        .Then(Part<QFileDialog>(&Form, "OpenD"), Reject())
        .Then(&Form, Click(QStringLiteral("SelFldr")))
        .Then(QStringLiteral("FolderPicker"), Reject())
        .Then(&Form, Click(QStringLiteral("DoneB")));
    EXPECT_EQ(Open(S), ModalCancel);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(Part<QLineEdit>(&Form, "Fldr")->text(), QDir::homePath() + '/');
}

TEST_F(FileListDialogTest, SelectFolderSetsTheSearchFolderWithATrailingSeparator) {
    ModalScript S;
    S.Then(&Form, Click(QStringLiteral("SelFldr")))
        .Then(QStringLiteral("FolderPicker"), ChooseFile(Q(Dir.File("sub"))))
        .Then(&Form, Reject());
    Open(S);
    ASSERT_TRUE(S.Finished()) << S.Failure();
    EXPECT_EQ(Part<QLineEdit>(&Form, "Fldr")->text(), Q(Dir.File("sub/")));
}

TEST_F(FileListDialogTest, RemoveSelectedKeepsTheOthersInOrder) {
    for (const char* Entry : {"e1", "e2", "e3", "e4", "e5"})
        List()->addItem(Entry);
    List()->item(1)->setSelected(true);
    List()->item(0)->setSelected(true);
    List()->item(2)->setSelected(true);
    Part<QAction>(&Form, "Removeselected1")->trigger();
    EXPECT_EQ(Entries(), (QStringList{"e4", "e5"}));
    Form.Removeselected1Click(); // nothing selected: nothing happens
    EXPECT_EQ(Entries(), (QStringList{"e4", "e5"}));
}

TEST_F(FileListDialogTest, DoneEmptiesTheListTheCloseBoxKeepsIt) {
    List()->addItem("kept");
    ModalScript Close;
    Close.Then(&Form, Reject());
    EXPECT_EQ(Open(Close), ModalCancel);
    EXPECT_EQ(Entries(), QStringList{"kept"});

    ModalScript Done;
    Done.Then(&Form, Click(QStringLiteral("DoneB")));
    EXPECT_EQ(Open(Done), ModalCancel);
    EXPECT_TRUE(Entries().isEmpty());
}

TEST_F(FileListDialogTest, DroppedFilesAndFoldersAreAppended) {
    QMimeData Data;
    Data.setUrls(
        {QUrl::fromLocalFile(Q(Dir.File("two.dat"))), QUrl::fromLocalFile(Q(Dir.File("sub")))});
    Form.show();
    // As the window system delivers a drop: at the list's viewport, entered first.
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &Drop);
    Form.hide();
    EXPECT_EQ(Entries(), (QStringList{Q(Dir.File("two.dat")), Q(Dir.File("sub/inner.txt"))}));
}

// A name that is not UTF-8 (Latin-1 "café", byte E9) is listed however it
// comes, shown with a replacement character and kept as its bytes, so that
// the entry still reaches the file: "All in folder", a drop, the search.
TEST_F(FileListDialogTest, NamesInAnyEncodingAreListedAndKeepTheirBytes) {
    const std::string Folder = Dir.File("latin");
    std::filesystem::create_directories(Folder);
    const std::string Latin = Folder + "/caf\xE9.txt", Plain = Folder + "/plain.txt";
    WriteFile(Latin, "latin");
    WriteFile(Plain, "plain");
    const QString LatinText = PathText(Latin);
    const auto BytesOfEntries = [&] {
        std::vector<std::string> Bytes;
        for (const QString& Entry : Entries())
            Bytes.push_back(PathString(Entry));
        return Bytes;
    };
    const std::vector<std::string> Both{Latin, Plain};

    Form.AddFolderFiles(PathText(Folder));
    EXPECT_EQ(BytesOfEntries(), Both);
    ASSERT_EQ(List()->count(), 2);
    EXPECT_EQ(List()->item(0)->text(), Q(Folder) + QStringLiteral("/caf\uFFFD.txt"));

    Form.ClearList();
    QMimeData Data;
    // As a file manager sends it: the name's bytes percent-encoded.
    Data.setUrls({QUrl(QStringLiteral("file://") + Q(Folder) + QStringLiteral("/caf%E9.txt"))});
    Form.show();
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &Enter);
    QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &Drop);
    Form.hide();
    EXPECT_EQ(BytesOfEntries(), std::vector<std::string>{Latin});

    Form.ClearList();
    Part<QLineEdit>(&Form, "FMask")->setText("*.txt");
    Part<QLineEdit>(&Form, "Fldr")->setText(Q(Folder));
    Form.GoBClick();
    ASSERT_TRUE(WaitUntil([&] { return Button("GoB")->text() == QStringLiteral("Go"); }));
    EXPECT_EQ(BytesOfEntries(), Both);
}

// The list only refers to files: a drop that the source offers as a move
// (or a link) is taken as a copy, so the source never removes the file.
TEST_F(FileListDialogTest, ADropIsACopyWhateverTheSourceProposes) {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Q(Dir.File("two.dat")))});
    Form.show();
    for (const Qt::DropActions Offered :
         {Qt::DropActions(Qt::MoveAction | Qt::CopyAction | Qt::LinkAction),
          Qt::DropActions(Qt::CopyAction | Qt::MoveAction)}) {
        QDragEnterEvent Enter(QPoint(10, 10), Offered, &Data, Qt::LeftButton, Qt::NoModifier);
        Enter.setDropAction(Qt::MoveAction); // what the source proposes
        QApplication::sendEvent(List()->viewport(), &Enter);
        EXPECT_TRUE(Enter.isAccepted());
        EXPECT_EQ(Enter.dropAction(), Qt::CopyAction);
        QDropEvent Drop(QPointF(10, 10), Offered, &Data, Qt::LeftButton, Qt::NoModifier);
        Drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(List()->viewport(), &Drop);
        EXPECT_TRUE(Drop.isAccepted());
        EXPECT_EQ(Drop.dropAction(), Qt::CopyAction);
    }
    // A source that can only move is refused: nothing is taken from it.
    QDragEnterEvent MoveOnly(QPoint(10, 10), Qt::MoveAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &MoveOnly);
    EXPECT_FALSE(MoveOnly.isAccepted());
    Form.hide();
    EXPECT_EQ(Entries(), QStringList{Q(Dir.File("two.dat"))});
    EXPECT_TRUE(std::filesystem::exists(Dir.File("two.dat")));
}

// An editor saves by writing a new file and renaming it over the old one:
// the path listed before then names another file, and adding the path again
// keeps one entry, which now stands for the new file.
TEST_F(FileListDialogTest, APathIsListedOnceAfterItsFileWasReplaced) {
    const std::string Path = Dir.File("one.txt");
    Form.AddPaths({Q(Path)});
    WriteFile(Dir.File("one.txt.new"), "saved again");
    std::filesystem::rename(Dir.File("one.txt.new"), Path);
    Form.AddPaths({Q(Path)});
    Form.AddPaths({Q(Dir.File("sub/../one.txt"))});
    EXPECT_EQ(Entries(), QStringList{Q(Path)});
    // Listed as the new file: another name of it is not added either.
    std::filesystem::create_hard_link(Path, Dir.File("alias"));
    Form.AddPaths({Q(Dir.File("alias"))});
    EXPECT_EQ(Entries(), QStringList{Q(Path)});
}

// What Tab can reach: the widgets of the dialog that take focus by Tab
// and can be seen, in the order of the focus chain.
QList<QWidget*> TabStops(QWidget* Dialog) {
    QList<QWidget*> Stops;
    for (QWidget* W = Dialog->nextInFocusChain(); W != Dialog; W = W->nextInFocusChain())
        if (W->isVisible() && W->isEnabled() && (W->focusPolicy() & Qt::TabFocus)) Stops << W;
    return Stops;
}

// Fields behind the list take no focus; the search panel can be put away
// without a search, by Escape or its Close button, and the list shows again
// with what was added meanwhile. Escape with the list in front still closes
// the dialog.
TEST_F(FileListDialogTest, TheSearchPanelTakesFocusOnlyInFrontAndCanBeClosed) {
    auto* Panel = Part<QGroupBox>(&Form, "GroupBox3");
    const auto InPanel = [&](QWidget* W) { return Panel->isAncestorOf(W); };
    Form.show();
    QList<QWidget*> Stops = TabStops(&Form);
    EXPECT_TRUE(Stops.contains(List()));
    EXPECT_TRUE(std::none_of(Stops.begin(), Stops.end(), InPanel));

    const auto Escape = [&] {
        QKeyEvent Key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&Form, &Key);
    };
    for (const bool ByEscape : {true, false}) {
        SCOPED_TRACE(ByEscape ? "Escape" : "Close");
        Form.SearchBClick();
        ASSERT_TRUE(Form.SearchPanelInFront());
        Stops = TabStops(&Form);
        EXPECT_TRUE(Stops.contains(Part<QLineEdit>(&Form, "FMask")));
        EXPECT_FALSE(Stops.contains(List()));
        Form.AddPaths({Q(Dir.File(ByEscape ? "one.txt" : "two.dat"))});
        if (ByEscape)
            Escape();
        else
            Button("CloseSearchB")->click();
        EXPECT_FALSE(Form.SearchPanelInFront());
        EXPECT_TRUE(List()->isVisible());
        EXPECT_TRUE(Form.isVisible());
        EXPECT_TRUE(Button("SearchB")->isEnabled());
        EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Go"));
    }
    EXPECT_EQ(Entries(), (QStringList{Q(Dir.File("one.txt")), Q(Dir.File("two.dat"))}));
    Escape();
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Entries().size(), 2); // closed with Cancel, the list kept
}

TEST_F(FileListDialogTest, SearchFillsTheListAndBringsItBack) {
    Part<QLineEdit>(&Form, "FMask")->setText("*.txt");
    Part<QLineEdit>(&Form, "Fldr")->setText(Q(Dir.Path() + "/"));
    Form.SearchBClick();
    EXPECT_TRUE(Form.SearchPanelInFront());
    Form.GoBClick();
    EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Stop"));
    EXPECT_FALSE(Button("SearchB")->isEnabled());
    ASSERT_TRUE(WaitUntil([&] { return Button("GoB")->text() == QStringLiteral("Go"); }));
    EXPECT_TRUE(Button("SearchB")->isEnabled());
    EXPECT_FALSE(Form.SearchPanelInFront());
    EXPECT_EQ(Entries(), (QStringList{Q(Dir.File("one.txt")), Q(Dir.File("sub/inner.txt"))}));
}

TEST_F(FileListDialogTest, SizeFieldsAreInKilobytes) {
    WriteFile(Dir.File("k1.bin"), std::string(1024, 'k'));
    WriteFile(Dir.File("k2.bin"), std::string(1025, 'k'));
    Part<QLineEdit>(&Form, "FMask")->setText("k*");
    Part<QLineEdit>(&Form, "Fldr")->setText(Q(Dir.Path()));
    Part<QSpinBox>(&Form, "MaxSize")->setValue(1);
    Form.GoBClick();
    ASSERT_TRUE(WaitUntil([&] { return Button("GoB")->text() == QStringLiteral("Go"); }));
    EXPECT_EQ(Entries(), QStringList{Q(Dir.File("k1.bin"))});
}

TEST_F(FileListDialogTest, ARefusedPatternShowsTheMessageAndStartsNothing) {
    Part<QLineEdit>(&Form, "FMask")->setText("sub/*.txt");
    Form.SearchBClick();
    QString Message;
    ASSERT_NO_FATAL_FAILURE(GoAndTakeMessage(Message));
    EXPECT_TRUE(Message.contains(QStringLiteral("sub/*.txt")));
    EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Go"));
    EXPECT_TRUE(Button("SearchB")->isEnabled());
    EXPECT_TRUE(Form.SearchPanelInFront());
    EXPECT_FALSE(Form.FindFile().IsRunning());
}

// "Stop", and "Encrypt" while searching, both end the search and keep what
// it found so far, with the list in front again.
TEST_F(FileListDialogTest, StoppingASearchKeepsWhatItFound) {
    const std::string Big = Dir.File("sub/huge.bin");
    { std::ofstream(Big).close(); }
    std::filesystem::resize_file(Big, int64_t(8) << 30); // sparse
    for (bool ByEncrypt : {false, true}) {
        SCOPED_TRACE(ByEncrypt ? "Encrypt" : "Stop");
        Form.ClearList();
        Part<QLineEdit>(&Form, "Fldr")->setText(Q(Dir.Path()));
        Part<QLineEdit>(&Form, "ConText")->setText("not in any file");
        Form.SearchBClick();
        Form.GoBClick();
        Pump(100);
        ASSERT_TRUE(Form.FindFile().IsRunning());
        if (ByEncrypt) {
            ModalScript S;
            S.Then(&Form, Click(QStringLiteral("DoEncB")));
            EXPECT_EQ(Open(S), ModalEncrypt);
        } else {
            Form.GoBClick();
        }
        EXPECT_FALSE(Form.FindFile().IsRunning());
        EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Go"));
        EXPECT_TRUE(Button("SearchB")->isEnabled());
        EXPECT_FALSE(Form.SearchPanelInFront());
        const QStringList Kept = Entries();
        Pump(50);
        EXPECT_EQ(Entries(), Kept); // nothing arrives afterwards
    }
}

// "Done" and the close box stop a running search before they close: its
// results never refill the list afterwards. While it ran, the panel showed
// how many files it had found.
TEST_F(FileListDialogTest, DoneAndTheCloseBoxStopARunningSearch) {
    const std::string Big = Dir.File("sub/huge.bin");
    { std::ofstream(Big).close(); }
    std::filesystem::resize_file(Big, int64_t(1) << 40); // sparse: too long to scan meanwhile
    WriteFile(Dir.File("hit.txt"), "a NEEDLE in it");
    auto* Panel = Part<QGroupBox>(&Form, "GroupBox3");
    for (const bool ByDone : {true, false}) {
        SCOPED_TRACE(ByDone ? "Done" : "close box");
        Form.ClearList();
        Part<QLineEdit>(&Form, "Fldr")->setText(Q(Dir.Path()));
        Part<QLineEdit>(&Form, "ConText")->setText("needle");
        Form.SearchBClick();
        Form.GoBClick();
        // The top folder's files come first; then the huge one holds it up.
        ASSERT_TRUE(WaitUntil([&] { return Entries().size() == 1; }));
        EXPECT_EQ(Panel->title(), QStringLiteral("Search (1 found so far)"));
        ASSERT_TRUE(Form.FindFile().IsRunning());
        ModalScript S;
        S.Then(&Form, ByDone ? Click(QStringLiteral("DoneB")) : Reject());
        EXPECT_EQ(Open(S), ModalCancel);
        EXPECT_FALSE(Form.FindFile().IsRunning());
        const QStringList Kept = Entries();
        EXPECT_EQ(Kept, ByDone ? QStringList{} : QStringList{Q(Dir.File("hit.txt"))});
        Pump(100);
        EXPECT_EQ(Entries(), Kept); // nothing arrives afterwards
        EXPECT_EQ(Panel->title(), QStringLiteral("Search"));
        EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Go"));
    }
}

// A search whose thread has just ended but whose end has not yet been
// delivered is still running for the dialog: "Stop" then stops it (taking
// in what it found) and never starts another.
TEST_F(FileListDialogTest, StopRightAsASearchEndsStartsNoOther) {
    Part<QLineEdit>(&Form, "FMask")->setText("*.txt");
    Part<QLineEdit>(&Form, "Fldr")->setText(Q(Dir.Path()));
    Form.SearchBClick();
    Form.GoBClick();
    // The thread ends; its results wait in the queue, since no events are
    // handled meanwhile.
    auto* Thread = Form.FindFile().findChild<QThread*>();
    ASSERT_NE(Thread, nullptr);
    ASSERT_TRUE(Thread->wait());
    ASSERT_EQ(Button("GoB")->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(Form.FindFile().IsRunning());
    Form.GoBClick();
    EXPECT_FALSE(Form.FindFile().IsRunning());
    EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Go"));
    EXPECT_EQ(Entries(), (QStringList{Q(Dir.File("one.txt")), Q(Dir.File("sub/inner.txt"))}));
    Pump(100);
    EXPECT_FALSE(Form.FindFile().IsRunning());
    EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Go"));
}

// A folder to search that is not there (or is no folder) is named in a
// message; nothing starts.
TEST_F(FileListDialogTest, AFolderThatCannotBeSearchedIsNamed) {
    const struct {
        std::string Folder;
        const char* Reason;
    } Cases[] = {{Dir.File("missing"), "No such file or directory"},
                 {Dir.File("one.txt"), "Not a directory"}};
    for (const auto& C : Cases) {
        Part<QLineEdit>(&Form, "Fldr")->setText(Q(C.Folder));
        QString Message;
        ASSERT_NO_FATAL_FAILURE(GoAndTakeMessage(Message));
        EXPECT_EQ(Message, QStringLiteral("Cannot open folder ") + Q(C.Folder) +
                               QStringLiteral(": ") + QString::fromLatin1(C.Reason));
        EXPECT_FALSE(Form.FindFile().IsRunning());
        EXPECT_EQ(Button("GoB")->text(), QStringLiteral("Go"));
    }
}

TEST(FolderPickerTest, EnsureBackslashAppendsTheSeparatorOnce) {
    const struct {
        const char* Path;
        const char* Expected;
    } Cases[] = {{"", ""}, {"/", "/"}, {"/home/u", "/home/u/"}, {"/home/u/", "/home/u/"}};
    for (const auto& C : Cases)
        EXPECT_EQ(EnsureBackslash(QString::fromLatin1(C.Path)), QString::fromLatin1(C.Expected));
}

TEST(FolderPickerTest, CancellingLeavesTheTextUnchangedChoosingSetsIt) {
    TempDir Dir;
    QString Folder = QStringLiteral("unchanged");
    ModalScript Cancel;
    Cancel.Then(QStringLiteral("FolderPicker"), [](QWidget* W) {
        EXPECT_EQ(W->windowTitle(), QStringLiteral("Select folder"));
        EXPECT_EQ(static_cast<QFileDialog*>(W)->fileMode(), QFileDialog::Directory);
        return Reject()(W);
    });
    Cancel.Start();
    EXPECT_FALSE(PickFolder(Folder));
    ASSERT_TRUE(Cancel.Finished()) << Cancel.Failure();
    EXPECT_EQ(Folder, QStringLiteral("unchanged"));

    ModalScript Choose;
    Choose.Then(QStringLiteral("FolderPicker"), ChooseFile(Q(Dir.Path())));
    Choose.Start();
    EXPECT_TRUE(PickFolder(Folder));
    ASSERT_TRUE(Choose.Finished()) << Choose.Failure();
    EXPECT_EQ(Folder, Q(Dir.Path()));
}

} // namespace
} // namespace quorvath
