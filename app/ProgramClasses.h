#pragma once
// The program's own component classes, declared in the class registry beside
// the library's before the main window reads its description.

class TClassRegistry;

// Declares TBrowseFoldersDialog (and its base TCommonDialog). Declaring again
// changes nothing.
void RegisterProgramClasses(TClassRegistry& registry);
