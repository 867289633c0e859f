// TEncDecForm, "Encrypt/Decrypt files": the dialog in which the user builds
// the list of files of a batch (single files, whole folders, a background
// search) and chooses encryption (result 152) or decryption (153).
#pragma once

#include <QDialog>
#include <QSet>
#include <QStringList>
#include <optional>

#include "widgets/file_identity.h"

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLineEdit;
class QListWidgetItem;
class QMenu;
class QSpinBox;
class QToolButton;

namespace quorvath {

class FileSearch;
struct FoundFileInfo;
class TFileListBox;

class TEncDecForm : public QDialog {
    Q_OBJECT
  public:
    explicit TEncDecForm(QWidget* Parent = nullptr);
    ~TEncDecForm() override;

    // The list: one full path per entry, in the order shown. A file is
    // listed once, and so is a path: a file that is already in it (under any
    // of its names) is not added again, whichever way it comes, and a path
    // listed for a file since replaced stands for the new file.
    QStringList Entries() const;
    void ClearList();
    // The first Count entries leave the list.
    void RemoveFirstEntries(int Count);
    // The entries at these positions (in increasing order) leave the list.
    void RemoveEntries(const QList<int>& Positions);
    // Appends every file directly in Folder (no subfolders), hidden ones
    // included, by name.
    void AddFolderFiles(const QString& Folder);
    // Appends files and folders from outside the dialog (dropped on the list,
    // or handed to the program): a folder adds its files as AddFolderFiles.
    void AddPaths(const QStringList& Paths);

    // The handlers, public so that the program's parts and tests can reach
    // them as the buttons do.
    void SingleBClick();
    void InDirBClick();
    void SearchBClick();
    void SelFldrClick();
    void GoBClick();
    void FindFileFound(const QString& Folder, const FoundFileInfo& Info);
    void FindFileComplete();
    void Removeselected1Click();
    void DoEncBClick();
    void DoDecBClick();
    void DoneBClick();

    // Back to the list from the search panel, without stopping a search.
    void ClosePanel();

    // Whether the search panel is in front of the list.
    bool SearchPanelInFront() const;
    FileSearch& FindFile() { return *Search; }

    // The close box (and Escape) stops a search and closes with Cancel,
    // keeping the list.
    void reject() override;

  protected:
    // Escape with the search panel in front closes the panel only.
    void keyPressEvent(QKeyEvent* Event) override;

  private:
    void ShowPanel(bool Front);
    // Appends Path unless its file is listed already; the entry that holds
    // the file either way, null when the file is unknown to the system.
    QListWidgetItem* AddFile(const QString& Path, std::optional<TFileId> Id);
    // The entry of the file Id, or else of the path (which then takes Id).
    QListWidgetItem* FindListed(const QString& Path, const TFileId& Id);
    void ShowList();
    void StopSearch();
    void ShowFoundSoFar();

    TFileListBox* FileList;
    QGroupBox* GroupBox3;
    QLineEdit* FMask;
    QLineEdit* Fldr;
    QLineEdit* ConText;
    QCheckBox* Subf;
    QSpinBox* MaxSize;
    QSpinBox* MinSize;
    QToolButton* SearchB;
    QToolButton* GoB;
    QMenu* PopupMenu1;
    QFileDialog* OpenD;
    FileSearch* Search;
    int FoundSoFar = 0;
    // The files of the list, rebuilt from its entries after any change not
    // made by AddFile.
    QHash<TFileId, QListWidgetItem*> Listed;
    QHash<QString, QListWidgetItem*> ListedPaths;
    bool ListedStale = true;
    bool Adding = false;
};

} // namespace quorvath
