#pragma once
// The application's title, as TApplication::SetTitle sets it, for the parts
// of the library below the application that show it: the standard error
// display's caption and a tray icon's tip.

#include <string>

void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();
