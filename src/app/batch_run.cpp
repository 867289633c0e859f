#include "app/batch_run.h"

#include <QFile>
#include <exception>

#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/file_naming.h"
#include "crypto/protection/text_encoding.h"
#include "widgets/failure_message.h"

namespace quorvath {

const QString CancelMark = QString(QChar(6));

int PosBack(QChar Ch, const QString& S) {
    const qsizetype At = S.lastIndexOf(Ch);
    return At < 0 ? -1 : static_cast<int>(At) + 1;
}

std::string LibraryFileName(const QString& Path) {
    return QFile::encodeName(Path).toStdString();
}

QString AddEncName(const QString& Path) {
    return QFile::decodeName(QByteArray::fromStdString(AddSuffix(LibraryFileName(Path))));
}

QString TBatchRun::GetSaveName(const QString& Name) {
    switch (Host.SaveChoice()) {
    case scOverwrite:
        return Name;
    case scPrompt: {
        const std::optional<QString> Chosen = Host.AskSaveName();
        return Chosen ? *Chosen : CancelMark;
    }
    case scAddEnc:
    default:
        return AddEncName(Name);
    }
}

bool TBatchRun::GetPass(bool Encrypting) {
    if (!(Host.PassChoice() == pcOneForAll && OneKeyAsked)) {
        // Cancel stops the batch, as cancelling the save dialog does: coding
        // with whatever the edit happens to hold is never what was meant.
        if (!Host.AskKey(Encrypting)) return false;
        if (Host.PassChoice() == pcOneForAll) OneKeyAsked = true;
    }
    // The key is set anew before every file, also for the same pass phrase.
    C2.InitKey(PassPhraseBytes(Host.KeyText()));
    return true;
}

void TBatchRun::EndBatch(const QString& Status) {
    Host.ResetProgress();
    Host.ClearFiles();
    if (!Status.isNull()) Host.SetStatus(Status);
    Host.ClearKey();
    OneKeyAsked = false;
    IsRunning = false;
}

TBatchRun::TOutcome TBatchRun::Fail(const QString& Source, const QString& Message) {
    // The status keeps naming the file; the list is emptied, so that running
    // it again cannot code the files before this one a second time.
    EndBatch(QString());
    Host.ShowFailure(Source, Message);
    return TOutcome::Failed;
}

TBatchRun::TOutcome TBatchRun::Run(bool Encrypting) {
    IsRunning = true;
    Host.ShowOptions(); // how it was closed does not matter
    const QStringList Files = Host.Files();
    const int n = static_cast<int>(Files.size());
    if (n == 0) {
        IsRunning = false;
        Host.ShowNoFiles();
        return TOutcome::NoFiles;
    }
    Host.SetOverallMaximum(n);
    for (int i = 0; i < n; ++i) {
        const QString& Source = Files[i];
        try {
            const QString Dest = GetSaveName(Source);
            if (Dest == CancelMark) {
                EndBatch(QString(""));
                return TOutcome::Cancelled;
            }
            Host.SetStatus(
                (Encrypting ? QStringLiteral("Encrypting ") : QStringLiteral("Decrypting ")) +
                Source);
            if (!GetPass(Encrypting)) {
                EndBatch(QString(""));
                return TOutcome::Cancelled;
            }
            if (Encrypting) {
                C2.EncryptFile(LibraryFileName(Source), LibraryFileName(Dest));
            } else {
                C2.DecryptFile(LibraryFileName(Source), LibraryFileName(Dest));
                Host.ProcessEvents();
            }
        } catch (const std::exception& Failure) {
            return Fail(Source, FailureMessage(Failure));
        }
        Host.SetOverallPosition(i);
        if (Host.StopRequested() && i + 1 < n) {
            EndBatch(QString(""));
            return TOutcome::Stopped;
        }
    }
    EndBatch(QStringLiteral("Done"));
    return TOutcome::Done;
}

} // namespace quorvath
