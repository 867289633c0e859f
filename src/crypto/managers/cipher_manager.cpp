#include "crypto/managers/cipher_manager.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>

#include "crypto/files/file_stream.h"
#include "crypto/files/journal_place.h"
#include "crypto/managers/key_check.h"
#include "crypto/managers/side_by_side.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/recoder.h"
#include "crypto/protection/secure_memory.h"
#include "crypto/protection/string_format.h"

namespace quorvath {

namespace {

constexpr std::string_view RekeyMark = " rekey";

// One salt for the journals this process begins: random, so that checks of
// one key in two runs differ.
const TKeySalt& JournalSalt() {
    static const TKeySalt Salt = [] {
        std::random_device Random;
        TKeySalt Bytes;
        for (uint8_t& Byte : Bytes)
            Byte = static_cast<uint8_t>(Random());
        return Bytes;
    }();
    return Salt;
}

} // namespace

TCipherManager::TCipherManager(TComponent* Owner) : TComponent(Owner) {}

TCipherManager::~TCipherManager() = default;

const TCipherClass* TCipherManager::ActiveCipherClass() {
    if (!CipherClass) CipherClass = &FallbackCipherClass();
    return CipherClass;
}

void TCipherManager::SetActiveCipherClass(const TCipherClass* Class) {
    if (Class == ActiveCipherClass()) return;
    Cipher.reset();
    CipherClass = Class;
}

TCipher* TCipherManager::CipherObject() {
    if (!Cipher) {
        Cipher = ActiveCipherClass()->Create();
        Cipher->Mode = ItsMode;
    }
    return Cipher.get();
}

std::string TCipherManager::Description(int Index) {
    if (Index != 0) return {};
    const TCipherClass* Class = ActiveCipherClass();
    return CipherRegistry().Description(Class,
                                        std::to_string(ClassMaxKeySize(*Class) * 8) + "bit Key");
}

std::string RekeyModeName(TCipherMode Mode) {
    return std::string(CipherModeName(Mode)).append(RekeyMark);
}

bool RekeyModeFromName(std::string_view Name, TCipherMode& Mode) {
    return Name.size() > RekeyMark.size() &&
           Name.substr(Name.size() - RekeyMark.size()) == RekeyMark &&
           CipherModeFromName(Name.substr(0, Name.size() - RekeyMark.size()), Mode);
}

void TCipherManager::SetMode(TCipherMode Mode) {
    ItsMode = Mode;
    if (Cipher) Cipher->Mode = Mode;
}

void TCipherManager::SetHashManager(THashManager* Manager) {
    if (Manager == ItsHashManager) return;
    ItsHashManager = Manager;
    if (Manager) Manager->FreeNotification(this);
}

void TCipherManager::Notification(TComponent* Component, TOperation Operation) {
    TComponent::Notification(Component, Operation);
    if (Operation == TOperation::opRemove && Component == ItsHashManager) ItsHashManager = nullptr;
}

void TCipherManager::InitKey(std::string_view Key, const uint8_t* Vector) {
    if (ItsHashManager) CipherObject()->SetKeyHashClass(ItsHashManager->ActiveHashClass());
    CipherObject()->InitKey(Key, Vector);
}

void TCipherManager::CodeFile(const std::string& Source, const std::string& Dest, TAction Action,
                              bool ReplaceExisting, TFileGroup* Group, TCipherManager* NewKey,
                              bool DestMissing) {
    // ProgressHook carries this manager's handler for this file only.
    struct HookScope {
        explicit HookScope(const TProgressEvent& Handler) { ProgressHook = Handler; }
        ~HookScope() { ProgressHook = {}; }
    } Scope(OnProgress);
    TCipher* Cipher = CipherObject();
    TCipher* Next = NewKey ? NewKey->CipherObject() : nullptr;
    if (Next && (&Next->ClassType() != &Cipher->ClassType() || Next->Mode != Cipher->Mode ||
                 Next->KeyHashClass() != Cipher->KeyHashClass()))
        throw EProtection("a change of key keeps the cipher, the mode and the key hash");
    const TJournalSettings Journal{
        Cipher->ClassType().ClassName, Next ? RekeyModeName(ItsMode) : CipherModeName(ItsMode),
        Cipher->KeyHashClass()->ClassName, JournalSalt(),
        [this, Next](const TKeySalt& Salt) { return KeyCheck(Salt, Next); }};
    if (!Next) {
        TFileCoding Options{.ReplaceExisting = ReplaceExisting,
                            .DestMissing = DestMissing,
                            .Journal = &Journal,
                            .Group = Group,
                            .Notice = OnNotice,
                            .JudgeDecoding = JudgeDecoding,
                            .Stop = Stop};
        // Windows are coded side by side where that codes them as the
        // cipher's pieces would be: nothing chained to it, encoding not
        // switched off, and pieces of whole blocks (a partial block is coded
        // apart, so a window is pieces only where no piece has one).
        const bool Whole = !Cipher->Protection() && Cipher->HasAction(actEncode) &&
                           ProcessPieceSize % Cipher->BlockSize() == 0;
        if (SideBySide && Whole)
            Options.EncodeWindow = [this, Cipher](uint8_t* Bytes, int64_t Size) {
                SideBySide->Encode(*Cipher, Bytes, Size);
            };
        // A group's small files wait to be encoded together, under a copy of
        // the key made once per key.
        if (Group && Whole && Action == actEncode && Cipher->SideBySideLanes() > 1 &&
            Cipher->HasFlag(cfInitialized)) {
            if (!LaterEncoder || !LaterEncoder->Encodes(*Cipher))
                LaterEncoder = std::make_shared<TCipherLaterEncoder>(*Cipher);
            Options.EncodeLater = LaterEncoder;
        }
        Cipher->ProcessFile(Source, Dest, Action, Options);
        return;
    }
    if (JudgeDecoding) JudgeFirstWindow(Source);
    TRecoder Recoder(*Cipher, *Next);
    Recoder.ProcessFile(
        Source, {}, actEncode,
        TFileCoding{.Journal = &Journal, .Group = Group, .Notice = OnNotice, .Stop = Stop});
}

void TCipherManager::JudgeFirstWindow(const std::string& File) {
    // Locked: not while another program codes it.
    TFileStream Stream(File, TFileStream::OpenMode::ReadOnly, {}, TFileStream::Locking::Coder);
    const struct stat& Info = Stream.Opened();
    if (journal_place::Find(File, journal_place::Absolute(File), Info))
        return; // begun already: the journal judges the keys
    const int64_t Size = std::min<int64_t>(Info.st_size, InPlaceWindowSize);
    std::string Coded(static_cast<size_t>(Size), '\0');
    if (Stream.Read(Coded.data(), Size) != Size)
        throw EFileError(FormatMessage(messages::ChangedWhileCoded, ShownName(File).c_str()));
    std::string Decoded = Coded;
    TCipher* Cipher = CipherObject();
    Cipher->BeginCoding(actDecode);
    for (int64_t Piece = 0; Piece < Size; Piece += ProcessPieceSize)
        Cipher->CodeChunk(reinterpret_cast<uint8_t*>(Decoded.data()) + Piece,
                          std::min(ProcessPieceSize, Size - Piece), actDecode);
    Cipher->EndCoding(actDecode);
    try {
        JudgeDecoding(File, Coded, Decoded);
    } catch (...) {
        WipeBytes(Decoded.data(), Decoded.size());
        throw;
    }
    WipeBytes(Decoded.data(), Decoded.size());
}

void TCipherManager::RekeyFile(const std::string& File, TCipherManager& NewKey) {
    CodeFile(File, {}, actEncode, true, nullptr, &NewKey);
}

void TCipherManager::EncryptFile(const std::string& Source, const std::string& Dest,
                                 bool ReplaceExisting) {
    CodeFile(Source, Dest, actEncode, ReplaceExisting);
}

void TCipherManager::DecryptFile(const std::string& Source, const std::string& Dest,
                                 bool ReplaceExisting) {
    CodeFile(Source, Dest, actDecode, ReplaceExisting);
}

void TCipherManager::CodeStream(const TStreamEnd& Source, const TStreamEnd& Dest, TAction Action,
                                bool ReplaceExisting) {
    quorvath::CodeStream(*CipherObject(), Source, Dest, Action,
                         TFileCoding{.ReplaceExisting = ReplaceExisting,
                                     .Notice = OnNotice,
                                     .JudgeDecoding = JudgeDecoding,
                                     .Stop = Stop});
}

std::shared_future<TKeyCheck> TCipherManager::KeyCheck(const TKeySalt& Salt, TCipher* Next) {
    // The last check asked for in this process, by salt, cipher class and
    // vector: a run under one pass phrase makes the slow check once, however
    // many files and threads ask for it, and on a thread of its own, so that
    // the files go on being coded meanwhile.
    struct TLast {
        std::mutex Lock;
        const TCipherClass* Class = nullptr;
        std::shared_ptr<const TSecureBuffer> Key; // the salt, then the vector
        std::shared_future<TKeyCheck> Check;
    };
    static TLast Last;
    TCipher* Cipher = CipherObject();
    const size_t Vector = static_cast<size_t>(Cipher->BlockSize());
    // The key material checked: the salt, then the vector of each key, a
    // change of key checking both, in their order.
    const size_t Size = Salt.size() + (Next ? 2 : 1) * Vector;
    const auto SameKey = [&](const TSecureBuffer& Key) {
        return Key.Size() == Size && std::memcmp(Key.Data(), Salt.data(), Salt.size()) == 0 &&
               std::memcmp(Key.Data() + Salt.size(), Cipher->Vector(), Vector) == 0 &&
               (!Next ||
                std::memcmp(Key.Data() + Salt.size() + Vector, Next->Vector(), Vector) == 0);
    };
    std::lock_guard Guard(Last.Lock);
    if (Last.Class == &Cipher->ClassType() && SameKey(*Last.Key)) return Last.Check;
    auto Key = std::make_shared<TSecureBuffer>(Size);
    std::memcpy(Key->Data(), Salt.data(), Salt.size());
    std::memcpy(Key->Data() + Salt.size(), Cipher->Vector(), Vector);
    if (Next) std::memcpy(Key->Data() + Salt.size() + Vector, Next->Vector(), Vector);
    const char* Name = Cipher->ClassType().ClassName;
    // When no thread can be started, the first to wait for the check makes it.
    Last.Check = std::async(std::launch::async | std::launch::deferred, [Key, Name, Salt] {
        const std::string_view Bytes(reinterpret_cast<const char*>(Key->Data()), Key->Size());
        return SlowKeyCheck(Name, Bytes.substr(Salt.size()), Salt);
    });
    Last.Class = &Cipher->ClassType();
    Last.Key = std::move(Key);
    return Last.Check;
}

std::string TCipherManager::EncryptText(std::string_view Text) {
    return CipherObject()->ProcessText(Text, actEncode, fmtFallback);
}

std::string TCipherManager::DecryptText(std::string_view Text) {
    return CipherObject()->ProcessText(Text, actDecode, fmtFallback);
}

void TCipherManager::ReadSettings(const TStoredSettings& Settings) {
    if (const auto Mode = Settings.find("Mode"); Mode != Settings.end()) {
        TCipherMode Value;
        if (CipherModeFromName(Mode->second, Value)) SetMode(Value);
    }
    if (const auto Stored = Settings.find("Cipher"); Stored != Settings.end())
        if (const TCipherClass* Class = CipherRegistry().FindByClassName(Stored->second))
            SetActiveCipherClass(Class);
}

void TCipherManager::WriteSettings(TStoredSettings& Settings) const {
    Settings["Mode"] = CipherModeName(ItsMode);
    if (CipherClass) Settings["Cipher"] = CipherClass->ClassName;
}

} // namespace quorvath
