#pragma once
// The classes that Velmora's form descriptions may name: the library's list
// and the program's own (the folder browse dialog), in one registry made on
// first use.

class TClassRegistry;

const TClassRegistry& ProgramClasses();
