// Helpers of the widget tests: a script of actions on modal dialogs (opened
// with exec(), so the test cannot act on them directly), driving the
// platform's file dialogs, and finding parts by name.
#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QAbstractButton;
class QElapsedTimer;
class QTimer;

namespace quorvath::test {

// Acts on modal dialogs as they come up, one step after the other. A step
// waits until the active modal widget matches, then acts; an action that
// returns false is tried again at the next tick (a file dialog still
// loading). After the deadline every modal widget still open is rejected,
// so a broken test fails instead of hanging; the deadline lies far beyond
// what a step takes on a loaded machine under the sanitizers.
class ModalScript : public QObject {
  public:
    using Match = std::function<bool(QWidget*)>;
    using Act = std::function<bool(QWidget*)>;

    explicit ModalScript(int DeadlineMs = 120000);
    ~ModalScript() override;

    ModalScript& Then(Match Which, Act What);
    // Steps on a dialog found by object name, or on a given widget.
    ModalScript& Then(const QString& ObjectName, Act What);
    ModalScript& Then(QWidget* Widget, Act What);
    void Start();

    bool Finished() const { return Next == Steps.size(); }
    // What went wrong, for the test's message: empty when all steps ran.
    std::string Failure() const;
    int StepsDone() const { return static_cast<int>(Next); }

  private:
    void Tick();

    struct Step {
        Match Which;
        Act What;
    };
    std::vector<Step> Steps;
    size_t Next = 0;
    int DeadlineMs;
    QTimer* Timer;
    QElapsedTimer* Clock;
    std::string Seen; // modal widgets seen while waiting, for the failure text
    qint64 SettledAt = 0;
};

// Actions. Buttons are clicked from the event loop, not from the script's
// tick: a click that opens another modal dialog would otherwise block the
// tick (Qt does not fire a timer again while its handler runs).
void ClickLater(QAbstractButton* Button);
ModalScript::Act Click(const QString& ButtonName);
// Types Text into the named line edit, then clicks the named button.
ModalScript::Act TypeAndClick(const QString& EditName, const QString& Text,
                              const QString& ButtonName);
// The key dialog: the pass phrase (twice when it asks twice), then OK.
ModalScript::Act EnterKey(const QString& PassPhrase);
// A file dialog: chooses Path and accepts once its accept button is enabled.
ModalScript::Act ChooseFile(const QString& Path);
// Any dialog: reject (Cancel, the close box).
ModalScript::Act Reject();
// A message box: remembers its text, then presses its default/OK button.
ModalScript::Act AcceptMessage(QString* Text = nullptr);

// Matches.
template <class T> ModalScript::Match OfType() {
    return [](QWidget* W) { return qobject_cast<T*>(W) != nullptr; };
}

// Sends a mouse move over the widget (with its mouse tracking on).
void MoveMouseOver(QWidget* Widget, QPoint At = QPoint(3, 3));
// Lets queued events run for the given time.
void Pump(int Milliseconds);
// Waits, pumping events, until Done() or the deadline; returns Done(). The
// deadline only ends a test that is broken: nothing is meant to take long.
bool WaitUntil(const std::function<bool()>& Done, int DeadlineMs = 120000);

template <class T> T* Part(const QObject* Root, const char* Name) {
    return Root->findChild<T*>(QString::fromLatin1(Name));
}

// A path or text as the windows take it.
QString Q(const std::string& S);
// What a file decodes to in the program's format (Blowfish in cmCTS under
// the RIPEMD-256 of the pass phrase, its bytes as the windows make them).
std::string Decoded(const std::string& Path, const std::string& PassPhrase);

} // namespace quorvath::test
