#pragma once
// The class registry: what a form description may name. For each component
// class, a factory and the setters of its properties by name (a class also
// finds the setters of its base classes). The setters read values with
// PropertyValues.h; a form class's handlers and fields are in FormClass.h.
//
// A component file declares its class in one function, e.g.
//
//   void RegisterSpeedButtonClass(TClassRegistry& registry)
//   {
//       registry.Add<TSpeedButton>("TSpeedButton", "TWinControl")
//           .Event("OnClick", &TSpeedButton::OnClick);
//   }
//
// and StandardClasses.cpp calls each of those functions: the library's one
// list. A program makes its registry from that list and adds its own classes
// (app/ProgramClasses.cpp does for Velmora); each form reads its description
// with the registry it is given. Registration is explicit on purpose: a
// static library drops objects that register themselves and nothing
// references.

#include "Exception.h"
#include "FormText.h"
#include "base/Component.h"
#include "base/Graphics.h"
#include "forms/FormLoadContext.h"
#include "forms/PropertyValues.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TForm;

// Where a new component goes: the form that owns every component of its
// description, and the component whose object block encloses this one's (the
// form itself for a top-level object; the popup menu for a menu item).
struct TCreateContext {
    TForm& Form;
    TComponent& Owner;  // the form, as the owner of what it creates
    TComponent& Container;
};

using TComponentFactory = std::function<TComponent*(const TCreateContext&)>;
using TPropertySetter = std::function<void(TComponent&, const TFormProperty&, const TFormLoadContext&)>;

class TComponentClass {
public:
    TComponentClass(std::string name, const TComponentClass* base, TComponentFactory factory);

    const std::string& Name() const { return name_; }
    const TComponentClass* Base() const { return base_; }
    bool CanCreate() const { return static_cast<bool>(factory_); }
    TComponent* Create(const TCreateContext& context) const { return factory_(context); }

    // The setter of a property (dotted names as written), here or in a base
    // class; null when none has it.
    const TPropertySetter* FindProperty(const std::string& name) const;

    // Any setter.
    TComponentClass& Property(const std::string& name, TPropertySetter setter);

    // One-line declarations. C is the class that holds the accessor; the
    // component being loaded is one of its kind.
    template <class C>
    TComponentClass& Integer(const std::string& name, void (C::*setter)(int))
    {
        return Property(name, [setter](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            (Cast<C>(c).*setter)(IntegerValue(p));
        });
    }
    template <class C>
    TComponentClass& Boolean(const std::string& name, void (C::*setter)(bool))
    {
        return Property(name, [setter](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            (Cast<C>(c).*setter)(BooleanValue(p));
        });
    }
    // A UTF-8 text.
    template <class C>
    TComponentClass& String(const std::string& name, void (C::*setter)(const std::string&))
    {
        return Property(name, [setter](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            (Cast<C>(c).*setter)(StringValue(p));
        });
    }
    // A text of the description (UTF-8) that the component holds as ANSI text.
    template <class C>
    TComponentClass& AnsiString(const std::string& name, void (C::*setter)(const std::string&))
    {
        return Property(name, [setter](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            (Cast<C>(c).*setter)(AnsiStringValue(p));
        });
    }
    template <class C, class E>
    TComponentClass& Enum(const std::string& name, void (C::*setter)(E), TEnumTable<E> members)
    {
        std::vector<std::pair<std::string, E>> table(members.begin(), members.end());
        return Property(name, [setter, table](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            (Cast<C>(c).*setter)(EnumValue(p, table));
        });
    }
    // A set of identifiers, handed over as a bit set.
    template <class C>
    TComponentClass& Set(const std::string& name, void (C::*setter)(unsigned), TEnumTable<unsigned> members)
    {
        std::vector<std::pair<std::string, unsigned>> table(members.begin(), members.end());
        return Property(name, [setter, table](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            (Cast<C>(c).*setter)(SetValue(p, table));
        });
    }
    // An event: the value names a handler of the form, bound to its event member.
    template <class C, class... Args>
    TComponentClass& Event(const std::string& name, std::function<void(Args...)> C::*event)
    {
        return Property(name, [event](TComponent& c, const TFormProperty& p, const TFormLoadContext& context) {
            Cast<C>(c).*event = context.Handler<std::function<void(Args...)>>(IdentifierValue(p));
        });
    }
    // A component named by the value (resolved when the whole description is read).
    template <class C, class T>
    TComponentClass& Reference(const std::string& name, void (C::*setter)(T*))
    {
        return Property(name, [setter, name](TComponent& c, const TFormProperty& p, const TFormLoadContext& context) {
            C* target = &Cast<C>(c);
            context.Reference(IdentifierValue(p), p.Line, [setter, target, name](TComponent* referenced) {
                T* typed = dynamic_cast<T*>(referenced);
                if (!typed)
                    throw Exception(name + " cannot be " + referenced->Name());
                (target->*setter)(typed);
            });
        });
    }
    template <class C>
    TComponentClass& Color(const std::string& name, void (C::*setter)(TColor))
    {
        return Property(name, [setter](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            (Cast<C>(c).*setter)(ColorValue(p));
        });
    }
    // The font properties prefix.Name, .Height, .Size, .Color, .Charset and
    // .Style of the font that font() gives.
    template <class C>
    TComponentClass& Font(const std::string& prefix, TFont& (C::*font)())
    {
        auto fontOf = [font](TComponent& c) -> TFont& { return (Cast<C>(c).*font)(); };
        Property(prefix + ".Name", [fontOf](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            fontOf(c).SetName(StringValue(p));
        });
        Property(prefix + ".Height", [fontOf](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            fontOf(c).SetHeight(IntegerValue(p));
        });
        Property(prefix + ".Size", [fontOf](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            fontOf(c).SetSize(IntegerValue(p));
        });
        Property(prefix + ".Color", [fontOf](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            fontOf(c).SetColor(ColorValue(p));
        });
        Property(prefix + ".Charset", [fontOf](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            fontOf(c).SetCharset(CharsetValue(p));
        });
        return Property(prefix + ".Style", [fontOf](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
            fontOf(c).SetStyle(SetValue(p, {{"fsBold", fsBold},
                                            {"fsItalic", fsItalic},
                                            {"fsUnderline", fsUnderline},
                                            {"fsStrikeOut", fsStrikeOut}}));
        });
    }
    // Accepted and without effect (a setting that only the designer used).
    TComponentClass& Ignore(const std::string& name);

    template <class C>
    static C& Cast(TComponent& component)
    {
        C* typed = dynamic_cast<C*>(&component);
        if (!typed)
            throw Exception(component.Name() + " is not of the class that declares this property");
        return *typed;
    }

private:
    friend class TClassRegistry;

    std::string name_;
    const TComponentClass* base_;
    TComponentFactory factory_;
    std::map<std::string, TPropertySetter> properties_;
};

class TClassRegistry {
public:
    // Declares a class; baseName names an already declared class (empty for
    // none). An empty factory declares a class that holds properties for its
    // descendants but is never created by name. Declaring a name again
    // replaces the earlier declaration's factory and adds to its properties.
    TComponentClass& Add(const std::string& name, const std::string& baseName, TComponentFactory factory);
    // A class created with the form as its owner.
    template <class C>
    TComponentClass& Add(const std::string& name, const std::string& baseName)
    {
        return Add(name, baseName, [](const TCreateContext& context) -> TComponent* { return new C(&context.Owner); });
    }
    const TComponentClass* Find(const std::string& name) const;

private:
    std::map<std::string, std::unique_ptr<TComponentClass>> classes_;
};

// Declares TComponent, TControl, TWinControl and TForm, the classes that
// every form description stands on (forms/BaseClasses.cpp).
void RegisterBaseClasses(TClassRegistry& registry);

// Declares every class of the library (StandardClasses.cpp): the one list
// of them, which programs and tests alike start their registry from.
void RegisterStandardClasses(TClassRegistry& registry);
