/*
 * Lets the user pick a folder in the shell's browser and keeps the result as a path string.
 * Execute calls Allocate, DoBrowse and Deallocate in that order: the first fills BrowseInfo and
 * the blocks it points to, the second passes it to the shell and reads the answer, the third gives
 * the memory back. While the browser is open, the shell calls BrowseCallbackProc, which finds the
 * dialog object through lParam. Two free functions turn Root and Options into shell numbers, and
 * the registration at the end lets form descriptions set the properties by name.
 */
#include "BrowseFoldersDialog.h"

#include "base/ErrorDisplay.h"
#include "base/Graphics.h"
#include "base/TextConversion.h"
#include "forms/ClassRegistry.h"

#include <cstring>

static_assert(sizeof(tagTBrowseFoldersRoot) == 1 && sizeof(TBrowseFoldersFlags) == 1);
// Pins member n to bit n: bffReturnOnlyDirs is member 4, and 1 << 4 is 0x10.
static_assert(TBrowseFoldersFlags{bffReturnOnlyDirs}.Byte() == 0x10);
static_assert(BFFM_INITIALIZED == 1 && BFFM_SETSELECTIONA == 1126);

namespace {

const TBrowseFoldersCalls& ShellCalls()
{
    return PlatformCalls<TBrowseFoldersCalls>();
}

}  // namespace

int BrowseFoldersRootCsidl(tagTBrowseFoldersRoot root)
{
    switch (root) {
    case bfrRecycleBin: return CSIDL_BITBUCKET;
    case bfrControlPanel: return CSIDL_CONTROLS;
    case bfrDesktop: return CSIDL_DESKTOP;
    case bfrDesktopDir: return CSIDL_DESKTOPDIRECTORY;
    case bfrDrives: return CSIDL_DRIVES;
    case bfrFonts: return CSIDL_FONTS;
    case bfrNetHood: return CSIDL_NETHOOD;
    case bfrNetwork: return CSIDL_NETWORK;
    case bfrPersonal: return CSIDL_PERSONAL;
    case bfrPrinters: return CSIDL_PRINTERS;
    case bfrPrograms: return CSIDL_PROGRAMS;
    case bfrRecent: return CSIDL_RECENT;
    case bfrSendTo: return CSIDL_SENDTO;
    case bfrStartMenu: return CSIDL_STARTMENU;
    case bfrStartUp: return CSIDL_STARTUP;
    case bfrTemplates: return CSIDL_TEMPLATES;
    }
    return CSIDL_DESKTOP;  // any other byte value, negative ones included
}

UINT BrowseFoldersFlagsWord(TBrowseFoldersFlags options)
{
    // The browser takes one flag only. The two browse-for modes come last: they
    // confirm items without a file-system path, so any folder option wins over them.
    struct TRule {
        tagTBrowseFoldersFlag member;
        UINT flag;
    };
    static constexpr TRule kOrder[] = {
        {bffDontGoBelowDomain, BIF_DONTGOBELOWDOMAIN}, {bffReturnsAncestors, BIF_RETURNFSANCESTORS},
        {bffReturnOnlyDirs, BIF_RETURNONLYFSDIRS},     {bffStatusText, BIF_STATUSTEXT},
        {bffBrowseForComputer, BIF_BROWSEFORCOMPUTER}, {bffBrowseForPrinter, BIF_BROWSEFORPRINTER},
    };
    // The first match wins and the rest are dropped: for byte 0x11 (bits 0 and 4) the third row
    // matches first, so the result is BIF_RETURNONLYFSDIRS and bffBrowseForComputer has no effect.
    for (const TRule& rule : kOrder)
        if (options.Contains(rule.member))
            return rule.flag;
    return 0;
}

TBrowseFoldersDialog::TBrowseFoldersDialog(TComponent* owner) : TCommonDialog(owner)
{
    // Folder, Title and DisplayName start empty, Root at bfrDesktop, Options
    // [bffReturnOnlyDirs], ResultIdList and the rest of the working state zero.
}

bool TBrowseFoldersDialog::Execute()
{
    // Allocate has already given back whatever it obtained before failing, so there is nothing to
    // clean up here.
    if (!Allocate())
        return false;
    // Deallocate runs however DoBrowse ends: it throws only when out of memory.
    struct TDeallocateAtEnd {
        TBrowseFoldersDialog& dialog;
        ~TDeallocateAtEnd() { dialog.Deallocate(); }
    };
    const TDeallocateAtEnd deallocateAtEnd{*this};
    return DoBrowse();
}

bool TBrowseFoldersDialog::Allocate()
{
    IMalloc* allocator = nullptr;
    if (FAILED(ShellCalls().SHGetMalloc(&allocator)))
        return false;  // whatever a failed call left in allocator is not ours
    // Held from here on, so that Deallocate can release it on the later failure paths.
    ShellAllocator.Reset(allocator);
    // The shell is not told the size of this buffer; it expects room for MAX_PATH characters.
    NameBuffer = TShellBlock<char*>(allocator, static_cast<char*>(allocator->Alloc(kNameBufferSize)));
    if (!NameBuffer) {
        Deallocate();
        return false;
    }
    HWND owner = ShellCalls().GetActiveWindow();
    int csidl = BrowseFoldersRootCsidl(root_);
    PIDLIST_ABSOLUTE root = nullptr;
    if (FAILED(ShellCalls().SHGetSpecialFolderLocation(owner, csidl, &root))) {
        Deallocate();
        return false;
    }
    RootIdList = TShellBlock<PIDLIST_ABSOLUTE>(allocator, root);
    // Deallocate does not clear this structure, so each run starts from zero instead of the
    // previous run's pointers.
    BrowseInfo = BROWSEINFOA{};
    BrowseInfo.hwndOwner = owner;
    // The structure only borrows its pointers: RootIdList, NameBuffer and title_ must stay
    // unchanged until the browser has closed.
    BrowseInfo.pidlRoot = RootIdList.Get();
    BrowseInfo.pszDisplayName = NameBuffer.Get();
    BrowseInfo.lpszTitle = title_.empty() ? nullptr : title_.c_str();
    BrowseInfo.ulFlags = BrowseFoldersFlagsWord(options_);
    BrowseInfo.lpfn = BrowseCallbackProc;
    BrowseInfo.lParam = reinterpret_cast<LPARAM>(this);
    return true;
}

bool TBrowseFoldersDialog::DoBrowse()
{
    // Blocks until the browser closes, and BrowseCallbackProc runs inside this call. Null means
    // that nothing was confirmed.
    PIDLIST_ABSOLUTE confirmed = ShellCalls().SHBrowseForFolderA(&BrowseInfo);
    if (!confirmed)
        return false;
    // Owned before the string work below, which can throw.
    ResultIdList = TShellBlock<PIDLIST_ABSOLUTE>(ShellAllocator.Get(), confirmed);
    // The shell has put the item's display name into NameBuffer.
    const char* name = NameBuffer.Get();
    displayName_.assign(name, strnlen(name, kNameBufferSize));
    // The path as the shell names it, then spelt exactly in the code page: a
    // look-alike spelling would name another folder.
    wchar_t path[MAX_PATH] = {};
    if (!ShellCalls().SHGetPathFromIDListW(ResultIdList.Get(), path))
        return false;  // no file-system path: no folder to hand back, Folder stays
    const TAnsiName spelt = AnsiName(std::wstring(path, wcsnlen(path, MAX_PATH)));
    // Raised before folder_ is assigned, so Folder keeps its old value, though DisplayName is
    // already the new one.
    if (!spelt.Exact)
        RaiseUnspeltName(spelt.Text);
    // As the shell gives it, untrimmed.
    folder_ = spelt.Text;
    return true;
}

// Also called from Allocate when it fails halfway, with some of these owners still empty.
void TBrowseFoldersDialog::Deallocate()
{
    // The blocks go back to the allocator before it is released.
    ResultIdList.Reset();
    RootIdList.Reset();
    NameBuffer.Reset();
    ShellAllocator.Reset();
}

int CALLBACK TBrowseFoldersDialog::BrowseCallbackProc(HWND wnd, UINT message, LPARAM, LPARAM data)
{
    GuardCallback([&] {
        // The shell reports other events here too, such as a changed selection; the starting
        // folder is set just once, when the window is ready.
        if (message != BFFM_INITIALIZED)
            return;
        auto* dialog = reinterpret_cast<TBrowseFoldersDialog*>(data);
        // TRUE says that the last argument is a path string and not an item list.
        ShellCalls().SendMessageA(wnd, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(dialog->folder_.c_str()));
    });
    return 0;
}

// Narrows the range [first, last) from both ends: a 10-byte value with one space before C:\Pics
// and two after gives first 1 and last 8, so 7 bytes are kept. With only blanks, first meets last
// and Folder becomes empty.
void TBrowseFoldersDialog::SetFolder(const std::string& value)
{
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters would be trimmed as well.
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t first = 0;
    std::size_t last = value.size();
    while (first < last && isTrimmed(value[first]))
        ++first;
    while (last > first && isTrimmed(value[last - 1]))
        --last;
    folder_ = value.substr(first, last - first);
}

// DisplayName is not declared, as it is a result of Execute. Folder goes through SetFolder, so a
// value from a form description is trimmed too.
void RegisterBrowseFoldersDialogClass(TClassRegistry& registry)
{
    RegisterCommonDialogClass(registry);
    registry.Add<TBrowseFoldersDialog>("TBrowseFoldersDialog", "TCommonDialog")
        .AnsiString("Folder", &TBrowseFoldersDialog::SetFolder)
        .Enum("Root", &TBrowseFoldersDialog::SetRoot,
              {{"bfrRecycleBin", bfrRecycleBin},
               {"bfrControlPanel", bfrControlPanel},
               {"bfrDesktop", bfrDesktop},
               {"bfrDesktopDir", bfrDesktopDir},
               {"bfrDrives", bfrDrives},
               {"bfrFonts", bfrFonts},
               {"bfrNetHood", bfrNetHood},
               {"bfrNetwork", bfrNetwork},
               {"bfrPersonal", bfrPersonal},
               {"bfrPrinters", bfrPrinters},
               {"bfrPrograms", bfrPrograms},
               {"bfrRecent", bfrRecent},
               {"bfrSendTo", bfrSendTo},
               {"bfrStartMenu", bfrStartMenu},
               {"bfrStartUp", bfrStartUp},
               {"bfrTemplates", bfrTemplates}})
        .Property("Options",
                  [](TComponent& c, const TFormProperty& p, const TFormLoadContext&) {
                      // The same bit layout as TBrowseFoldersFlags, so the combined value can be
                      // used as its byte: bffReturnOnlyDirs with bffStatusText is 0x10 | 0x20 =
                      // 0x30. All six together give 0x3F, which fits.
                      static const std::vector<std::pair<std::string, unsigned>> kMembers = {
                          {"bffBrowseForComputer", 1u << bffBrowseForComputer},
                          {"bffBrowseForPrinter", 1u << bffBrowseForPrinter},
                          {"bffDontGoBelowDomain", 1u << bffDontGoBelowDomain},
                          {"bffReturnsAncestors", 1u << bffReturnsAncestors},
                          {"bffReturnOnlyDirs", 1u << bffReturnOnlyDirs},
                          {"bffStatusText", 1u << bffStatusText},
                      };
                      const auto bits = static_cast<std::uint8_t>(SetValue(p, kMembers));
                      TComponentClass::Cast<TBrowseFoldersDialog>(c).SetOptions(TBrowseFoldersFlags::FromByte(bits));
                  })
        .AnsiString("Title", &TBrowseFoldersDialog::SetTitle);
}
