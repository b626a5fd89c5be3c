#pragma once
// TComponent: the root of every component. A component has a name and an
// owner; the owner destroys what it owns, last created first.
//
// The component tree is also how a component tells its owner about itself:
// when it is destroyed (OwnedComponentDestroyed) and, for a form, when a
// close was accepted (OwnedFormClosed). The owner decides what follows; the
// component never needs to know who its owner is.

#include <string>
#include <vector>

class TComponent {
public:
    explicit TComponent(TComponent* owner);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    // The components this one owns, in the order they were created.
    const std::vector<TComponent*>& Components() const { return components_; }
    TComponent* FindComponent(const std::string& name) const;

    // Runs once after a form description has set all of this component's
    // properties; components that act on their settings together do it here.
    virtual void Loaded() {}

    // True while a form description is setting this component's properties
    // (from its creation until just before Loaded).
    bool Loading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }

protected:
    // A component that this one owns is being destroyed: its destructor has
    // begun (it is no longer of its own class), and it is still in
    // Components(). The owner forgets every pointer it keeps to it.
    virtual void OwnedComponentDestroyed(TComponent& component);
    // A form that this one owns accepted a close. True when the owner acted
    // on it (the application ends the program when its main form closes) and
    // the form stays as it is; false: the form hides itself.
    virtual bool OwnedFormClosed(TComponent& form);

    // For a form: tells the owner that its close was accepted; false when
    // there is no owner or it left the close to the form.
    bool TellOwnerClosed();

private:
    void Remove(TComponent* component);

    TComponent* owner_;
    std::string name_;
    std::vector<TComponent*> components_;
    bool loading_ = false;
};
