/*
 * Checks the values read from a form description and resolves the names in it to classes, property
 * setters, handlers and fields. Setters stored in a TComponentClass call the value readers, which
 * throw an Exception naming the property when a value does not fit. Lookup of a property climbs
 * from a class to its bases, so a base has to be added before its descendants. References to other
 * components are only queued here, while handlers are bound at once against the form class's own
 * tables.
 */
#include "ClassRegistry.h"

#include <limits>

namespace {

const char* KindName(TFormValue::TKind kind)
{
    switch (kind) {
    case TFormValue::TKind::Integer: return "a number";
    case TFormValue::TKind::Identifier: return "a name";
    case TFormValue::TKind::String: return "a text";
    case TFormValue::TKind::Set: return "a set";
    }
    return "a value";
}

// The readers call this before they touch Integer, Text or Members, so each one looks only at the
// part of the value that belongs to its kind.
void Expect(const TFormProperty& property, TFormValue::TKind kind, const char* what)
{
    if (property.Value.Kind != kind)
        throw Exception(property.Name + " needs " + what + ", not " + KindName(property.Value.Kind));
}

} // namespace

int IntegerValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::Integer, "a number");
    const std::int64_t value = property.Value.Integer;
    // The comparison is made in 64 bits, before the cast: 3000000000 is a valid std::int64_t but
    // above the int maximum of 2147483647, so it throws instead of turning into another number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw Exception(property.Name + " is out of range: " + std::to_string(value));
    return static_cast<int>(value);
}

// The match is exact, so "true" in lower case throws as well.
bool BooleanValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::Identifier, "True or False");
    if (property.Value.Text == "True")
        return true;
    if (property.Value.Text == "False")
        return false;
    throw Exception(property.Name + " needs True or False, not " + property.Value.Text);
}

std::string StringValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::String, "a text");
    return property.Value.Text;
}

std::string IdentifierValue(const TFormProperty& property)
{
    Expect(property, TFormValue::TKind::Identifier, "a name");
    return property.Value.Text;
}

TColor ColorValue(const TFormProperty& property)
{
    // A number may use 24 bits at most: $FFFFFF (16777215) is accepted and $1000000 (16777216)
    // throws. Identifiers take the other path and are not held to this limit.
    if (property.Value.Kind == TFormValue::TKind::Integer) {
        if (property.Value.Integer < 0 || property.Value.Integer > 0xFFFFFF)
            throw Exception(property.Name + " is not a colour: " + std::to_string(property.Value.Integer));
        return static_cast<TColor>(property.Value.Integer);
    }
    Expect(property, TFormValue::TKind::Identifier, "a colour");
    TColor color = 0;
    if (!IdentToColor(property.Value.Text, color))
        throw Exception(property.Name + " cannot be " + property.Value.Text);
    return color;
}

int CharsetValue(const TFormProperty& property)
{
    // A number from 0 to 255 is accepted even when the table below has no name for it; an
    // identifier has to be in the table.
    if (property.Value.Kind == TFormValue::TKind::Integer) {
        if (property.Value.Integer < 0 || property.Value.Integer > 255)
            throw Exception(property.Name + " is not a character set: " + std::to_string(property.Value.Integer));
        return static_cast<int>(property.Value.Integer);
    }
    Expect(property, TFormValue::TKind::Identifier, "a character set");
    static const std::pair<const char*, int> kCharsets[] = {
        {"ANSI_CHARSET", 0},       {"DEFAULT_CHARSET", 1},   {"SYMBOL_CHARSET", 2},
        {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129}, {"GB2312_CHARSET", 134},
        {"CHINESEBIG5_CHARSET", 136}, {"OEM_CHARSET", 255},  {"EASTEUROPE_CHARSET", 238},
        {"RUSSIAN_CHARSET", 204},  {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},
        {"BALTIC_CHARSET", 186},   {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},
        {"THAI_CHARSET", 222},     {"VIETNAMESE_CHARSET", 163}, {"MAC_CHARSET", 77},
    };
    for (const auto& [name, value] : kCharsets)
        if (property.Value.Text == name)
            return value;
    throw Exception(property.Name + " cannot be " + property.Value.Text);
}

// Members are combined with OR, so a repeated member changes nothing and an empty set gives 0.
// With a table of {"a", 1} and {"b", 4}, the set [a, b] gives 1 | 4 = 5. One unknown member
// rejects the whole set.
unsigned SetValue(const TFormProperty& property, const std::vector<std::pair<std::string, unsigned>>& table)
{
    Expect(property, TFormValue::TKind::Set, "a set");
    unsigned bits = 0;
    for (const std::string& member : property.Value.Members) {
        bool found = false;
        for (const auto& [name, bit] : table)
            if (name == member) {
                bits |= bit;
                found = true;
            }
        if (!found)
            throw Exception(property.Name + " cannot hold " + member);
    }
    return bits;
}

// The name is not looked up yet, because the component may stand further down in the description.
// Setters get a const context, which is why fixups_ is mutable.
void TFormLoadContext::Reference(const std::string& name, int line, std::function<void(TComponent*)> resolve) const
{
    fixups_.push_back(TFixup{name, line, std::move(resolve)});
}

std::any TFormLoadContext::BindHandler(const std::string& name, const std::type_info& eventType) const
{
    return formClass_.BindHandler(name, form_, eventType);
}

TComponentClass::TComponentClass(std::string name, const TComponentClass* base, TComponentFactory factory)
    : name_(std::move(name)), base_(base), factory_(std::move(factory))
{
}

// The search starts at the most derived class, so its setter hides one of the same name in a base,
// and an ignored property hides it too. The returned pointer refers to an entry of the map and
// stays valid when other properties are added.
const TPropertySetter* TComponentClass::FindProperty(const std::string& name) const
{
    for (const TComponentClass* c = this; c; c = c->base_) {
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

// The empty setter makes FindProperty succeed, which tells a property without effect from an
// unknown one. Its value is not checked either.
TComponentClass& TComponentClass::Ignore(const std::string& name)
{
    return Property(name, [](TComponent&, const TFormProperty&, const TFormLoadContext&) {});
}

TComponentClass& TClassRegistry::Add(const std::string& name, const std::string& baseName, TComponentFactory factory)
{
    const TComponentClass* base = nullptr;
    // Since the base must already be in the registry, a new class can never end up among its own
    // ancestors, and the walk in FindProperty comes to an end.
    if (!baseName.empty()) {
        base = Find(baseName);
        if (!base)
            throw Exception("Class " + name + " is declared before its base class " + baseName);
    }
    // Each class lives in its own heap object, so the base_ pointers of descendants and the
    // references returned here stay valid as the map grows.
    std::unique_ptr<TComponentClass>& entry = classes_[name];
    if (!entry) {
        entry = std::make_unique<TComponentClass>(name, base, std::move(factory));
    } else if (factory) {
        // An empty factory leaves the earlier one in place, and the entry keeps the base it was
        // first given.
        entry->factory_ = std::move(factory);  // declared again: keep the properties
    }
    return *entry;
}

const TComponentClass* TClassRegistry::Find(const std::string& name) const
{
    const auto found = classes_.find(name);
    return found == classes_.end() ? nullptr : found->second.get();
}

// The standard classes are registered into a local registry that is then moved out. The moved map
// still holds the same heap objects, so the base_ pointers between them survive.
TClassRegistry& ClassRegistry()
{
    static TClassRegistry registry = [] {
        TClassRegistry standard;
        RegisterStandardClasses(standard);
        return standard;
    }();
    return registry;
}

std::any TFormClassInfo::BindHandler(const std::string& name, TForm& form, const std::type_info& eventType) const
{
    const auto found = handlers_.find(name);
    if (found == handlers_.end())
        throw Exception(className_ + " has no handler " + name);
    // The types must be identical, not merely convertible: TFormLoadContext::Handler takes the
    // result out with any_cast, which accepts exactly the stored type.
    if (*found->second.EventType != eventType)
        throw Exception("handler " + name + " does not fit this event");
    return found->second.Bind(form);
}

// False means that the form class has no such field, which the caller may accept; a field that
// exists but refuses the component throws.
bool TFormClassInfo::AssignField(const std::string& name, TForm& form, TComponent* component) const
{
    const auto found = fields_.find(name);
    if (found == fields_.end())
        return false;
    if (!found->second(form, component))
        throw Exception("field " + name + " of " + className_ + " cannot hold a component of this class");
    return true;
}

// The names come in the map's sorted order, not in the order of declaration.
std::vector<std::string> TFormClassInfo::FieldNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, assign] : fields_)
        names.push_back(name);
    return names;
}
