/*
 * Parses the text into a tree of objects and walks it depth first: each component is made, gets
 * its properties, and then its children are made inside it. Setters work through one shared
 * TFormLoadContext, which binds handlers at once but queues references to components; the queue is
 * run after the walk, when the names are all known. Fields and the Loaded calls follow. Failure
 * leaves by exception, and nothing here undoes what was already set or created.
 */
#include "forms/FormReader.h"

#include "forms/ClassRegistry.h"
#include "forms/Form.h"
#include "forms/FormClass.h"
#include "window/WinControl.h"

#include <set>

class TFormReader {
public:
    TFormReader(TForm& form, const TFormClassInfo& formClass, const TClassRegistry& registry)
        : form_(form), formClass_(formClass), registry_(registry), context_(form, formClass)
    {
    }

    void Read(std::string_view text)
    {
        const TFormObject root = ParseFormText(text);
        if (root.ClassName != formClass_.ClassName())
            throw TFormTextError(root.Line,
                                 "the description is of " + root.ClassName + ", not of " + formClass_.ClassName());
        const TComponentClass* formType = registry_.Find("TForm");
        if (!formType)
            throw TFormTextError(root.Line, "the class registry does not know TForm");
        form_.SetName(root.Name);
        form_.SetLoading(true);
        // Keeps a child from taking the form's name, which Find would resolve to the form.
        names_.insert(root.Name);
        SetProperties(form_, *formType, root);
        for (const TFormObject& child : root.Children)
            Create(child, form_);
        ResolveReferences();
        AssignFields(root);
        // The flags are all cleared before the first Loaded runs, so a Loaded that looks at
        // another component finds it past loading.
        for (const TCreated& created : created_)
            created.Component->SetLoading(false);
        form_.SetLoading(false);
        for (const TCreated& created : created_)
            created.Component->Loaded();
        form_.Loaded();
    }

private:
    struct TCreated {
        TComponent* Component;
        int Line;
    };

    void Create(const TFormObject& object, TComponent& container)
    {
        const TComponentClass* type = registry_.Find(object.ClassName);
        if (!type || !type->CanCreate())
            throw TFormTextError(object.Line, "unknown class " + object.ClassName);
        if (!names_.insert(object.Name).second)
            throw TFormTextError(object.Line, "a second component named " + object.Name);
        TComponent* component = nullptr;
        try {
            component = type->Create(TCreateContext{form_, form_, container});
        } catch (const std::exception& error) {
            throw TFormTextError(object.Line, error.what());
        }
        if (!component)
            throw TFormTextError(object.Line, "cannot create a " + object.ClassName);
        component->SetName(object.Name);
        component->SetLoading(true);
        // Recorded in the order of the text, container before contents; Find, AssignFields and the
        // Loaded calls go through the list in that order.
        created_.push_back(TCreated{component, object.Line});
        // The parent is set before the properties, so a setter that uses OwnFont starts from a
        // copy of the parent's font. Components that are not controls have no parent and skip
        // this.
        if (auto* control = dynamic_cast<TControl*>(component)) {
            auto* parent = dynamic_cast<TWinControl*>(&container);
            if (!parent)
                throw TFormTextError(object.Line, container.Name() + " cannot hold the control " + object.Name);
            control->SetParent(parent);
        }
        SetProperties(*component, *type, object);
        for (const TFormObject& child : object.Children)
            Create(child, *component);
    }

    void SetProperties(TComponent& component, const TComponentClass& type, const TFormObject& object)
    {
        for (const TFormProperty& property : object.Properties) {
            const TPropertySetter* setter = type.FindProperty(property.Name);
            if (!setter)
                throw TFormTextError(property.Line, type.Name() + " has no property " + property.Name);
            // A TFormTextError already names its line and passes unchanged; other exceptions get
            // the property's line here.
            try {
                (*setter)(component, property, context_);
            } catch (const TFormTextError&) {
                throw;
            } catch (const std::exception& error) {
                throw TFormTextError(property.Line, error.what());
            }
        }
    }

    TComponent* Find(const std::string& name) const
    {
        if (name == form_.Name())
            return &form_;
        for (const TCreated& created : created_)
            if (created.Component->Name() == name)
                return created.Component;
        return nullptr;
    }

    void ResolveReferences()
    {
        // Resolve must not call Reference, since growing the vector would invalidate this loop.
        for (const TFormLoadContext::TFixup& fixup : context_.fixups_) {
            TComponent* component = Find(fixup.Name);
            if (!component)
                throw TFormTextError(fixup.Line, "unknown component " + fixup.Name);
            try {
                fixup.Resolve(component);
            } catch (const std::exception& error) {
                throw TFormTextError(fixup.Line, error.what());
            }
        }
        context_.fixups_.clear();
    }

    // A component for which AssignField returns false is passed over, but a field left unfilled is
    // an error: with fields A and B and components A and C, C is ignored and B throws, on the
    // root's line.
    void AssignFields(const TFormObject& root)
    {
        std::set<std::string> filled;
        for (const TCreated& created : created_) {
            try {
                if (formClass_.AssignField(created.Component->Name(), form_, created.Component))
                    filled.insert(created.Component->Name());
            } catch (const std::exception& error) {
                throw TFormTextError(created.Line, error.what());
            }
        }
        for (const std::string& field : formClass_.FieldNames())
            if (!filled.count(field))
                throw TFormTextError(root.Line,
                                     "no component for the field " + field + " of " + formClass_.ClassName());
    }

    TForm& form_;
    const TFormClassInfo& formClass_;
    const TClassRegistry& registry_;
    TFormLoadContext context_;
    std::set<std::string> names_;
    std::vector<TCreated> created_;
};

void ReadForm(TForm& form, const TFormClassInfo& formClass, std::string_view text, const TClassRegistry& registry)
{
    TFormReader(form, formClass, registry).Read(text);
}

// Unknown names are not noticed here but in ResolveReferences, which reports them with the line
// kept.
void TFormLoadContext::Reference(const std::string& name, int line, std::function<void(TComponent*)> resolve) const
{
    fixups_.push_back(TFixup{name, line, std::move(resolve)});
}

// The result must hold exactly eventType: Handler unpacks it with any_cast, which throws on
// another type.
std::any TFormLoadContext::BindHandler(const std::string& name, const std::type_info& eventType) const
{
    return formClass_.BindHandler(name, form_, eventType);
}
