#pragma once
// The few system calls that a safe file replacement needs, one implementation
// per platform (FileReplace_win.cpp, FileReplace_posix.cpp).

#include <cstdio>
#include <string>

// Flushes a written file's data to the disk. Returns an empty text on
// success, else the system's reason.
std::string FlushToDisk(std::FILE* file);

// Replaces target by source in one step (the target may or may not exist).
// Returns an empty text on success, else the system's reason.
std::string ReplaceInOneStep(const std::string& source, const std::string& target);

// A name for a temporary file beside target, unique to this process.
std::string TemporaryNameBeside(const std::string& target);

// Forgets the last file error, so that LastFileErrorText reports only what follows.
void ClearFileError();

// The system's reason for the last failed C library file call, or an empty
// text when the system recorded none.
std::string LastFileErrorText();
