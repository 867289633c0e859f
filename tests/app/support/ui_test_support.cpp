#include "ui_test_support.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/text_encoding.h"
#include "support/test_support.h"

namespace quorvath::test {

ModalScript::ModalScript(int Deadline)
    : DeadlineMs(Deadline), Timer(new QTimer(this)), Clock(new QElapsedTimer) {
    Timer->setInterval(20);
    connect(Timer, &QTimer::timeout, this, &ModalScript::Tick);
}

ModalScript::~ModalScript() {
    delete Clock;
}

ModalScript& ModalScript::Then(Match Which, Act What) {
    Steps.push_back({std::move(Which), std::move(What)});
    return *this;
}

ModalScript& ModalScript::Then(const QString& ObjectName, Act What) {
    return Then([ObjectName](QWidget* W) { return W->objectName() == ObjectName; },
                std::move(What));
}

ModalScript& ModalScript::Then(QWidget* Widget, Act What) {
    return Then([Widget](QWidget* W) { return W == Widget; }, std::move(What));
}

void ModalScript::Start() {
    Clock->start();
    Timer->start();
}

void ModalScript::Tick() {
    QWidget* Active = QApplication::activeModalWidget();
    if (Clock->elapsed() > DeadlineMs) {
        // Past the deadline: close whatever is open, as often as it comes.
        if (Active) {
            if (auto* Dialog = qobject_cast<QDialog*>(Active))
                Dialog->reject();
            else
                Active->close();
        }
        return;
    }
    if (Next == Steps.size() || !Active || !Active->isVisible()) return;
    if (!Steps[Next].Which(Active)) {
        std::string Name = Active->objectName().toStdString();
        if (auto* Box = qobject_cast<QMessageBox*>(Active))
            Name += " \"" + Box->text().toStdString() + "\"";
        if (Seen.find(Name) == std::string::npos) Seen += (Seen.empty() ? "" : ", ") + Name;
        return;
    }
    if (Clock->elapsed() < SettledAt) return;
    if (Steps[Next].What(Active)) {
        ++Next;
        // A dialog closed by this step may still be on its way out of its
        // modal loop; the next step waits until the code after it has run.
        SettledAt = Clock->elapsed() + 100;
    }
}

std::string ModalScript::Failure() const {
    if (Finished()) return {};
    return "modal step " + std::to_string(Next + 1) + " of " + std::to_string(Steps.size()) +
           " was not reached" + (Seen.empty() ? std::string() : "; open instead: " + Seen);
}

void ClickLater(QAbstractButton* Button) {
    QTimer::singleShot(0, Button, &QAbstractButton::click);
}

ModalScript::Act Click(const QString& ButtonName) {
    return [ButtonName](QWidget* W) {
        auto* Button = W->findChild<QAbstractButton*>(ButtonName);
        if (!Button || !Button->isEnabled()) return false;
        ClickLater(Button);
        return true;
    };
}

ModalScript::Act TypeAndClick(const QString& EditName, const QString& Text,
                              const QString& ButtonName) {
    return [=](QWidget* W) {
        if (auto* Edit = W->findChild<QLineEdit*>(EditName)) Edit->setText(Text);
        return Click(ButtonName)(W);
    };
}

ModalScript::Act EnterKey(const QString& PassPhrase) {
    return [PassPhrase](QWidget* W) {
        W->findChild<QLineEdit*>(QStringLiteral("Password"))->setText(PassPhrase);
        auto* Confirm = W->findChild<QLineEdit*>(QStringLiteral("Confirm"));
        if (Confirm->isVisible()) Confirm->setText(PassPhrase);
        return Click(QStringLiteral("OKBtn"))(W);
    };
}

ModalScript::Act ChooseFile(const QString& Path) {
    return [Path](QWidget* W) {
        auto* Dialog = qobject_cast<QFileDialog*>(W);
        if (!Dialog) return false;
        const bool Folder = Dialog->fileMode() == QFileDialog::Directory;
        if (Dialog->property("TestChosen").toString() != Path) {
            // A folder is chosen by entering it with an empty name: a folder
            // name typed in its parent can be dropped while the parent loads,
            // and the dialog would then answer with the parent.
            // The name is typed into the name field: selectFile leaves that
            // field alone while it has the focus.
            auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!Name) return false;
            // Whatever is selected in the listing would be chosen as well.
            for (auto* View : Dialog->findChildren<QAbstractItemView*>())
                if (View->selectionModel()) View->selectionModel()->clear();
            if (Folder) {
                Dialog->setDirectory(Path);
                Name->clear();
            } else {
                const QFileInfo Info(Path);
                Dialog->setDirectory(Info.absolutePath());
                // Cleared first: the same name typed again changes nothing,
                // and the dialog would not look at the new folder for it.
                Name->clear();
                Name->setText(Info.fileName());
            }
            Dialog->setProperty("TestChosen", Path);
        }
        // Accept only what was asked for: never another file or folder. The
        // listing, loaded in the background, may select an entry of its own
        // after the name was typed; that selection is cleared again.
        const QStringList Selected = Dialog->selectedFiles();
        if (Selected.size() != 1 || QDir::cleanPath(Selected.front()) != QDir::cleanPath(Path)) {
            for (auto* View : Dialog->findChildren<QAbstractItemView*>())
                if (View->selectionModel()) View->selectionModel()->clear();
            return false;
        }
        auto* Box = Dialog->findChild<QDialogButtonBox*>();
        QPushButton* Accept = Box ? Box->button(Dialog->acceptMode() == QFileDialog::AcceptSave
                                                    ? QDialogButtonBox::Save
                                                    : QDialogButtonBox::Open)
                                  : nullptr;
        if (!Accept) return false;
        if (!Accept->isEnabled()) {
            // The folder may have been listed only after the name was typed:
            // type it again, so the dialog looks it up in the listing.
            auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!Folder && Name) {
                Name->clear();
                Name->setText(QFileInfo(Path).fileName());
            }
            return false;
        }
        Dialog->setProperty("TestChosen", QString());
        ClickLater(Accept);
        return true;
    };
}

ModalScript::Act Reject() {
    return [](QWidget* W) {
        if (auto* Dialog = qobject_cast<QDialog*>(W))
            Dialog->reject();
        else
            W->close();
        return true;
    };
}

ModalScript::Act AcceptMessage(QString* Text) {
    return [Text](QWidget* W) {
        auto* Box = qobject_cast<QMessageBox*>(W);
        if (!Box) return false;
        if (Text) *Text = Box->text();
        QAbstractButton* Button = Box->defaultButton();
        if (!Button) Button = Box->button(QMessageBox::Ok);
        if (!Button) Button = Box->button(QMessageBox::Yes);
        if (!Button) return false;
        ClickLater(Button);
        return true;
    };
}

void MoveMouseOver(QWidget* Widget, QPoint At) {
    QMouseEvent Move(QEvent::MouseMove, QPointF(At), Widget->mapToGlobal(QPointF(At)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Widget, &Move);
}

void Pump(int Milliseconds) {
    QElapsedTimer Clock;
    Clock.start();
    while (Clock.elapsed() < Milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool WaitUntil(const std::function<bool()>& Done, int DeadlineMs) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Done()) {
        if (Clock.elapsed() > DeadlineMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

QString Q(const std::string& S) {
    return QString::fromStdString(S);
}

std::string Decoded(const std::string& Path, const std::string& PassPhrase) {
    TCipherManager Manager;
    Manager.InitKey(PassPhraseBytes(PassPhrase));
    TempDir Scratch;
    const std::string Out = Scratch.File("out");
    Manager.DecryptFile(Path, Out);
    return ReadFile(Out);
}

} // namespace quorvath::test
