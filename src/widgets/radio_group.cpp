/*
 * Stacks radio buttons in a framed group box and gives each its position in Items as button group
 * id, so choices are read and set by id.
 */
#include "widgets/radio_group.h"

#include <QButtonGroup>
#include <QRadioButton>

#include "widgets/window_parts.h"

namespace quorvath {

TRadioGroup::TRadioGroup(const QString& Name, const QString& Caption, const QStringList& Items,
                         QWidget* Parent)
    : QGroupBox(Caption, Parent), Buttons(new QButtonGroup(this)) {
    setObjectName(Name);
    UseFramedCaption(this);
    for (int i = 0; i < Items.size(); ++i) {
        auto* Item = new QRadioButton(Items[i], this);
        Item->setObjectName(Name + QStringLiteral("Item") + QString::number(i));
        Item->move(8, 18 + 20 * i);
        Item->adjustSize();
        Buttons->addButton(Item, i);
    }
}

int TRadioGroup::ItemIndex() const {
    // Gives -1 while no button is checked.
    return Buttons->checkedId();
}

void TRadioGroup::SetItemIndex(int Index) {
    // An index without a button, such as -1, leaves the choice unchanged.
    if (QAbstractButton* Item = Buttons->button(Index)) Item->setChecked(true);
}

} // namespace quorvath
