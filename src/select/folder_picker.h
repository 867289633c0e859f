// Choosing a folder: the platform's folder chooser, offering folders only.
#pragma once

#include <QString>

class QWidget;

namespace quorvath {

// Shows the chooser titled "Select folder" over Parent, starting at Folder
// (empty: the folder the program's file dialogs used last, or the home
// folder). True, with Folder set to the chosen path, when the user
// chose a folder; false, Folder unchanged, when the user cancelled.
bool PickFolder(QString& Folder, QWidget* Parent = nullptr);

// Path with the separator appended unless it is empty or already ends in
// one. The name is kept from the program's first platform, where the
// separator was a backslash; here it is '/'.
QString EnsureBackslash(const QString& Path);

} // namespace quorvath
