// At start-up the program names every file whose coding in place was
// interrupted and finishes it under its pass phrase, or leaves it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "app/interrupted_coding.h"
#include "crypto/files/file_io.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/exceptions.h"
#include "support/test_support.h"
#include "ui_test_support.h"
#include "widgets/password_dialog.h"

namespace quorvath {
namespace {

using namespace test;

constexpr const char* PassPhrase = "finish me";

// Each test begins with the same half-coded file and its journal on disk. Coded holds the bytes
// that a completed encryption must give and Interrupted the bytes as the failure left them, so a
// test can tell finished, untouched and damaged apart.
class InterruptedCodingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Owner.show();
        std::mt19937_64 Random(3);
        // The size is 5242880 + 99 = 5242979 bytes, the total that the start-up question quotes.
        // It must exceed one 4194304-byte window, or there would be no second window to stop in.
        Plain = RandomBytes(Random, 5 * 1024 * 1024 + 99);
        WriteFile(Dir.File("file"), Plain);
        {
            TCipherManager Manager;
            Manager.InitKey(PassPhrase);
            Manager.EncryptFile(Dir.File("file"), Dir.File("expected"));
        }
        Coded = ReadFile(Dir.File("expected"));
        std::filesystem::remove(Dir.File("expected"));
        // Encryption in place stops in its second window: a failing disk.
        file_io::TFault Fault;
        Fault.PathPart = "/file";
        // This is 4194304 + 5 = 4194309, so the first window goes through whole and the failure
        // falls five bytes into the second. The question therefore counts 4194304 bytes as coded.
        Fault.AfterBytes = 4 * 1024 * 1024 + 5;
        file_io::ArmFault(Fault);
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        // The empty output name selects coding in place, unlike the call above that writes to
        // "expected".
        EXPECT_THROW(Manager.EncryptFile(Dir.File("file"), ""), EFileError);
        // The fault must be gone before the offer runs, since finishing writes to the same path.
        file_io::DisarmFault();
        Interrupted = ReadFile(Dir.File("file"));
    }
    bool HasJournal() const { return !test::JournalsIn(Dir.Path()).empty(); }
    // Runs the start-up offer with Script answering its dialogs.
    void Offer(ModalScript& Script) {
        // The script has to be running first, because the offer blocks in its modal dialogs until
        // something answers them.
        Script.Start();
        OfferToFinishInterruptedCoding(&Owner, *KeyDialog);
        EXPECT_TRUE(Script.Finished()) << Script.Failure();
    }

    TempDir Dir;
    // State is built from a path inside Dir, so Dir must stay declared before it.
    StateHome State{Dir.File("state")};
    QWidget Owner;
    // Owner deletes this dialog as its Qt child, so there is no delete here.
    TPasswordDlg* KeyDialog = new TPasswordDlg(&Owner);
    std::string Plain, Coded, Interrupted;
};

TEST_F(InterruptedCodingTest, FinishCodesTheRestUnderThePassPhrase) {
    QString Question;
    ModalScript Script;
    Script
        .Then(QStringLiteral("InterruptedCoding"),
              [&](QWidget* D) {
                  Question = static_cast<QMessageBox*>(D)->text();
                  return Click(QStringLiteral("FinishB"))(D);
              })
        .Then(KeyDialog, EnterKey(QString::fromLatin1(PassPhrase)));
    Offer(Script);
    // The path is compared in canonical form, as the temporary directory may be reached through a
    // symbolic link.
    EXPECT_TRUE(Question.startsWith(QString::fromStdString(
        std::filesystem::canonical(Dir.File("file")).string() +
        " was being encrypted in place when the program stopped: 4194304 of 5242979 bytes "
        "are coded.")))
        << Question.toStdString();
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary data.
    EXPECT_TRUE(ReadFile(Dir.File("file")) == Coded);
    EXPECT_FALSE(HasJournal());
    EXPECT_TRUE(KeyDialog->Password()->text().isEmpty());
}

TEST_F(InterruptedCodingTest, LeaveAndCancelTouchNothingAndKeepTheRecord) {
    // Both passes share one fixture, so the second also shows that leaving the file the first time
    // did not stop it from being offered again.
    for (const bool Cancel : {false, true}) {
        ModalScript Script;
        if (Cancel)
            Script.Then(QStringLiteral("InterruptedCoding"), Click(QStringLiteral("FinishB")))
                .Then(KeyDialog, Reject());
        else
            Script.Then(QStringLiteral("InterruptedCoding"), Click(QStringLiteral("LeaveB")));
        Offer(Script);
        EXPECT_TRUE(ReadFile(Dir.File("file")) == Interrupted);
        EXPECT_TRUE(HasJournal());
    }
}

TEST_F(InterruptedCodingTest, AnotherPassPhraseIsRefusedAndTheRecordKept) {
    QString Error;
    ModalScript Script;
    Script.Then(QStringLiteral("InterruptedCoding"), Click(QStringLiteral("FinishB")))
        .Then(KeyDialog, EnterKey(QStringLiteral("not the one")))
        .Then(OfType<QMessageBox>(), AcceptMessage(&Error));
    Offer(Script);
    EXPECT_TRUE(Error.contains(QStringLiteral("under another pass phrase"))) << Error.toStdString();
    // The wrong pass phrase has to be noticed before any byte of the file is changed.
    EXPECT_TRUE(ReadFile(Dir.File("file")) == Interrupted);
    EXPECT_TRUE(HasJournal());
}

TEST_F(InterruptedCodingTest, AChangeOfPassPhraseIsLeftToTheCommandThatBeganIt) {
    // "other" had its pass phrase changed by quorvath-cli, stopped in its
    // second window.
    WriteFile(Dir.File("other"), Coded);
    file_io::TFault Fault;
    Fault.PathPart = "/other";
    Fault.AfterBytes = 4 * 1024 * 1024 + 5;
    file_io::ArmFault(Fault);
    TCipherManager Current, Next;
    // Current must hold the phrase that Coded was made with, since the change starts from a file
    // encrypted under it.
    Current.InitKey(PassPhrase);
    Next.InitKey("the new one");
    EXPECT_THROW(Current.RekeyFile(Dir.File("other"), Next), EFileError);
    file_io::DisarmFault();
    const std::string Half = ReadFile(Dir.File("other"));

    QString Error;
    ModalScript Script;
    // Two records are pending: "file" from SetUp gets the usual question and is left, while
    // "other" gets only a message. The script expects them in that order.
    Script.Then(QStringLiteral("InterruptedCoding"), Click(QStringLiteral("LeaveB")))
        .Then(OfType<QMessageBox>(), AcceptMessage(&Error));
    Offer(Script);
    EXPECT_TRUE(Error.contains(QStringLiteral("was being changed by quorvath-cli")))
        << Error.toStdString();
    EXPECT_TRUE(Error.contains(QStringLiteral("quorvath-cli rekey"))) << Error.toStdString();
    EXPECT_TRUE(ReadFile(Dir.File("other")) == Half);
    // One journal belongs to "file" and one to "other"; neither may be dropped.
    EXPECT_EQ(test::JournalsIn(Dir.Path()).size(), 2u);
}

} // namespace
} // namespace quorvath
