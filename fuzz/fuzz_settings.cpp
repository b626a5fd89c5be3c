// Any bytes as a settings file: the load reads at most one record and the
// field texts never reach past their fields.
#include "SettingsRecord.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/velmora-fuzz-settings-" + std::to_string(getpid()) + ".cfg";
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    TSettingsRecord record;
    std::memset(&record, 0, sizeof record);
    if (!LoadSettingsRecord(record, path))
        return 0;
    const std::string folder = FieldText(record.ImageDir);
    const std::string image = FieldText(record.SelectedFile);
    if (folder.size() > kPathFieldSize || image.size() > kPathFieldSize)
        __builtin_trap();
    if (size >= sizeof record && std::memcmp(&record, data, sizeof record) != 0)
        __builtin_trap();
    return 0;
}
