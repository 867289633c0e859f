#include "crypto/managers/cipher_manager.h"

#include "crypto/protection/string_format.h"

namespace quorvath {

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

void TCipherManager::CodeFile(const std::string& Source, const std::string& Dest, TAction Action) {
    // ProgressHook carries this manager's handler for this file only.
    struct HookScope {
        explicit HookScope(const TProgressEvent& Handler) { ProgressHook = Handler; }
        ~HookScope() { ProgressHook = {}; }
    } Scope(OnProgress);
    CipherObject()->ProcessFile(Source, Dest, Action);
}

void TCipherManager::EncryptFile(const std::string& Source, const std::string& Dest) {
    CodeFile(Source, Dest, actEncode);
}

void TCipherManager::DecryptFile(const std::string& Source, const std::string& Dest) {
    CodeFile(Source, Dest, actDecode);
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
