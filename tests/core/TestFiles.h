#pragma once
// Small file helpers shared by the core's tests: a fresh folder per test and
// whole-file reads and writes.
//
// Paths are joined as text, so that names in the Windows build's ANSI code
// page stay as they are (the C++ library's paths would not keep them);
// FileNames alone goes through the library and wants ASCII names.

#include <string>
#include <vector>

// A new, empty folder under the system's temporary folder, removed with its
// contents when the object goes.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // path_ joined with name by the platform's separator.
    std::string operator/(const std::string& name) const;
    // The names of the files in the folder, sorted.
    std::vector<std::string> FileNames() const;

private:
    std::string path_;
};

// A file's bytes; a file that is missing or cannot be read throws an error
// that names it (never empty bytes that a test would take for a file's).
std::vector<unsigned char> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);
bool FileExists(const std::string& path);
void SetReadOnly(const std::string& path, bool readOnly);

// A path inside the source tree, such as "tests/data/bmpsuite".
std::string SourcePath(const std::string& relative);

// The main window's form description, read from the file that the program
// compiles in (the build gives its path).
std::string MainFormText();
