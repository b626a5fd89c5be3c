#pragma once
// The settings record: three settings in one fixed 2049-byte block, stored
// byte for byte in "Velmora.cfg" in the start-up directory. No header, no
// version: the file is exactly this record.

#include "Exception.h"

#include <cstddef>
#include <string>
#include <string_view>

constexpr std::size_t kPathFieldSize = 1024;
using TPathField = char[kPathFieldSize];

struct TSettingsRecord {
    TPathField ImageDir;          // the file list's folder at the last Apply
    TPathField SelectedFile;      // full path of the image applied last; empty when none was selected
    unsigned char RandomAtStart;  // 1 on, 0 off; any non-zero byte reads as on
};

static_assert(sizeof(TSettingsRecord) == 2049, "the settings file is exactly 2049 bytes");
static_assert(offsetof(TSettingsRecord, ImageDir) == 0);
static_assert(offsetof(TSettingsRecord, SelectedFile) == 1024);
static_assert(offsetof(TSettingsRecord, RandomAtStart) == 2048);

inline constexpr const char* kSettingsFileName = "Velmora.cfg";

// The settings file's path: the start-up directory, a backslash and the file
// name, joined as they stand (a drive root gives two backslashes in a row).
std::string SettingsFilePath(std::string_view startDir);

// Whether a text fits a path field with its terminating NUL.
bool FitsField(std::string_view text);

// Copies the text and one NUL to the field's start; the rest of the field
// keeps what it held. Returns false, and leaves the field alone, when the
// text does not fit.
bool CopyToField(TPathField& field, std::string_view text);

// The field's text: up to its first NUL, or all of its bytes when it has none.
std::string FieldText(const TPathField& field);

inline bool IsRandomAtStart(const TSettingsRecord& record)
{
    return record.RandomAtStart != 0;
}

// Reads up to 2049 bytes of the file into the record's beginning, in one read.
// Returns whether the file opened; a missing or unreadable file leaves the
// record as it was, and a short file fills only the record's beginning.
bool LoadSettingsRecord(TSettingsRecord& record, const std::string& path);

// Stores the whole record in the file at path, so that the file is always
// either the previous record or the new one: the 2049 bytes go to a
// temporary file beside it, are checked and flushed to disk, and then replace
// the file in one step. Where path reaches the file through symbolic links,
// all of that happens beside the real file and the links stay. The record is
// written over the file's bytes in place instead where the file has other
// names (hard links), where the folder refuses the temporary file or the old
// file's backup name, and where another program holds the file open and lets
// others write it. The temporary file is written through TSettingsFileCalls
// (SettingsFileCalls.h).
//
// A save that fails throws Exception("Cannot save the settings to
// \"<path>\". <the reason>"), the reason in words for the user. The file
// then keeps its previous content and no temporary file is left behind,
// unless it holds the only copy of the new settings (the reason says so).
void SaveSettingsRecord(const TSettingsRecord& record, const std::string& path);

// The save that the Apply button makes: the list's folder, its selection and
// the random switch go into the record, then the record is stored. A text
// that does not fit its field refuses the save and changes nothing; otherwise
// the record is updated even when the file cannot be written. Errors as
// SaveSettingsRecord's.
void SaveOnApply(TSettingsRecord& record, const std::string& path, std::string_view imageDir,
                 std::string_view selectedFile, bool randomAtStart);

// The save that the random switch makes: only RandomAtStart changes, even
// when the file cannot be written. Errors as SaveSettingsRecord's.
void SaveOnSwitchChange(TSettingsRecord& record, const std::string& path, bool randomAtStart);
