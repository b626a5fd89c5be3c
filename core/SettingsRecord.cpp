#include "SettingsRecord.h"

#include "FileReplace.h"
#include "SettingsFileCalls.h"

#include <cstring>
#include <memory>


std::string SettingsFilePath(std::string_view startDir)
{
    std::string path(startDir);
    path += '\\';
    path += kSettingsFileName;
    return path;
}

bool FitsField(std::string_view text)
{
    return text.size() < kPathFieldSize;
}

bool CopyToField(TPathField& field, std::string_view text)
{
    if (!FitsField(text))
        return false;
    if (!text.empty())  // an empty view may hold no pointer at all, which memcpy must not get
        std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

std::string FieldText(const TPathField& field)
{
    const void* nul = std::memchr(field, '\0', kPathFieldSize);
    const std::size_t length = nul ? static_cast<const char*>(nul) - field : kPathFieldSize;
    return std::string(field, length);
}

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string DescribeFailure(const std::string& path, const std::string& reason)
{
    return "Cannot save the settings to \"" + path + "\". " + reason;
}

// The record in a temporary file beside the target, flushed to the disk, and
// that file put in the target's place. A folder that takes no new files may
// still let its file be written: then the record goes over it in place.
void ReplaceWithRecord(const TSaveTarget& target, const std::string& bytes)
{
    const std::string temporary = TemporaryNameBeside(target.Path);
    ClearFileError();
    FilePtr file(std::fopen(temporary.c_str(), "wb"));
    if (!file) {
        const std::string reason = LastFileErrorText();
        if (!target.Exists)
            throw TFileReplaceError(reason);
        return WriteInPlace(target.Path, bytes);
    }
    try {
        const std::size_t written =
            PlatformCalls<TSettingsFileCalls>().Write(bytes.data(), 1, bytes.size(), file.get());
        if (written != bytes.size()) {
            const std::string reason = LastFileErrorText();
            throw TFileReplaceError(reason.empty() ? "The disk is full or the write was interrupted." : reason);
        }
        if (std::fflush(file.get()) != 0)
            throw TFileReplaceError(LastFileErrorText());
        FlushToDisk(file.get());
        if (std::fclose(file.release()) != 0)
            throw TFileReplaceError(LastFileErrorText());
        PutInPlace(temporary, target.Path);
    } catch (const TFileReplaceError& error) {
        file.reset();
        if (!error.SourceKept())
            std::remove(temporary.c_str());
        throw;
    }
}

}  // namespace

bool LoadSettingsRecord(TSettingsRecord& record, const std::string& path)
{
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    // One read of up to a whole record; a short file fills only the beginning.
    (void)std::fread(&record, 1, sizeof record, file.get());
    return true;
}

void SaveSettingsRecord(const TSettingsRecord& record, const std::string& path)
{
    const std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
    try {
        // The file the user has, where it is: through links to the real file,
        // and in place where the file has other names too.
        const TSaveTarget target = FindSaveTarget(path);
        if (target.InPlace)
            WriteInPlace(target.Path, bytes);
        else
            ReplaceWithRecord(target, bytes);
    } catch (const TFileReplaceError& error) {
        throw Exception(DescribeFailure(path, error.Message()));
    }
}

void SaveOnApply(TSettingsRecord& record, const std::string& path, std::string_view imageDir,
                 std::string_view selectedFile, bool randomAtStart)
{
    if (!FitsField(imageDir) || !FitsField(selectedFile))
        throw Exception(DescribeFailure(path, "A path is longer than the settings file can hold (1023 characters)."));
    CopyToField(record.ImageDir, imageDir);
    CopyToField(record.SelectedFile, selectedFile);
    record.RandomAtStart = randomAtStart ? 1 : 0;
    SaveSettingsRecord(record, path);
}

void SaveOnSwitchChange(TSettingsRecord& record, const std::string& path, bool randomAtStart)
{
    record.RandomAtStart = randomAtStart ? 1 : 0;
    SaveSettingsRecord(record, path);
}
