#include "widgets/password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "crypto/protection/text_encoding.h"
#include "widgets/window_parts.h"

namespace quorvath {

namespace {

QLineEdit* MakeSecretEdit(QWidget* Parent, const QString& Name, int Y) {
    auto* Edit = new QLineEdit(Parent);
    Edit->setObjectName(Name);
    Edit->setEchoMode(QLineEdit::Password);
    Edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // '*'
    Edit->setGeometry(8, Y, 217, 21);
    return Edit;
}

constexpr int Width = 233;

} // namespace

TPasswordDlg::TPasswordDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Enter your key"));
    setWindowFlags(DialogWindowFlags);
    setSizeGripEnabled(false);

    MakeLabel(this, QStringLiteral("Label1"), QStringLiteral("Key:"), 8, 9);
    PasswordEdit = MakeSecretEdit(this, QStringLiteral("Password"), 27);
    ConfirmLabel =
        MakeLabel(this, QStringLiteral("ConfirmLabel"), QStringLiteral("Confirm:"), 8, 53);
    ConfirmEdit = MakeSecretEdit(this, QStringLiteral("Confirm"), 71);
    Differ =
        MakeLabel(this, QStringLiteral("KeysDiffer"), QStringLiteral("The keys differ."), 8, 95);
    Differ->setStyleSheet(QStringLiteral("color: #b00000"));

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    connect(OKBtn, &QPushButton::clicked, this, [this] { done(ModalOk); });
    connect(CancelBtn, &QPushButton::clicked, this, &TPasswordDlg::reject);
    connect(PasswordEdit, &QLineEdit::textChanged, this, &TPasswordDlg::UpdateOk);
    connect(ConfirmEdit, &QLineEdit::textChanged, this, &TPasswordDlg::UpdateOk);
    SetConfirming(false);
}

void TPasswordDlg::SetConfirming(bool Value) {
    Confirming = Value;
    ConfirmLabel->setVisible(Confirming);
    ConfirmEdit->setVisible(Confirming);
    const int ButtonsY = Confirming ? 113 : 59;
    OKBtn->setGeometry(62, ButtonsY, 75, 25);
    CancelBtn->setGeometry(143, ButtonsY, 75, 25);
    setFixedSize(Width, ButtonsY + 34);
    UpdateOk();
}

void TPasswordDlg::UpdateOk() {
    const bool Match = !Confirming || PasswordEdit->text() == ConfirmEdit->text();
    // An empty pass phrase would protect nothing: encrypting needs one.
    // Decrypting with it stays possible.
    OKBtn->setEnabled(Match && !(Confirming && PasswordEdit->text().isEmpty()));
    Differ->setVisible(Confirming && !Match && !ConfirmEdit->text().isEmpty());
}

int TPasswordDlg::Ask(bool Value) {
    SetConfirming(Value);
    PasswordEdit->setFocus();
    PasswordEdit->selectAll();
    return exec();
}

TSecret TPasswordDlg::KeyBytes() const {
    QByteArray Utf8 = PasswordEdit->text().toUtf8();
    TSecret Key = TSecret::Take(PassPhraseBytes(std::string_view(Utf8.constData(), Utf8.size())));
    Utf8.fill('\0');
    return Key;
}

namespace {

// Overwrites the characters an edit holds before it lets them go: its text
// is shared with the copy text() hands out, so writing through that copy
// reaches the edit's own buffer. (Copies the toolkit makes elsewhere stay
// out of reach; the process never dumps core for that reason.)
void WipeEdit(QLineEdit* Edit) {
    const QString Text = Edit->text();
    // A text set from a literal lies in read-only memory, and is no secret:
    // only an allocated buffer (capacity above 0) is written.
    if (Text.capacity() > 0) {
        auto* Characters = const_cast<QChar*>(Text.constData());
        std::fill(Characters, Characters + Text.size(), QChar(u'\0'));
    }
    Edit->clear();
}

} // namespace

void TPasswordDlg::ClearPassword() {
    WipeEdit(PasswordEdit);
    WipeEdit(ConfirmEdit);
}

void TPasswordDlg::reject() {
    done(ModalCancel);
}

void TPasswordDlg::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    CentreOnScreen(this);
}

} // namespace quorvath
