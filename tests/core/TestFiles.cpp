/*
 * Gives each test a folder of its own and reads, writes and checks files in it by text paths. A
 * test builds a path with operator/ and hands it to the free functions; the folder's destructor
 * then clears what they left, read-only files included. Folders share only a counter, which is
 * atomic so that threads may make them at once.
 */
#include "TestFiles.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {
std::atomic<int> folderCount{0};
}

TTempFolder::TTempFolder()
{
    const auto stamp = std::to_string(fs::file_time_type::clock::now().time_since_epoch().count());
    // The counter keeps names apart when two folders get the same clock stamp: they end in -0 and
    // -1.
    fs::path folder = fs::temp_directory_path() / ("velmora-test-" + stamp + "-" + std::to_string(folderCount++));
    fs::create_directories(folder);
    path_ = folder.string();
}

TTempFolder::~TTempFolder()
{
    std::error_code ignored;
    // Write permission comes back first, since Windows can refuse to delete a file that
    // SetReadOnly marked.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    // The walk visits only what lies below path_, so the folder itself needs its own call.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

std::string TTempFolder::operator/(const std::string& name) const
{
    // Joined as text: the library's paths would not keep names in the
    // Windows build's ANSI code page.
    return path_ + static_cast<char>(fs::path::preferred_separator) + name;
}

std::vector<std::string> TTempFolder::FileNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open the file \"" + path + "\"" + (FileExists(path) ? "" : ": it is missing"));
    std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw std::runtime_error("cannot read the file \"" + path + "\"");
    return bytes;
}

void WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path)
{
#ifdef _WIN32
    // Takes the path's bytes in the ANSI code page; a directory counts as existing too.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return fs::exists(path);
#endif
}

void SetReadOnly(const std::string& path, bool readOnly)
{
    const auto writeBits = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // Not an exact undo on POSIX: mode 0644 becomes 0444, then 0666.
    fs::permissions(path, writeBits, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

std::string SourcePath(const std::string& relative)
{
    return (fs::path(VELMORA_SOURCE_DIR) / relative).string();
}

std::string MainFormText()
{
    const std::vector<unsigned char> bytes = ReadWholeFile(VELMORA_MAIN_FORM);
    // ReadWholeFile accepts a file of no bytes, but a form without text is an error here.
    if (bytes.empty())
        throw std::runtime_error(std::string("cannot read ") + VELMORA_MAIN_FORM);
    return std::string(bytes.begin(), bytes.end());
}
