#pragma once
// Folders near and past the system's path limit, and folders named in
// characters that the ANSI code page may not spell: made through the wide
// functions (the long-path form where needed), as another program makes them.

#include <string>
#include <vector>

// A folder whose full path is exactly length characters long, under base,
// holding the given files (empty ones); removed with them when the object
// goes.
class TLongFolder {
public:
    TLongFolder(const std::string& base, std::size_t length, const std::vector<std::string>& files = {"a.bmp"});
    ~TLongFolder();
    TLongFolder(const TLongFolder&) = delete;
    TLongFolder& operator=(const TLongFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::vector<std::wstring> files_;
    std::vector<std::wstring> made_;
};

// The path in the long-path form ("\\?\" and the full path).
std::wstring LongPathForm(const std::string& path);
