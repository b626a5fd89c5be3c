/*
 * Keeps component classes by name and links each to its base, so that the class and property names
 * of a description lead to a factory and a setter. Add declares a class, chained Property calls
 * fill its map, and FindProperty searches that map and then those of the bases.
 */
#include "forms/ClassRegistry.h"

TComponentClass::TComponentClass(std::string name, const TComponentClass* base, TComponentFactory factory)
    : name_(std::move(name)), base_(base), factory_(std::move(factory))
{
}

const TPropertySetter* TComponentClass::FindProperty(const std::string& name) const
{
    for (const TComponentClass* c = this; c; c = c->base_) {
        // The nearest class wins: a setter declared in a derived class, Ignore's empty one
        // included, hides the base's setter of that name.
        const auto found = c->properties_.find(name);
        if (found != c->properties_.end())
            return &found->second;
    }
    return nullptr;
}

TComponentClass& TComponentClass::Property(const std::string& name, TPropertySetter setter)
{
    properties_[name] = std::move(setter);
    return *this;
}

TComponentClass& TComponentClass::Ignore(const std::string& name)
{
    return Property(name, [](TComponent&, const TFormProperty&, const TFormLoadContext&) {});
}

TComponentClass& TClassRegistry::Add(const std::string& name, const std::string& baseName, TComponentFactory factory)
{
    const TComponentClass* base = nullptr;
    if (!baseName.empty()) {
        base = Find(baseName);
        if (!base)
            throw Exception("Class " + name + " is declared before its base class " + baseName);
    }
    std::unique_ptr<TComponentClass>& entry = classes_[name];
    // The first declaration's object stays in place, because descendants point to it through
    // base_; its own base stays as well.
    if (!entry) {
        entry = std::make_unique<TComponentClass>(name, base, std::move(factory));
    } else if (factory) {
        entry->factory_ = std::move(factory);  // declared again: keep the properties
    }
    return *entry;
}

const TComponentClass* TClassRegistry::Find(const std::string& name) const
{
    const auto found = classes_.find(name);
    return found == classes_.end() ? nullptr : found->second.get();
}
