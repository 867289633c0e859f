/*
 * The manager holds one pointer to a hash class, settled on the first read if nothing has chosen
 * one, and the description and stored settings follow from it.
 */
#include "crypto/managers/hash_manager.h"

namespace quorvath {

THashManager::THashManager(TComponent* Owner) : TComponent(Owner) {}

THashManager::~THashManager() = default;

const THashClass* THashManager::ActiveHashClass() {
    if (!HashClass) HashClass = &FallbackHashClass();
    return HashClass;
}

void THashManager::SetActiveHashClass(const THashClass* Class) {
    // Also taken when none is given to a manager that has none yet; the fallback is then left to
    // the next read.
    if (Class == HashClass) return;
    HashClass = Class ? Class : &FallbackHashClass();
    HashObject.reset();
    DigestText.clear();
}

std::string THashManager::Description(int Index) {
    if (Index != 0) return {};
    const THashClass* Class = ActiveHashClass();
    return HashRegistry().Description(Class,
                                      std::to_string(Class->DigestSize * 8) + "bit Digestsize");
}

void THashManager::ReadSettings(const TStoredSettings& Settings) {
    const auto Stored = Settings.find("Hash");
    if (Stored == Settings.end()) return;
    // A name that finds no class leaves the present choice as it was.
    if (const THashClass* Class = HashRegistry().FindByClassName(Stored->second))
        SetActiveHashClass(Class);
}

void THashManager::WriteSettings(TStoredSettings& Settings) const {
    if (HashClass) Settings["Hash"] = HashClass->ClassName;
}

} // namespace quorvath
