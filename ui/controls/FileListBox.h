#pragma once
// TFileListBox: a list box that shows the names of the files in one folder
// matching a mask.
//
// The entries are the plain files that the system's file search matches with
// Mask in Directory (folders, hidden and system files left out), sorted as the
// system's list box sorts them (letter case ignored), one plain text row each.
// They are read when the list's window is made (when the list is first shown
// or first asked for its entries or selection) and whenever the folder or the
// mask changes while the window exists; each reading leaves nothing selected.
//
// The list's folder is the process's current directory: writing FileName
// with another folder changes the current directory, and Directory is what
// the system then reports.
//
// OnChange fires after every reading of the entries, when writing FileName
// changes the selection, and when the user moves the selection to another
// entry than the one selected at the last OnChange (a click on the selected
// entry fires nothing).
//
// Paths, names and the mask are ANSI text in the system's code page. A name
// that the code page cannot spell exactly is listed with a '?' for each
// character it cannot spell (AnsiName, TextConversion.h): it names no other
// file, and selecting it by FileName, opening or applying it fails with the
// system's invalid-name error. A folder that the list cannot read (a search
// too long for the system's path limit, access denied) is refused by
// FileName with the system's error, and the list stays where it was.

#include "base/Events.h"
#include "base/PathText.h"
#include "window/WinControl.h"

#include <string>
#include <vector>

class TClassRegistry;

// The entries: their number and the text of entry n (counted from 0).
class TFileListItems {
public:
    int Count() const { return static_cast<int>(names_.size()); }
    // Throws for an index outside 0 .. Count() - 1.
    const std::string& Strings(int index) const;
    const std::string& operator[](int index) const { return Strings(index); }

private:
    friend class TFileListBox;
    std::vector<std::string> names_;
};

class TFileListBox : public TWinControl {
public:
    explicit TFileListBox(TComponent* owner);

    const std::string& Mask() const { return mask_; }
    void SetMask(const std::string& mask);

    // The rows' height in pixels, scaled with the form. The rows are drawn at
    // least as high as the list's font (RowHeight), so that no name is drawn
    // over the next.
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);
    int RowHeight() const;

    void ScaleBy(int multiplier, int divider) override;

    // Makes the window (and reads the entries) when it does not exist yet.
    const TFileListItems& Items();
    // The selected entry's index, -1 for none.
    int ItemIndex();

    const std::string& Directory() const { return directory_; }

    // Read: the selected entry's full path (the folder, a backslash unless the
    // folder ends in one, the name), or an empty text when nothing is selected.
    std::string FileName();
    // Write: moves the list to the text's folder and selects its file (see
    // FileListBox.cpp). Throws the system's not-found error, with nothing
    // changed, when the folder or the file does not exist.
    void SetFileName(const std::string& text);

    TNotifyEvent OnChange;

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    void FontChanged() override;
    bool HandleNotification(TMessage& message) override;

private:
    struct TEntry {
        std::string Name;     // spelt in the code page: exactly, or with '?' where it cannot be (AnsiName)
        std::wstring Wide;    // the text shown: the name as spelt
        std::string SortKey;  // compared bytewise, it orders as the list box's own comparison
    };
    // The plain files in folder (as the system names it) that match the mask;
    // the system's error when the folder cannot be searched.
    static std::vector<TEntry> SearchEntries(const std::wstring& folder, const std::string& mask);
    void ShowEntries(std::vector<TEntry>& entries);

    void ApplyRowHeight();
    void ReadFileNames();
    void Select(int index);
    void Change();

    std::string mask_ = "*.*";
    int itemHeight_ = 16;
    std::wstring folder_;    // the list's folder as the system names it
    std::string directory_;  // and as the code page spells it
    TFileListItems items_;
    int changeIndex_ = -1;  // the entry selected at the last OnChange
};

void RegisterFileListBoxClass(TClassRegistry& registry);
