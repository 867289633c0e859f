#include "select/file_list_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <climits>
#include <exception>

#include "crypto/files/journal_place.h"
#include "select/file_search.h"
#include "select/folder_picker.h"
#include "widgets/failure_message.h"
#include "widgets/file_list_box.h"
#include "widgets/path_text.h"
#include "widgets/window_parts.h"

namespace quorvath {

namespace {

QSpinBox* MakeSizeField(QWidget* Parent, const QString& Name, int X, int Y) {
    auto* Field = new QSpinBox(Parent);
    Field->setObjectName(Name);
    Field->setRange(INT_MIN, INT_MAX); // no bounds
    Field->setValue(0);
    Field->setGeometry(X, Y, 81, 22);
    return Field;
}

// Where an entry keeps its path (the text shows kept bytes as U+FFFD) and
// the device and inode of its file.
constexpr int PathRole = Qt::UserRole;
constexpr int DeviceRole = Qt::UserRole + 1;
constexpr int InodeRole = Qt::UserRole + 2;

QString PathOf(const QListWidgetItem* Item) {
    const QVariant Path = Item->data(PathRole);
    return Path.isValid() ? Path.toString() : Item->text();
}

QLineEdit* MakeEdit(QWidget* Parent, const QString& Name, const QString& Text, int X, int Y,
                    int Width) {
    auto* Edit = new QLineEdit(Text, Parent);
    Edit->setObjectName(Name);
    Edit->setGeometry(X, Y, Width, 21);
    return Edit;
}

} // namespace

TEncDecForm::TEncDecForm(QWidget* Parent) : QDialog(Parent) {
    MakeFixedDialog(this, QStringLiteral("EncDecForm"), QStringLiteral("Encrypt/Decrypt files"),
                    443, 201);

    auto* GroupBox2 =
        MakeGroupBox(this, QStringLiteral("GroupBox2"), QStringLiteral("Add file(s)"));
    GroupBox2->setGeometry(0, 0, 105, 161);
    auto* SingleB = MakeFlatButton(GroupBox2, QStringLiteral("SingleB"),
                                   QStringLiteral("Single file"), 8, 32, 81, 25);
    SingleB->setToolTip(QStringLiteral("Add single file"));
    auto* InDirB = MakeFlatButton(GroupBox2, QStringLiteral("InDirB"),
                                  QStringLiteral("All in folder"), 8, 72, 81, 25);
    SearchB = MakeFlatButton(GroupBox2, QStringLiteral("SearchB"), QStringLiteral("Search"), 8, 112,
                             81, 25);

    auto* GroupBox1 =
        MakeGroupBox(this, QStringLiteral("GroupBox1"), QStringLiteral("Files added"));
    GroupBox1->setGeometry(112, 0, 331, 161);
    // The list and the search panel both fill the group, one in front.
    const QRect Inside(2, 15, 331 - 4, 161 - 17);

    GroupBox3 = MakeGroupBox(GroupBox1, QStringLiteral("GroupBox3"), QStringLiteral("Search"));
    GroupBox3->setGeometry(Inside);
    GroupBox3->setAutoFillBackground(true); // it hides the list when in front
    MakeLabel(GroupBox3, QStringLiteral("Label4"), QStringLiteral("All or part of the filename"), 8,
              16);
    FMask = MakeEdit(GroupBox3, QStringLiteral("FMask"), QStringLiteral("*.*"), 8, 32, 161);
    MakeLabel(GroupBox3, QStringLiteral("Label5"), QStringLiteral("Look in..."), 184, 16);
    // The search starts in the user's home folder.
    Fldr = MakeEdit(GroupBox3, QStringLiteral("Fldr"), EnsureBackslash(QDir::homePath()), 184, 32,
                    121);
    MakeLabel(GroupBox3, QStringLiteral("Label3"), QStringLiteral("Containing text"), 8, 56);
    ConText = MakeEdit(GroupBox3, QStringLiteral("ConText"), QString(), 8, 72, 161);
    auto* SelFldr = MakeFlatButton(GroupBox3, QStringLiteral("SelFldr"),
                                   QStringLiteral("Select folder"), 184, 56, 81, 21);
    Subf = new QCheckBox(QStringLiteral("Include subfolders"), GroupBox3);
    Subf->setObjectName(QStringLiteral("Subf"));
    Subf->setChecked(true);
    Subf->move(184, 80);
    Subf->adjustSize();
    MakeLabel(GroupBox3, QStringLiteral("Label2"), QStringLiteral("Max. file size(KB)"), 8, 96);
    MaxSize = MakeSizeField(GroupBox3, QStringLiteral("MaxSize"), 8, 112);
    MakeLabel(GroupBox3, QStringLiteral("Label1"), QStringLiteral("Min. file size(KB)"), 96, 96);
    MinSize = MakeSizeField(GroupBox3, QStringLiteral("MinSize"), 96, 112);
    GoB = MakeFlatButton(GroupBox3, QStringLiteral("GoB"), QStringLiteral("Go"), 184, 112, 81, 21);
    // The way back to the list without searching (Escape does the same).
    auto* CloseB = MakeFlatButton(GroupBox3, QStringLiteral("CloseSearchB"),
                                  QStringLiteral("Close"), 270, 112, 51, 21);
    CloseB->setToolTip(QStringLiteral("Back to the list (Escape)"));
    // Behind the list: hidden, so that its fields take no focus.
    GroupBox3->hide();

    FileList = new TFileListBox(GroupBox1);
    FileList->setObjectName(QStringLiteral("FileList"));
    FileList->setGeometry(Inside);
    FileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileList->setUniformItemSizes(true);
    FileList->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(FileList);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* Removeselected1 = PopupMenu1->addAction(QStringLiteral("Remove selected"));
    Removeselected1->setObjectName(QStringLiteral("Removeselected1"));

    auto* DoEncB =
        MakeFlatButton(this, QStringLiteral("DoEncB"), QStringLiteral("Encrypt"), 80, 168, 81, 25);
    DoEncB->setToolTip(QStringLiteral("Encrypt selected files"));
    auto* DoDecB =
        MakeFlatButton(this, QStringLiteral("DoDecB"), QStringLiteral("Decrypt"), 176, 168, 81, 25);
    DoDecB->setToolTip(QStringLiteral("Decrypt selected files"));
    auto* DoneB =
        MakeFlatButton(this, QStringLiteral("DoneB"), QStringLiteral("Done"), 272, 168, 81, 25);

    OpenD = new QFileDialog(this);
    OpenD->setObjectName(QStringLiteral("OpenD"));
    OpenD->setFileMode(QFileDialog::ExistingFile);
    OpenD->setNameFilters(
        {QStringLiteral("Text document (*.txt)"), QStringLiteral("All files (*)")});

    Search = new FileSearch(this);
    Search->setObjectName(QStringLiteral("FindFile"));
    Search->SetFilename(QStringLiteral("*.*"));

    connect(SingleB, &QToolButton::clicked, this, &TEncDecForm::SingleBClick);
    connect(InDirB, &QToolButton::clicked, this, &TEncDecForm::InDirBClick);
    connect(SearchB, &QToolButton::clicked, this, &TEncDecForm::SearchBClick);
    connect(SelFldr, &QToolButton::clicked, this, &TEncDecForm::SelFldrClick);
    connect(GoB, &QToolButton::clicked, this, &TEncDecForm::GoBClick);
    connect(CloseB, &QToolButton::clicked, this, &TEncDecForm::ClosePanel);
    connect(DoEncB, &QToolButton::clicked, this, &TEncDecForm::DoEncBClick);
    connect(DoDecB, &QToolButton::clicked, this, &TEncDecForm::DoDecBClick);
    connect(DoneB, &QToolButton::clicked, this, &TEncDecForm::DoneBClick);
    connect(Removeselected1, &QAction::triggered, this, &TEncDecForm::Removeselected1Click);
    connect(FileList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { PopupMenu1->popup(FileList->viewport()->mapToGlobal(At)); });
    connect(FileList, &TFileListBox::PathsDropped, this, &TEncDecForm::AddPaths);
    connect(Search, &FileSearch::Found, this, &TEncDecForm::FindFileFound);
    connect(Search, &FileSearch::Complete, this, &TEncDecForm::FindFileComplete);
    const auto Changed = [this] {
        if (!Adding) ListedStale = true;
    };
    connect(FileList->model(), &QAbstractItemModel::rowsInserted, this, Changed);
    connect(FileList->model(), &QAbstractItemModel::rowsRemoved, this, Changed);
    connect(FileList->model(), &QAbstractItemModel::modelReset, this, Changed);
    connect(FileList->model(), &QAbstractItemModel::dataChanged, this, Changed);
}

TEncDecForm::~TEncDecForm() {
    Search->Stop();
    // The list is destroyed after this object's members: its emptying must
    // not reach them.
    disconnect(FileList->model(), nullptr, this, nullptr);
}

QStringList TEncDecForm::Entries() const {
    QStringList Paths;
    for (int i = 0; i < FileList->count(); ++i)
        Paths << PathOf(FileList->item(i));
    return Paths;
}

void TEncDecForm::ClearList() {
    FileList->clear();
}

void TEncDecForm::RemoveFirstEntries(int Count) {
    for (int i = std::min(Count, FileList->count()); i > 0; --i)
        delete FileList->takeItem(0);
}

void TEncDecForm::RemoveEntries(const QList<int>& Positions) {
    // From the back, so that the positions still name the entries meant.
    for (auto At = Positions.crbegin(); At != Positions.crend(); ++At)
        if (*At >= 0 && *At < FileList->count()) delete FileList->takeItem(*At);
}

QListWidgetItem* TEncDecForm::FindListed(const QString& Path, const TFileId& Id) {
    if (ListedStale) {
        Listed.clear();
        ListedPaths.clear();
        for (int i = 0; i < FileList->count(); ++i) {
            QListWidgetItem* Item = FileList->item(i);
            const QVariant Device = Item->data(DeviceRole);
            const std::optional<TFileId> ItemId =
                Device.isValid() ? std::optional<TFileId>(TFileId{
                                       static_cast<dev_t>(Device.toULongLong()),
                                       static_cast<ino_t>(Item->data(InodeRole).toULongLong())})
                                 : FileIdOf(PathOf(Item));
            if (ItemId && !Listed.contains(*ItemId)) Listed.insert(*ItemId, Item);
            if (!ListedPaths.contains(PathOf(Item))) ListedPaths.insert(PathOf(Item), Item);
        }
        ListedStale = false;
    }
    if (QListWidgetItem* Known = Listed.value(Id, nullptr)) return Known;
    // The path is listed, for a file that was replaced since (an editor
    // saves by renaming a new file over the old): the entry now means the
    // file that is there.
    QListWidgetItem* Known = ListedPaths.value(Path, nullptr);
    if (Known) {
        Known->setData(DeviceRole, static_cast<qulonglong>(Id.Device));
        Known->setData(InodeRole, static_cast<qulonglong>(Id.Inode));
        ListedStale = true;
    }
    return Known;
}

QListWidgetItem* TEncDecForm::AddFile(const QString& Path, std::optional<TFileId> Id) {
    // The same file listed twice would be coded twice: in place, the second
    // coding would undo or garble the first.
    if (!Id) Id = FileIdOf(Path);
    if (!Id) return nullptr; // gone since it was found
    if (QListWidgetItem* Known = FindListed(Path, *Id)) return Known;
    auto* Item = new QListWidgetItem(ShownPath(Path));
    Item->setToolTip(ShownPath(Path));
    Item->setData(PathRole, Path);
    Item->setData(DeviceRole, static_cast<qulonglong>(Id->Device));
    Item->setData(InodeRole, static_cast<qulonglong>(Id->Inode));
    Adding = true;
    FileList->addItem(Item);
    Adding = false;
    Listed.insert(*Id, Item);
    ListedPaths.insert(Path, Item);
    return Item;
}

void TEncDecForm::AddFolderFiles(const QString& Folder) {
    const QString P = EnsureBackslash(Folder);
    const std::optional<std::vector<TFolderEntry>> Entries = ListFolder(P);
    if (!Entries) return;
    // Hidden files count; folders, links to folders, pipes and sockets do
    // not, nor the journals and new files that coding keeps beside files.
    QStringList Names;
    for (const TFolderEntry& Entry : *Entries)
        if (S_ISREG(Entry.Status.st_mode) &&
            !journal_place::IsCodingFileName(PathString(Entry.Name)))
            Names << Entry.Name;
    Names.sort();
    for (const QString& Name : Names)
        AddFile(P + Name, std::nullopt);
}

void TEncDecForm::AddPaths(const QStringList& Paths) {
    const QString Base = WorkingFolder();
    for (const QString& Given : Paths) {
        const QString Path = AbsolutePath(Given, Base);
        struct stat Status {};
        if (!StatusOf(Path, Status)) continue;
        if (S_ISDIR(Status.st_mode))
            AddFolderFiles(Path);
        else if (S_ISREG(Status.st_mode))
            AddFile(Path, TFileId{Status.st_dev, Status.st_ino});
    }
}

void TEncDecForm::SingleBClick() {
    if (ExecFileDialog(OpenD) != QDialog::Accepted) return;
    const QStringList Chosen = OpenD->selectedFiles();
    if (Chosen.isEmpty()) return;
    // A file listed already is shown where it stands.
    if (QListWidgetItem* Entry = AddFile(Chosen.front(), std::nullopt))
        FileList->setCurrentItem(Entry);
}

void TEncDecForm::InDirBClick() {
    QString Folder;
    if (!PickFolder(Folder, this)) return;
    AddFolderFiles(Folder);
}

bool TEncDecForm::SearchPanelInFront() const {
    return !GroupBox3->isHidden();
}

void TEncDecForm::ShowPanel(bool Front) {
    // One of the two shows: the one behind is hidden, so Tab never lands in
    // fields the user cannot see.
    GroupBox3->setVisible(Front);
    FileList->setVisible(!Front);
}

void TEncDecForm::SearchBClick() {
    ShowPanel(true);
    SearchB->setEnabled(!Search->IsRunning());
    FMask->setFocus();
}

void TEncDecForm::ClosePanel() {
    // A running search goes on, its files joining the list; "Search" brings
    // the panel back to stop it.
    ShowPanel(false);
    SearchB->setEnabled(true);
    FileList->setFocus();
}

void TEncDecForm::SelFldrClick() {
    QString Folder;
    if (PickFolder(Folder, this)) Fldr->setText(EnsureBackslash(Folder));
}

void TEncDecForm::ShowList() {
    GroupBox3->setTitle(QStringLiteral("Search"));
    GoB->setText(QStringLiteral("Go"));
    ClosePanel();
}

void TEncDecForm::StopSearch() {
    // Returns once the files found before the stop, and its end, are in.
    Search->Stop();
}

void TEncDecForm::ShowFoundSoFar() {
    GroupBox3->setTitle(QStringLiteral("Search (%1 found so far)").arg(FoundSoFar));
}

void TEncDecForm::GoBClick() {
    if (Search->IsRunning()) {
        StopSearch();
        ShowList();
        return;
    }
    try {
        Search->SetFilename(FMask->text());
        Search->SetLocation(Fldr->text());
        // The fields are labelled in KB; the search compares bytes.
        Search->SetSizeMin(static_cast<qint64>(MinSize->value()) * 1024);
        Search->SetSizeMax(static_cast<qint64>(MaxSize->value()) * 1024);
        Search->SetSubfolders(Subf->isChecked());
        Search->SetContaining(ConText->text());
    } catch (const std::exception& Refusal) {
        ShowError(this, FailureMessage(Refusal));
        return;
    }
    SearchB->setEnabled(false);
    GoB->setText(QStringLiteral("Stop"));
    FoundSoFar = 0;
    ShowFoundSoFar();
    Search->Start();
}

void TEncDecForm::FindFileFound(const QString& Folder, const FoundFileInfo& Info) {
    AddFile(Folder.endsWith(QLatin1Char('/')) ? Folder + Info.Name : Folder + '/' + Info.Name,
            Info.Id);
    ++FoundSoFar;
    if (Search->IsRunning()) ShowFoundSoFar();
}

void TEncDecForm::FindFileComplete() {
    ShowList();
}

void TEncDecForm::Removeselected1Click() {
    for (int i = FileList->count() - 1; i >= 0; --i)
        if (FileList->item(i)->isSelected()) delete FileList->takeItem(i);
}

void TEncDecForm::DoEncBClick() {
    // The batch takes the list as it stands: a search must not add to it
    // while the files are coded.
    StopSearch();
    done(ModalEncrypt);
}

void TEncDecForm::DoDecBClick() {
    StopSearch();
    done(ModalDecrypt);
}

void TEncDecForm::DoneBClick() {
    // Stopped first: a search left running would fill the emptied list again.
    StopSearch();
    ClearList();
    done(ModalCancel);
}

void TEncDecForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier &&
        SearchPanelInFront()) {
        ClosePanel();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TEncDecForm::reject() {
    StopSearch();
    done(ModalCancel);
}

} // namespace quorvath
