#pragma once
// Loads a form description into a form: creates its components in the order
// of the text (by class name, from the registry), sets their properties by
// name, binds events to the form's handlers by name, resolves references
// between components, fills the form class's component fields and calls
// Loaded on every component and then on the form. Anything the registry or
// the form class does not know is an Exception naming the line
// ("Form description, line N: ...").

#include <string_view>

class TClassRegistry;
class TForm;
class TFormClassInfo;

// Reads the description text into form (see above).
void ReadForm(TForm& form, const TFormClassInfo& formClass, std::string_view text, const TClassRegistry& registry);
