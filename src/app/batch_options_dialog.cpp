/*
 * Builds a fixed-size dialog with two radio groups and an OK button, which ends it with ModalOk
 * or, when dismissed, ModalCancel; the caller reads the choices from the groups.
 */
#include "app/batch_options_dialog.h"

#include <QPushButton>

#include "widgets/window_parts.h"

namespace quorvath {

TPassEnter::TPassEnter(QWidget* Parent) : QDialog(Parent) {
    MakeFixedDialog(this, QStringLiteral("PassEnter"),
                    QStringLiteral("Password entering / file saving"), 249, 201);
    Passwords = new TRadioGroup(
        QStringLiteral("RadioGroup1"), QStringLiteral("The password will be:"),
        {QStringLiteral("One for all files"), QStringLiteral("Different for every file")}, this);
    Passwords->setGeometry(8, 8, 233, 65);
    // The starting choices are set only here, in the constructor, so showing the dialog again does
    // not reset them.
    Passwords->SetItemIndex(0);
    Saving = new TRadioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Save files:"),
                             {QStringLiteral("Overwrite old files"),
                              QStringLiteral("Add _enc to filename"),
                              QStringLiteral("Prompt for every file")},
                             this);
    Saving->setGeometry(8, 80, 233, 81);
    Saving->SetItemIndex(1);
    // A push button, so that it can be the default one: Return presses it.
    auto* OKB = new QPushButton(QStringLiteral("OK"), this);
    OKB->setObjectName(QStringLiteral("OKB"));
    OKB->setGeometry(87, 168, 75, 25);
    OKB->setDefault(true);
    connect(OKB, &QPushButton::clicked, this, [this] { done(ModalOk); });
}

// Escape arrives here too. Without the override the dialog would end with Qt's own rejected code
// instead of ModalCancel.
void TPassEnter::reject() {
    done(ModalCancel);
}

} // namespace quorvath
