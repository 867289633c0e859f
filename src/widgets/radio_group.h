// TRadioGroup: a group box of radio buttons of which one is chosen, read and
// set by number. Its items are named after the group ("<Name>Item0", ...).
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace quorvath {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    TRadioGroup(const QString& Name, const QString& Caption, const QStringList& Items,
                QWidget* Parent);
    int ItemIndex() const;
    void SetItemIndex(int Index);

  private:
    QButtonGroup* Buttons;
};

} // namespace quorvath
