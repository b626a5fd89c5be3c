#pragma once
// Settings records for the save's tests: a record naming a folder, its bytes
// as the file holds them, bytes of a given length unlike any record, and
// what a save reports.

#include "Exception.h"
#include "SettingsRecord.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline TSettingsRecord RecordNaming(const std::string& folder)
{
    TSettingsRecord record;
    std::memset(&record, 0, sizeof record);
    CopyToField(record.ImageDir, folder);
    record.RandomAtStart = 1;
    return record;
}

inline Bytes RecordBytes(const TSettingsRecord& record)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(&record);
    return Bytes(begin, begin + sizeof record);
}

inline Bytes Pattern(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(0x80 + i % 97);
    return bytes;
}

// The message of the Exception that the save throws; an empty text when it
// throws none.
inline std::string SaveFailure(const std::function<void()>& save)
{
    try {
        save();
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}
