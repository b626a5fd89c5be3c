/*
 * Looks up a form class's handlers and fields by name and checks that their types fit before
 * binding or storing anything.
 */
#include "forms/FormClass.h"

#include "Exception.h"

std::any TFormClassInfo::BindHandler(const std::string& name, TForm& form, const std::type_info& eventType) const
{
    const auto found = handlers_.find(name);
    if (found == handlers_.end())
        throw Exception(className_ + " has no handler " + name);
    // The std::any can be unpacked only as exactly this type, so a different signature is refused
    // here.
    if (*found->second.EventType != eventType)
        throw Exception("handler " + name + " does not fit this event");
    return found->second.Bind(form);
}

bool TFormClassInfo::AssignField(const std::string& name, TForm& form, TComponent* component) const
{
    const auto found = fields_.find(name);
    if (found == fields_.end())
        return false;
    // False also for a null component, since the cast in Field then gives null.
    if (!found->second(form, component))
        throw Exception("field " + name + " of " + className_ + " cannot hold a component of this class");
    return true;
}

std::vector<std::string> TFormClassInfo::FieldNames() const
{
    std::vector<std::string> names;
    for (const auto& [name, assign] : fields_)
        names.push_back(name);
    return names;
}
