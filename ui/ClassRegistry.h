#pragma once
// The class registry: what a form description may name. For each component
// class, a factory and the setters of its properties by name (a class also
// finds the setters of its base classes); for each form class, its handlers
// and component fields by name (TFormClass).
//
// A component file declares its class in one function, e.g.
//
//   void RegisterSpeedButtonClass(TClassRegistry& registry)
//   {
//       registry.Add<TSpeedButton>("TSpeedButton", "TWinControl")
//           .Event("OnClick", &TSpeedButton::OnClick);
//   }
//
// and RegisterStandardClasses (ui/StandardClasses.cpp) calls every such
// function of the library. Registration is explicit on purpose: a static
// library drops objects that register themselves and nothing references.

#include "Component.h"
#include "Exception.h"
#include "FormText.h"
#include "Graphics.h"

#include <any>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class TForm;
class TFormClassInfo;

// Where a new component goes: the form that owns every component of its
// description, and the component whose object block encloses this one's (the
// form itself for a top-level object; the popup menu for a menu item).
struct TCreateContext {
    TForm& Form;
    TComponent& Owner;      // the form, as the owner of what it creates
    TComponent& Container;
};

// What a property setter may ask of the description being loaded.
class TFormLoadContext {
public:
    TFormLoadContext(TForm& form, const TFormClassInfo& formClass) : form_(form), formClass_(formClass) {}

    TForm& Form() const { return form_; }

    // The form's handler of that name as the event type TEvent
    // (std::function<void(Args...)>); an Exception when there is none or it
    // takes other arguments.
    template <class TEvent>
    TEvent Handler(const std::string& name) const
    {
        const std::any bound = BindHandler(name, typeid(TEvent));
        return std::any_cast<TEvent>(bound);
    }

    // Runs resolve with the component of that name once the whole description
    // has been read (so that a property may name a component further down);
    // an unknown name is an error on the given line.
    void Reference(const std::string& name, int line, std::function<void(TComponent*)> resolve) const;

private:
    friend class TFormReader;
    std::any BindHandler(const std::string& name, const std::type_info& eventType) const;

    struct TFixup {
        std::string Name;
        int Line;
        std::function<void(TComponent*)> Resolve;
    };
    TForm& form_;
    const TFormClassInfo& formClass_;
    mutable std::vector<TFixup> fixups_;
};

// Reading values: each throws an Exception saying what was expected when the
// value is of another kind or out of range.
int IntegerValue(const TFormProperty& property);
bool BooleanValue(const TFormProperty& property);            // True / False
std::string StringValue(const TFormProperty& property);      // UTF-8
std::string IdentifierValue(const TFormProperty& property);
template <class E>
using TEnumTable = std::initializer_list<std::pair<const char*, E>>;
template <class E>
E EnumValue(const TFormProperty& property, const std::vector<std::pair<std::string, E>>& table)
{
    const std::string name = IdentifierValue(property);
    for (const auto& [member, value] : table)
        if (member == name)
            return value;
    throw Exception(property.Name + " cannot be " + name);
}
// A colour: a colour identifier (clBtnFace) or a number ($00BBGGRR).
TColor ColorValue(const TFormProperty& property);
// A character set: an identifier (DEFAULT_CHARSET, HANGEUL_CHARSET, ...) or a number.
int CharsetValue(const TFormProperty& property);
// A set of identifiers, as the bits that the table gives each member.
unsigned SetValue(const TFormProperty& property, const std::vector<std::pair<std::string, unsigned>>& table);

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
            fontOf(c).SetStyle(SetValue(p, {{"fsBold", fsBold}, {"fsItalic", fsItalic},
                                            {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}}));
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
        return Add(name, baseName, [](const TCreateContext& context) -> TComponent* {
            return new C(&context.Owner);
        });
    }
    const TComponentClass* Find(const std::string& name) const;

private:
    std::map<std::string, std::unique_ptr<TComponentClass>> classes_;
};

// The program's registry, with the library's classes declared on first use.
// A program declares its own classes in it before it creates its forms.
TClassRegistry& ClassRegistry();

// Declares every class of the library (ui/StandardClasses.cpp).
void RegisterStandardClasses(TClassRegistry& registry);

// What one form class offers its description: its handlers and its
// component fields by name. Built once per class with TFormClass<TClass>.
class TFormClassInfo {
public:
    explicit TFormClassInfo(std::string className) : className_(std::move(className)) {}
    virtual ~TFormClassInfo() = default;

    // The class name that the description's top object must give.
    const std::string& ClassName() const { return className_; }

    bool HasHandler(const std::string& name) const { return handlers_.count(name) != 0; }
    // The handler bound to the form as std::function<void(Args...)>, held in
    // a std::any; an Exception when the event type differs.
    std::any BindHandler(const std::string& name, TForm& form, const std::type_info& eventType) const;

    // Stores component in the field of that name; false when the class has
    // no such field, an Exception when the component is of another class.
    bool AssignField(const std::string& name, TForm& form, TComponent* component) const;
    // The names of all fields, for checking that the description fills each.
    std::vector<std::string> FieldNames() const;

protected:
    struct THandler {
        const std::type_info* EventType;
        std::function<std::any(TForm&)> Bind;
    };
    std::string className_;
    std::map<std::string, THandler> handlers_;
    std::map<std::string, std::function<bool(TForm&, TComponent*)>> fields_;
};

// The table of a form class F (derived from TForm):
//
//   const TFormClass<TWin_Main>& Win_MainClass()
//   {
//       static const TFormClass<TWin_Main> formClass = TFormClass<TWin_Main>("TWin_Main")
//           .Field("Btn_Apply", &TWin_Main::Btn_Apply)
//           .Handler("Btn_ApplyClick", &TWin_Main::Btn_ApplyClick)
//           .Handler("FormCloseQuery", &TWin_Main::FormCloseQuery);
//       return formClass;
//   }
template <class F>
class TFormClass : public TFormClassInfo {
public:
    explicit TFormClass(std::string className) : TFormClassInfo(std::move(className)) {}

    template <class C>
    TFormClass& Field(const std::string& name, C* F::*field)
    {
        fields_[name] = [field](TForm& form, TComponent* component) {
            C* typed = dynamic_cast<C*>(component);
            if (!typed)
                return false;
            static_cast<F&>(form).*field = typed;
            return true;
        };
        return *this;
    }

    template <class... Args>
    TFormClass& Handler(const std::string& name, void (F::*handler)(Args...))
    {
        using TEvent = std::function<void(Args...)>;
        handlers_[name] = THandler{&typeid(TEvent), [handler](TForm& form) -> std::any {
                                       F* self = &static_cast<F&>(form);
                                       return TEvent([self, handler](Args... args) {
                                           (self->*handler)(std::forward<Args>(args)...);
                                       });
                                   }};
        return *this;
    }
};
