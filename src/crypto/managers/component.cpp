/*
 * Components form an ownership tree crossed by mutual notification links, and whichever of two
 * linked components goes first strikes itself from the other's lists.
 */
#include "crypto/managers/component.h"

#include <algorithm>

namespace quorvath {

TComponent::TComponent(TComponent* Owner) : ItsOwner(Owner) {
    if (ItsOwner) {
        ItsOwner->Owned.push_back(this);
        // The derived part of this component is not built yet, so the owner may use it only as a
        // TComponent.
        ItsOwner->Notification(this, TOperation::opInsert);
    }
}

TComponent::~TComponent() {
    // Taken out whole, so that a Notification changing the list cannot upset the loop.
    const std::vector<TComponent*> ToTell = std::move(Notified);
    for (TComponent* Other : ToTell) {
        Other->Forget(this);
        Other->Notification(this, TOperation::opRemove);
    }
    if (ItsOwner) {
        ItsOwner->Forget(this);
        ItsOwner->Notification(this, TOperation::opRemove);
    }
    while (!Owned.empty()) {
        TComponent* Child = Owned.back();
        Owned.pop_back();
        // Already off the list and now without an owner, the child does not call back into this
        // half-destroyed one.
        Child->ItsOwner = nullptr;
        delete Child;
    }
}

void TComponent::Forget(TComponent* Other) {
    std::erase(Owned, Other);
    std::erase(Notified, Other);
}

void TComponent::FreeNotification(TComponent* Other) {
    if (!Other || Other == this) return;
    if (std::find(Notified.begin(), Notified.end(), Other) == Notified.end()) {
        Notified.push_back(Other);
        Other->Notified.push_back(this);
    }
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::ReadSettings(const TStoredSettings&) {}

void TComponent::WriteSettings(TStoredSettings&) const {}

} // namespace quorvath
