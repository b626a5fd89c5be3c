#include "controls/FileListBox.h"

#include "base/Graphics.h"
#include "base/Handles.h"
#include "base/OSError.h"
#include "base/PathText.h"
#include "base/TextConversion.h"
#include "forms/ClassRegistry.h"

#include <algorithm>
#include <cstring>

namespace {

// Equal as file names: letter case ignored as the file system ignores it.
bool SameFileName(const std::string& a, const std::string& b)
{
    const std::wstring wideA = AnsiToWide(a);
    const std::wstring wideB = AnsiToWide(b);
    return CompareStringOrdinal(wideA.c_str(), static_cast<int>(wideA.size()), wideB.c_str(),
                                static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

// A folder's full path without a trailing delimiter, a root ("C:\") excepted.
std::string NormalFolder(const std::string& folder)
{
    std::string full = FullPath(folder);
    while (full.size() > 3 && EndsWithPathDelimiter(full))
        full.pop_back();
    return full;
}

bool IsExistingFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// A search longer than the system's path limit fails as the ANSI search
// would: no entry stands there whose full path the program could not open.
std::vector<TFileListBox::TEntry> TFileListBox::SearchEntries(const std::wstring& folder, const std::string& mask)
{
    std::wstring pattern = folder;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/')
        pattern += L'\\';
    pattern += AnsiToWide(mask);
    if (pattern.size() >= MAX_PATH)
        RaiseOSError(ERROR_FILENAME_EXCED_RANGE);

    std::vector<TEntry> entries;
    WIN32_FIND_DATAW found;
    const HANDLE first = FindFirstFileW(pattern.c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
            return entries;  // nothing matches
        RaiseOSError(error);
    }
    const TOwnedSearch search(first);
    constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    do {
        if (found.dwFileAttributes & kLeftOut)
            continue;
        TAnsiName name = AnsiName(found.cFileName);
        std::wstring shown = name.Exact ? std::wstring(found.cFileName) : AnsiToWide(name.Text);
        entries.push_back({std::move(name.Text), std::move(shown), {}});
    } while (FindNextFileW(search.Get(), &found));
    return entries;
}

const std::string& TFileListItems::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    return names_[static_cast<size_t>(index)];
}

TFileListBox::TFileListBox(TComponent* owner)
    : TWinControl(owner), folder_(CurrentDirectoryW()), directory_(AnsiName(folder_).Text)
{
    SetTabStop(true);
}

void TFileListBox::SetMask(const std::string& mask)
{
    if (mask == mask_)
        return;
    mask_ = mask;
    if (HandleAllocated())
        ReadFileNames();
}

void TFileListBox::SetItemHeight(int height)
{
    if (height <= 0)
        throw Exception("Invalid item height: " + std::to_string(height));
    itemHeight_ = height;
    ApplyRowHeight();
}

int TFileListBox::RowHeight() const
{
    const TScreenDC dc(GetDC(nullptr));
    HGDIOBJ previous = SelectObject(dc.Get(), Font().Handle());
    TEXTMETRICW metrics{};
    const bool measured = GetTextMetricsW(dc.Get(), &metrics) != FALSE;
    SelectObject(dc.Get(), previous);
    return measured ? std::max(itemHeight_, static_cast<int>(metrics.tmHeight)) : itemHeight_;
}

void TFileListBox::ScaleBy(int multiplier, int divider)
{
    TWinControl::ScaleBy(multiplier, divider);
    if (divider != 0 && multiplier != divider)
        itemHeight_ = std::max(1, MulDiv(itemHeight_, multiplier, divider));
    ApplyRowHeight();
}

void TFileListBox::ApplyRowHeight()
{
    if (HWND list = ExistingHandle())
        SendMessageW(list, LB_SETITEMHEIGHT, 0, RowHeight());
}

const TFileListItems& TFileListBox::Items()
{
    Handle();
    return items_;
}

int TFileListBox::ItemIndex()
{
    return static_cast<int>(SendMessageW(Handle(), LB_GETCURSEL, 0, 0));
}

std::string TFileListBox::FileName()
{
    const int index = ItemIndex();
    if (index < 0 || index >= items_.Count())
        return {};
    return JoinPath(directory_, items_.Strings(index));
}

// Writing FileName, in four steps:
//  1. An empty text, or the current FileName (letter case ignored): nothing.
//  2. The text is split at its last delimiter into a folder and a last part; a
//     bare name lies in the list's folder. A last part that is not an existing
//     file names a sub-folder of the folder. A folder that does not exist is
//     the system's not-found error, and nothing has changed.
//  3. Another folder than the list's (letter case ignored) becomes the
//     process's current directory; the entries are read again, nothing
//     selected, and OnChange fires.
//  4. With a file part, its entry (letter case ignored) is selected and
//     OnChange fires, unless it was selected already. A file without an entry
//     (a hidden or system file, or one the mask leaves out) leaves nothing
//     selected.
void TFileListBox::SetFileName(const std::string& text)
{
    if (text.empty() || SameFileName(text, FileName()))
        return;

    const size_t nameStart = NameStart(text);
    std::string folder = nameStart == 0 ? directory_ : text.substr(0, nameStart);
    std::string filePart = text.substr(nameStart);
    if (!filePart.empty() && !IsExistingFile(JoinPath(folder, filePart))) {
        folder = JoinPath(folder, filePart);
        filePart.clear();
    }
    folder = NormalFolder(folder);
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        RaiseLastOSError();
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        RaiseOSError(ERROR_DIRECTORY);

    if (!SameFileName(folder, directory_)) {
        // Read before the list moves: a folder it cannot read is refused.
        std::vector<TEntry> entries = SearchEntries(AnsiToWide(folder), mask_);
        if (!SetCurrentDirectoryA(folder.c_str()))
            RaiseLastOSError();
        folder_ = CurrentDirectoryW();
        directory_ = AnsiName(folder_).Text;
        ShowEntries(entries);
    }

    if (filePart.empty())
        return;
    int found = -1;
    for (int i = 0; i < items_.Count() && found < 0; ++i)
        if (SameFileName(items_.names_[static_cast<size_t>(i)], filePart))
            found = i;
    if (found != ItemIndex())
        Select(found);
}

void TFileListBox::Select(int index)
{
    SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    changeIndex_ = index;
    Change();
}

void TFileListBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TFileListBox::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.ClassName = L"LISTBOX";
    // Unsorted: the entries are sorted before they go in, which is much
    // quicker for large folders than letting the list box place each one.
    params.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TFileListBox::HandleCreated()
{
    ApplyRowHeight();
    ReadFileNames();
}

void TFileListBox::FontChanged()
{
    TWinControl::FontChanged();  // a new font resets the list box's row height
    ApplyRowHeight();
}

bool TFileListBox::HandleNotification(TMessage& message)
{
    if (message.Msg != WM_COMMAND || HIWORD(message.WParam) != LBN_SELCHANGE)
        return false;
    const int index = ItemIndex();
    if (index != changeIndex_) {
        changeIndex_ = index;
        Change();
    }
    return true;
}

void TFileListBox::ReadFileNames()
{
    std::vector<TEntry> entries;
    try {
        entries = SearchEntries(folder_, mask_);
    } catch (const Exception&) {
        // The list's own folder, which it entered before: it shows what it can read.
    }
    ShowEntries(entries);
}

void TFileListBox::ShowEntries(std::vector<TEntry>& entries)
{
    HWND list = Handle();
    // The list box compares its entries with CompareString in its own
    // locale, letter case ignored; sort keys give the same order.
    const LCID locale = static_cast<LCID>(SendMessageW(list, LB_GETLOCALE, 0, 0));
    constexpr DWORD kSortFlags = LCMAP_SORTKEY | NORM_IGNORECASE;
    size_t characters = 0;
    for (TEntry& entry : entries) {
        characters += entry.Wide.size() + 1;
        const int length = static_cast<int>(entry.Wide.size());
        BYTE key[512];
        int keySize =
            LCMapStringW(locale, kSortFlags, entry.Wide.c_str(), length, reinterpret_cast<LPWSTR>(key), sizeof key);
        if (keySize > 0) {
            entry.SortKey.assign(reinterpret_cast<const char*>(key), static_cast<size_t>(keySize));
        } else {
            keySize = LCMapStringW(locale, kSortFlags, entry.Wide.c_str(), length, nullptr, 0);
            entry.SortKey.resize(static_cast<size_t>(keySize));
            LCMapStringW(locale, kSortFlags, entry.Wide.c_str(), length, reinterpret_cast<LPWSTR>(entry.SortKey.data()),
                         keySize);
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TEntry& a, const TEntry& b) { return a.SortKey < b.SortKey; });

    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_INITSTORAGE, entries.size(), characters * sizeof(wchar_t));
    items_.names_.clear();
    items_.names_.reserve(entries.size());
    for (TEntry& entry : entries) {
        // Straight to the list box's own procedure: thousands of entries would
        // otherwise spend most of their time in the message routing.
        TMessage add{LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.Wide.c_str()), 0};
        DefaultHandler(add);
        items_.names_.push_back(std::move(entry.Name));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);

    changeIndex_ = -1;
    Change();
}

void RegisterFileListBoxClass(TClassRegistry& registry)
{
    registry.Add<TFileListBox>("TFileListBox", "TWinControl")
        .AnsiString("Mask", &TFileListBox::SetMask)
        .Integer("ItemHeight", &TFileListBox::SetItemHeight)
        .Event("OnChange", &TFileListBox::OnChange);
}
