#pragma once
// A form class's table: its handlers and its component fields by name, which
// its description's events and objects are bound to.

#include "base/Component.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

class TForm;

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
                                       // A component that outlives the form's destructor's start
                                       // (its own teardown comes later) calls nothing of it.
                                       std::weak_ptr<void> alive = self->HandlerLifetime();
                                       return TEvent([self, handler, alive](Args... args) {
                                           if (!alive.expired())
                                               (self->*handler)(std::forward<Args>(args)...);
                                       });
                                   }};
        return *this;
    }
};
