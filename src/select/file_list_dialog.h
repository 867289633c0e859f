// TEncDecForm, "Encrypt/Decrypt files": the dialog in which the user builds
// the list of files of a batch (single files, whole folders, a background
// search) and chooses encryption (result 152) or decryption (153).
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QFileDialog;
class QGroupBox;
class QLineEdit;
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

    // The list: one full path per entry, in the order shown.
    QStringList Entries() const;
    void ClearList();
    // Appends every file directly in Folder (no subfolders), hidden ones
    // included, by name.
    void AddFolderFiles(const QString& Folder);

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

    // Whether the search panel is in front of the list.
    bool SearchPanelInFront() const { return PanelInFront; }
    FileSearch& FindFile() { return *Search; }

    // The close box (and Escape) closes with Cancel and keeps the list.
    void reject() override;

  private:
    void AddPaths(const QStringList& Paths);
    void ShowList();
    void StopSearch();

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
    bool PanelInFront = false;
};

} // namespace quorvath
