/*
 * Links components into an ownership tree: construction appends to the owner's list, and
 * destruction deletes the owned components before unlinking from the owner.
 */
#include "base/Component.h"

#include <algorithm>

TComponent::TComponent(TComponent* owner) : owner_(owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    while (!components_.empty())
        delete components_.back();  // each one's destructor removes it from the list
    if (owner_) {
        // If the owner is itself being destroyed by ~TComponent, this call reaches the empty base
        // version, not a derived class's override.
        owner_->OwnedComponentDestroyed(*this);
        owner_->Remove(this);
    }
}

TComponent* TComponent::FindComponent(const std::string& name) const
{
    for (TComponent* component : components_)
        if (component->Name() == name)
            return component;
    return nullptr;
}

void TComponent::OwnedComponentDestroyed(TComponent&)
{
}

bool TComponent::OwnedFormClosed(TComponent&)
{
    return false;
}

bool TComponent::TellOwnerClosed()
{
    return owner_ && owner_->OwnedFormClosed(*this);
}

void TComponent::Remove(TComponent* component)
{
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}
