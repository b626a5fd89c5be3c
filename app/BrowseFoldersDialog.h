#pragma once
// TBrowseFoldersDialog: a non-visual component that lets the user pick a
// folder in the shell's folder browser. Set Root, Options, Title and Folder
// (all optional), call Execute, and after a true result read Folder (the
// file-system path) and DisplayName (the shell's name of the item).
//
// Shell resources are held only while Execute runs: Allocate obtains them,
// DoBrowse runs the browser, Deallocate gives every one of them back (also
// when DoBrowse throws). Each is held by its owner (base/Handles.h).

#include "PlatformCalls.h"
#include "base/Handles.h"
#include "components/CommonDialog.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <initializer_list>
#include <string>

// The shell folder at the top of the browser's tree; one signed byte.
enum tagTBrowseFoldersRoot : std::int8_t {
    bfrRecycleBin,
    bfrControlPanel,
    bfrDesktop,
    bfrDesktopDir,
    bfrDrives,
    bfrFonts,
    bfrNetHood,
    bfrNetwork,
    bfrPersonal,
    bfrPrinters,
    bfrPrograms,
    bfrRecent,
    bfrSendTo,
    bfrStartMenu,
    bfrStartUp,
    bfrTemplates,
};

enum tagTBrowseFoldersFlag : std::uint8_t {
    bffBrowseForComputer,
    bffBrowseForPrinter,
    bffDontGoBelowDomain,
    bffReturnsAncestors,
    bffReturnOnlyDirs,
    bffStatusText,
};

// A set of tagTBrowseFoldersFlag in one byte: member n is bit n.
class TBrowseFoldersFlags {
public:
    constexpr TBrowseFoldersFlags() = default;
    constexpr TBrowseFoldersFlags(std::initializer_list<tagTBrowseFoldersFlag> members)
    {
        for (tagTBrowseFoldersFlag member : members)
            bits_ = static_cast<std::uint8_t>(bits_ | (1u << member));
    }
    static constexpr TBrowseFoldersFlags FromByte(std::uint8_t bits)
    {
        TBrowseFoldersFlags flags;
        flags.bits_ = bits;
        return flags;
    }

    constexpr std::uint8_t Byte() const { return bits_; }
    constexpr bool Contains(tagTBrowseFoldersFlag member) const { return (bits_ >> member) & 1u; }
    constexpr bool operator==(const TBrowseFoldersFlags&) const = default;

private:
    std::uint8_t bits_ = 0;
};

// The shell's CSIDL number for a Root; any other byte value gives the desktop.
int BrowseFoldersRootCsidl(tagTBrowseFoldersRoot root);

// The browser's ulFlags for Options: exactly one shell flag, that of the first
// member found in the order DontGoBelowDomain, ReturnsAncestors,
// ReturnOnlyDirs, StatusText, BrowseForComputer, BrowseForPrinter; 0 for none.
UINT BrowseFoldersFlagsWord(TBrowseFoldersFlags options);

// The shell calls that Execute makes, through PlatformCalls (PlatformCalls.h).
// The defaults are the system's own; tests put their stand-ins in place.
struct TBrowseFoldersCalls {
    HRESULT(WINAPI* SHGetMalloc)(IMalloc** allocator) = ::SHGetMalloc;
    HRESULT(WINAPI* SHGetSpecialFolderLocation)
    (HWND owner, int csidl, PIDLIST_ABSOLUTE* idList) = ::SHGetSpecialFolderLocation;
    PIDLIST_ABSOLUTE(WINAPI* SHBrowseForFolderA)(LPBROWSEINFOA info) = ::SHBrowseForFolderA;
    BOOL(WINAPI* SHGetPathFromIDListW)(PCIDLIST_ABSOLUTE idList, LPWSTR path) = ::SHGetPathFromIDListW;
    HWND(WINAPI* GetActiveWindow)() = ::GetActiveWindow;
    LRESULT(WINAPI* SendMessageA)(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) = ::SendMessageA;
};

class TClassRegistry;

class TBrowseFoldersDialog : public TCommonDialog {
public:
    explicit TBrowseFoldersDialog(TComponent* owner);
    ~TBrowseFoldersDialog() override = default;

    // Shows the browser modally. True when the user confirmed a folder with a
    // file-system path (Folder and DisplayName then hold it); false when the
    // user cancelled or the browser could not be set up, with every property
    // unchanged. A confirmed item without a file-system path gives false too,
    // with Folder unchanged and DisplayName already set to the item's name.
    // A folder whose path the code page cannot spell exactly is an error
    // (RaiseUnspeltName, TextConversion.h), with Folder unchanged.
    bool Execute() override;

    const std::string& Folder() const { return folder_; }
    void SetFolder(const std::string& value);  // stored without bytes <= 0x20 at either end
    const std::string& DisplayName() const { return displayName_; }
    tagTBrowseFoldersRoot Root() const { return root_; }
    void SetRoot(tagTBrowseFoldersRoot value) { root_ = value; }
    TBrowseFoldersFlags Options() const { return options_; }
    void SetOptions(TBrowseFoldersFlags value) { options_ = value; }
    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& value) { title_ = value; }

protected:
    // The three steps of Execute.
    bool Allocate();
    bool DoBrowse();
    void Deallocate();

    // Tells the browser, once it is set up, to show Folder selected.
    static int CALLBACK BrowseCallbackProc(HWND wnd, UINT message, LPARAM param, LPARAM data);

    // Working state, held only while Execute runs. The allocator comes first,
    // so that the blocks it handed out always go back to it before it goes.
    TComPtr<IMalloc> ShellAllocator;
    TShellBlock<PIDLIST_ABSOLUTE> RootIdList;
    TShellBlock<PIDLIST_ABSOLUTE> ResultIdList;
    TShellBlock<char*> NameBuffer;  // kNameBufferSize bytes
    BROWSEINFOA BrowseInfo{};

    static constexpr ULONG kNameBufferSize = MAX_PATH;

private:
    std::string folder_;
    tagTBrowseFoldersRoot root_ = bfrDesktop;
    TBrowseFoldersFlags options_{bffReturnOnlyDirs};
    std::string title_;
    std::string displayName_;
};

// Declares TBrowseFoldersDialog (and its base) in the class registry, so that
// a form description can hold one and set Folder, Root, Options and Title.
void RegisterBrowseFoldersDialogClass(TClassRegistry& registry);
