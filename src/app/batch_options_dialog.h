// TPassEnter, "Password entering / file saving": how many pass phrases a
// batch asks for and how it names its results. Made once, so its choices
// carry over from batch to batch.
#pragma once

#include <QDialog>

#include "widgets/radio_group.h"

namespace quorvath {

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
