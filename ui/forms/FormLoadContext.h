#pragma once
// What a property setter may ask of the form description being read: the
// form's handlers by name and the components named further down. The class
// registry's setters take it; the reader (FormReader.h) makes it.

#include <any>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

class TComponent;
class TForm;
class TFormClassInfo;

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
