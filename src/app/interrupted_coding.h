// At start-up: the files whose coding in place was interrupted (a crash, a
// kill, a full disk). Each is named with how far its coding got, and the
// user finishes it (the pass phrase in the key dialog) or leaves it for
// later.
#pragma once

class QWidget;

namespace quorvath {

class TPasswordDlg;

// Asks about every interrupted file, one after the other; returns once each
// is finished or left.
void OfferToFinishInterruptedCoding(QWidget* Parent, TPasswordDlg& KeyDialog);

} // namespace quorvath
