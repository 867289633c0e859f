// A small component base for the managers: an owner that destroys what it
// owns, removal notification, and stored settings as named texts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace quorvath {

enum class TOperation { opInsert, opRemove };

// A component's stored settings: value name → text ("Cipher" →
// "TCipher_Blowfish", "Mode" → "cmCTS").
using TStoredSettings = std::map<std::string, std::string>;

class TComponent {
  public:
    // The owner, if given, destroys this component with itself.
    explicit TComponent(TComponent* Owner = nullptr);
    // Tells every component that asked for it (FreeNotification) and the
    // owner that this one goes, then destroys the owned components.
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return ItsOwner; }

    // Other's Notification(this, opRemove) runs when this component goes.
    void FreeNotification(TComponent* Other);

    virtual void Notification(TComponent* Component, TOperation Operation);

    // Loading and storing the settings beyond the published properties.
    virtual void ReadSettings(const TStoredSettings& Settings);
    virtual void WriteSettings(TStoredSettings& Settings) const;

  private:
    void Forget(TComponent* Other);

    TComponent* ItsOwner;
    std::vector<TComponent*> Owned;
    std::vector<TComponent*> Notified; // both directions: either side may go first
};

} // namespace quorvath
