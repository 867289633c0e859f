// TPassEnter, "Password entering / file saving": how many pass phrases a
// batch asks for and how it names its results. Made once, so its choices
// carry over from batch to batch.
#pragma once

#include <QDialog>
#include <QGroupBox>

class QButtonGroup;

namespace quorvath {

// A group box of radio buttons of which one is chosen, read by number.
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

class TPassEnter : public QDialog {
    Q_OBJECT
  public:
    explicit TPassEnter(QWidget* Parent = nullptr);

    // 0 "One for all files", 1 "Different for every file".
    TRadioGroup* RadioGroup1() const { return Passwords; }
    // 0 "Overwrite old files", 1 "Add _enc to filename", 2 "Prompt for every file".
    TRadioGroup* RadioGroup2() const { return Saving; }

    void reject() override; // the close box: ModalCancel

  private:
    TRadioGroup* Passwords;
    TRadioGroup* Saving;
};

} // namespace quorvath
