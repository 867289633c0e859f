/*
 * Runs a modal folder chooser and writes the caller's string only after an accepted, non-empty
 * choice; a separate helper ends a path in '/'.
 */
#include "select/folder_picker.h"

#include <QFileDialog>

#include "widgets/window_parts.h"

namespace quorvath {

bool PickFolder(QString& Folder, QWidget* Parent) {
    QFileDialog Picker(Parent, QStringLiteral("Select folder"));
    Picker.setObjectName(QStringLiteral("FolderPicker"));
    Picker.setFileMode(QFileDialog::Directory);
    Picker.setOption(QFileDialog::ShowDirsOnly);
    if (ExecFileDialog(&Picker, Folder) != QDialog::Accepted) return false;
    const QStringList Chosen = Picker.selectedFiles();
    if (Chosen.isEmpty() || Chosen.front().isEmpty()) return false;
    Folder = Chosen.front();
    return true;
}

QString EnsureBackslash(const QString& Path) {
    // An empty path stays empty, since adding '/' would turn it into the root.
    if (Path.isEmpty() || Path.endsWith(QLatin1Char('/'))) return Path;
    return Path + QLatin1Char('/');
}

} // namespace quorvath
