#pragma once
// The few system calls that a safe file replacement needs, one implementation
// per platform (FileReplace_win.cpp, FileReplace_posix.cpp). A step that the
// system refuses throws TFileReplaceError with the system's reason.

#include "Exception.h"

#include <cstdio>
#include <string>

// A refused step: the message is the system's reason.
class TFileReplaceError : public Exception {
public:
    explicit TFileReplaceError(const std::string& reason, bool sourceKept = false)
        : Exception(reason), sourceKept_(sourceKept)
    {
    }
    // After a failed PutInPlace: source holds the only copy of the new
    // content and must stay (the message then says where the files are).
    bool SourceKept() const { return sourceKept_; }

private:
    bool sourceKept_;
};

// Flushes a written file's data to the disk.
void FlushToDisk(std::FILE* file);

// The file that a save of path writes, and how.
struct TSaveTarget {
    // The file itself: path, or where the symbolic links on its way (of the
    // file or of a folder) lead, so that a save changes the file and never
    // the links. path itself when the file does not exist yet.
    std::string Path;
    bool Exists = false;
    // The file must be written over in place: it has other names (hard
    // links) that are to see the new content, or its real path cannot be
    // spelt in the ANSI code page.
    bool InPlace = false;
};
TSaveTarget FindSaveTarget(const std::string& path);

// Writes bytes over the existing file target in place: over the old bytes,
// then the file ends after them. A read-only file is refused. A write that
// fails part-way puts the old bytes and the old length back.
void WriteInPlace(const std::string& target, const std::string& bytes);

// Puts the finished file source in target's place (target may or may not
// exist): in one step where the system can, so that target is always either
// the old file or the new one. Where another program holds target open so
// that it cannot be replaced but lets others write it, source's bytes are
// written over target's in place instead, and so they are where the folder
// refuses the name for the old file. A read-only target is refused. On
// success source is gone. On failure target keeps its old content and source
// is left for the caller to remove, unless the error's SourceKept says that
// it holds the only copy left.
//
// Both try again where the system refuses only for a moment, because another
// program has the file open or is replacing it just then (a second copy of
// this program saving the same file at the same instant, a virus scanner
// reading the new file): a few times, a short pause apart. A refusal that
// lasts is reported once the tries are spent.
void PutInPlace(const std::string& source, const std::string& target);

// A name for a temporary file beside target, unique to this process.
std::string TemporaryNameBeside(const std::string& target);

// Forgets the last file error, so that LastFileErrorText reports only what follows.
void ClearFileError();

// The system's reason for the last failed C library file call, or an empty
// text when the system recorded none.
std::string LastFileErrorText();
