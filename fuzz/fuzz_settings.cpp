// Any bytes as a settings file, followed by a save with any texts: the load
// reads exactly the file's first bytes (at most one record), the field texts
// never reach past their fields, and a save either writes the whole record
// (leaving the bytes after each new text's NUL as they were) or, when its texts
// do not fit or its write stops short, keeps the old file whole and leaves no
// temporary file.
//
// Input: one control byte, two bytes of file length, the file's bytes, then
// the save's two texts separated by a NUL. The control byte picks the save
// (Apply or the random switch), the switch's state and where a write stops.
#include "Exception.h"
#include "FileReplace.h"
#include "SettingsFileCalls.h"
#include "SettingsRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// In memory where the machine has it: every save flushes to the disk.
std::string Folder()
{
    return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[4096];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    return bytes;
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// The settings file's write, stopped after the first bytes.
std::size_t bytesBeforeTheWriteStops = 0;
std::size_t WriteStoppingShort(const void* data, std::size_t size, std::size_t count, std::FILE* file)
{
    return std::fwrite(data, 1, std::min(size * count, bytesBeforeTheWriteStops), file);
}

// Whether the save stored the record; a refused save must say why.
bool Saved(const std::function<void()>& save)
{
    try {
        save();
        return true;
    } catch (const Exception& error) {
        Check(!error.Message().empty());
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = Folder() + "/velmora-fuzz-settings-" + std::to_string(getpid()) + ".cfg";
    if (size < 3)
        return 0;
    const std::uint8_t control = data[0];
    const std::size_t length = std::min<std::size_t>((data[1] | data[2] << 8) % 4200, size - 3);
    const std::uint8_t* file = data + 3;
    const std::string_view rest(reinterpret_cast<const char*>(file + length), size - 3 - length);
    const std::size_t nul = rest.find('\0');
    const std::string_view imageDir = rest.substr(0, nul);
    std::string_view selectedFile = rest.substr(nul == std::string_view::npos ? rest.size() : nul + 1);
    selectedFile = selectedFile.substr(0, selectedFile.find('\0'));

    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file, 1, length, out);
        std::fclose(out);
    }
    const std::vector<unsigned char> before(file, file + length);

    // The load: the file's first bytes, zeros after them.
    TSettingsRecord record;
    std::memset(&record, 0, sizeof record);
    Check(LoadSettingsRecord(record, path));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    const std::size_t read = std::min(length, sizeof record);
    Check(std::memcmp(bytes, file, read) == 0);
    for (std::size_t i = read; i < sizeof record; ++i)
        Check(bytes[i] == 0);
    const std::string folder = FieldText(record.ImageDir);
    const std::string image = FieldText(record.SelectedFile);
    Check(folder.size() <= kPathFieldSize && image.size() <= kPathFieldSize);
    Check(folder.find('\0') == std::string::npos && image.find('\0') == std::string::npos);
    Check(std::memcmp(folder.data(), record.ImageDir, folder.size()) == 0);

    // A save, as Apply or the random switch makes it, sometimes cut short.
    const TSettingsRecord loaded = record;
    const bool onApply = control & 1;
    const bool randomOn = control & 2;
    const std::size_t cut = (control >> 2) % 40 == 0 ? (control * 131u) % sizeof record : sizeof record;
    bool saved = false;
    if (cut < sizeof record) {
        // The record changes in memory as the save's steps say; the write stops short.
        record.RandomAtStart = randomOn ? 1 : 0;
        bytesBeforeTheWriteStops = cut;
        TSettingsFileCalls stoppingShort;
        stoppingShort.Write = WriteStoppingShort;
        TReplacedCalls<TSettingsFileCalls> replaced(stoppingShort);
        saved = Saved([&] { SaveSettingsRecord(record, path); });
        Check(!saved);
    } else if (onApply) {
        saved = Saved([&] { SaveOnApply(record, path, imageDir, selectedFile, randomOn); });
        const bool fits = imageDir.size() < kPathFieldSize && selectedFile.size() < kPathFieldSize;
        Check(saved == fits);
        if (fits) {
            // The new texts with their NULs; every other byte as it was.
            TSettingsRecord expected = loaded;
            std::memcpy(expected.ImageDir, imageDir.data(), imageDir.size());
            expected.ImageDir[imageDir.size()] = '\0';
            std::memcpy(expected.SelectedFile, selectedFile.data(), selectedFile.size());
            expected.SelectedFile[selectedFile.size()] = '\0';
            expected.RandomAtStart = randomOn ? 1 : 0;
            Check(std::memcmp(&expected, &record, sizeof record) == 0);
            Check(FieldText(record.ImageDir) == imageDir && FieldText(record.SelectedFile) == selectedFile);
        } else {
            Check(std::memcmp(&loaded, &record, sizeof record) == 0);
        }
    } else {
        saved = Saved([&] { SaveOnSwitchChange(record, path, randomOn); });
        Check(saved);
        Check(std::memcmp(&loaded, &record, sizeof record - 1) == 0 && record.RandomAtStart == (randomOn ? 1 : 0));
    }

    const std::vector<unsigned char> after = ReadAll(path);
    if (saved) {
        Check(after.size() == sizeof record && std::memcmp(after.data(), &record, sizeof record) == 0);
    } else {
        Check(after == before);  // the old file whole
    }
    Check(!Exists(TemporaryNameBeside(path)));
    return 0;
}
