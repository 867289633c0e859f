// TCipherManager: the component through which the windows code files and
// texts. It keeps one cipher (class, chaining mode, optional hash manager
// for the key hash, progress handler) and makes the cipher object on first
// use.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/cipher/cipher.h"
#include "crypto/files/file_coding.h"
#include "crypto/files/stream_coding.h"
#include "crypto/managers/component.h"
#include "crypto/managers/hash_manager.h"

namespace quorvath {

class TSideBySide;
class TCipherLaterEncoder;

// The mode name the journal of a change of key records (RekeyFile): the
// mode's own name and " rekey", which no coding under one key accepts.
std::string RekeyModeName(TCipherMode Mode);
// The mode of such a name; false for any other name.
bool RekeyModeFromName(std::string_view Name, TCipherMode& Mode);

class TCipherManager : public TComponent {
  public:
    explicit TCipherManager(TComponent* Owner = nullptr);
    ~TCipherManager() override;

    // The class in use; a manager without a class reads FallbackCipherClass
    // and keeps it from then on.
    const TCipherClass* ActiveCipherClass();
    // Another class drops the cipher object and its key; none returns to the
    // fallback on the next read.
    void SetActiveCipherClass(const TCipherClass* Class);
    // The manager's cipher instance, made without a key when needed.
    TCipher* CipherObject();

    std::string Algorithm() { return RegisteredCipherName(ActiveCipherClass()); }
    void SetAlgorithm(std::string_view Name) { SetActiveCipherClass(FindCipherClass(Name)); }
    // "448bit Key" for Blowfish; any Index but 0 gives "".
    std::string Description(int Index = 0);

    TCipherMode Mode() const { return ItsMode; }
    void SetMode(TCipherMode Mode);

    THashManager* HashManager() const { return ItsHashManager; }
    void SetHashManager(THashManager* Manager);

    TProgressEvent OnProgress;
    // Told what the caller should know of a file coded all the same (see
    // TFileCoding::Notice).
    std::function<void(const std::string& Notice)> OnNotice;
    // Judges a decryption before anything of it is written (see
    // TFileCoding::JudgeDecoding); none: every decryption goes ahead.
    std::function<void(const std::string& File, std::string_view Coded, std::string_view Decoded)>
        JudgeDecoding;
    // Raised, it abandons a coding to a new file (see TFileCoding::Stop).
    const std::atomic<bool>* Stop = nullptr;
    // With it, the windows this manager encodes are coded side by side with
    // those other managers under the same key hand to it (see TSideBySide).
    TSideBySide* SideBySide = nullptr;

    // Keys the cipher from a pass phrase (its bytes; see PassPhraseBytes).
    void InitKey(std::string_view Key, const uint8_t* Vector = nullptr);
    // Drops the cipher object, its key schedule wiped with it: for the time
    // between two uses of the manager.
    void DropKey() {
        Cipher.reset();
        LaterEncoder.reset();
    }
    // Code a file in place (Dest blank or the same file) or into Dest, with
    // progress to OnProgress. In place the work is journaled, so that an
    // interrupted coding of the file is finished (same direction) or undone
    // (the other direction) by the next one. Without ReplaceExisting a Dest
    // that exists when the new file is put in place is left alone and
    // EFileExists thrown.
    void EncryptFile(const std::string& Source, const std::string& Dest,
                     bool ReplaceExisting = true);
    void DecryptFile(const std::string& Source, const std::string& Dest,
                     bool ReplaceExisting = true);
    // Changes the key of File in place from this manager's to NewKey's (the
    // same cipher class, mode and key hash, both keys set): window by window
    // in one pass under the journal, each window decoded and encoded again
    // in memory, so that its plain bytes reach neither the file nor the
    // journal. Interrupted, the same change (the same two keys) finishes
    // it. With JudgeDecoding, the first window decoded under this key is
    // judged before anything is written, unless the file's journal shows
    // the change begun already (its check then judges both keys).
    void RekeyFile(const std::string& File, TCipherManager& NewKey);
    // Code a stream (a pipe) from its source to its end, judged and stopped
    // as a file is (see stream_coding.h); no progress is reported, the
    // length being known only at the end.
    void CodeStream(const TStreamEnd& Source, const TStreamEnd& Dest, TAction Action,
                    bool ReplaceExisting = true);
    // Bytes in, MIME Base 64 text out, and back.
    std::string EncryptText(std::string_view Text);
    std::string DecryptText(std::string_view Text);

    void Notification(TComponent* Component, TOperation Operation) override;
    // "Mode" (cmCTS ...) and "Cipher" (a full class name, matched exactly).
    void ReadSettings(const TStoredSettings& Settings) override;
    void WriteSettings(TStoredSettings& Settings) const override;

  private:
    friend class TCodingGroup;
    // NewKey: a change of key of Source in place (see RekeyFile), Action
    // and Dest then being actEncode and blank. DestMissing: see TFileCoding.
    void CodeFile(const std::string& Source, const std::string& Dest, TAction Action,
                  bool ReplaceExisting, TFileGroup* Group = nullptr,
                  TCipherManager* NewKey = nullptr, bool DestMissing = false);
    // The slow check of the key, or with Next of the change from this key
    // to Next's.
    std::shared_future<TKeyCheck> KeyCheck(const TKeySalt& Salt, TCipher* Next = nullptr);
    void JudgeFirstWindow(const std::string& File);

    THashManager* ItsHashManager = nullptr;
    const TCipherClass* CipherClass = nullptr;
    std::unique_ptr<TCipher> Cipher;
    TCipherMode ItsMode = cmCTS;
    // What a group's small files are encoded with, under the key of the
    // last of them (see TFileCoding::EncodeLater).
    std::shared_ptr<TCipherLaterEncoder> LaterEncoder;
};

} // namespace quorvath
