// THashManager: a component that names one hash class; a cipher manager
// that has one takes that class as its key hash.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "crypto/hash/hash.h"
#include "crypto/managers/component.h"

namespace quorvath {

class THashManager : public TComponent {
  public:
    explicit THashManager(TComponent* Owner = nullptr);
    ~THashManager() override;

    // Never none: an empty field reads as FallbackHashClass.
    const THashClass* ActiveHashClass();
    void SetActiveHashClass(const THashClass* Class);

    std::string Algorithm() { return RegisteredHashName(ActiveHashClass()); }
    void SetAlgorithm(std::string_view Name) { SetActiveHashClass(FindHashClass(Name)); }
    // "Hash, 256bit Digestsize" for RipeMD-256; any Index but 0 gives "".
    std::string Description(int Index = 0);

    TProgressEvent OnProgress;

    void ReadSettings(const TStoredSettings& Settings) override;
    void WriteSettings(TStoredSettings& Settings) const override;

  private:
    const THashClass* HashClass = nullptr;
    std::unique_ptr<THash> HashObject;
    std::string DigestText;
};

} // namespace quorvath
