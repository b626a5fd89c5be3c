#pragma once
// The classes that Velmora's form descriptions may name: the library's that
// the main window uses and the program's own, in one registry made on first
// use. Only these are linked into the program.

class TClassRegistry;

const TClassRegistry& ProgramClasses();

// Declares the same classes in registry (declaring again changes nothing).
void RegisterProgramClasses(TClassRegistry& registry);
