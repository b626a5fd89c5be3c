#include "BrowseFoldersShellSupport.h"

TShellLedger* gLedger = nullptr;

namespace {

void Track(const void* block, const std::string& what)
{
    // A failed allocation or a cancelled browse hands out nothing, so it must leave no entry to be
    // given back.
    if (block)
        gLedger->Outstanding[block] = what;
}

// An empty item identifier list, as a stand-in for one that the shell made.
PIDLIST_ABSOLUTE NewStandInIdList()
{
    // An item with a cb of zero ends a list, so these two bytes are a complete one. It is task
    // memory because Free passes it to CoTaskMemFree.
    auto* list = static_cast<PIDLIST_ABSOLUTE>(CoTaskMemAlloc(sizeof(USHORT)));
    list->mkid.cb = 0;
    return list;
}

// Stands in for the shell's task allocator, which under Wine is the COM task allocator.
class TCountingAllocator : public IMalloc {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IMalloc) {
            *object = this;
            // The caller receives a reference of its own and owes a Release for it.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++gLedger->References; }
    // Reaching zero destroys nothing, since the allocator is a static object; the count only
    // serves the test's final check.
    ULONG STDMETHODCALLTYPE Release() override
    {
        gLedger->Calls.push_back("Release");
        ++gLedger->Releases;
        return --gLedger->References;
    }
    void* STDMETHODCALLTYPE Alloc(SIZE_T size) override
    {
        // Logged before the staged failure, so a refused request for 260 bytes still shows as
        // "Alloc 260".
        gLedger->Calls.push_back("Alloc " + std::to_string(size));
        if (gLedger->Stage.FailAlloc)
            return nullptr;
        void* block = CoTaskMemAlloc(size);
        gLedger->NameBlock = block;
        Track(block, "name");
        return block;
    }
    void* STDMETHODCALLTYPE Realloc(void* block, SIZE_T size) override
    {
        gLedger->Calls.push_back("Realloc");
        return CoTaskMemRealloc(block, size);
    }
    void STDMETHODCALLTYPE Free(void* block) override
    {
        // A block given back twice is no longer in the map the second time, so it is noted as a
        // bad free and kept from CoTaskMemFree. Null ends up here too, as Track never enters it.
        auto found = gLedger->Outstanding.find(block);
        if (found == gLedger->Outstanding.end()) {
            gLedger->Calls.push_back("Free ?");
            gLedger->BadFrees.push_back("a block not handed out");
            return;
        }
        // The label has to be read before the erase, which invalidates found.
        gLedger->Calls.push_back("Free " + found->second);
        gLedger->Outstanding.erase(found);
        CoTaskMemFree(block);
    }
    SIZE_T STDMETHODCALLTYPE GetSize(void*) override { return 0; }
    int STDMETHODCALLTYPE DidAlloc(void* block) override { return gLedger->Outstanding.count(block) ? 1 : 0; }
    void STDMETHODCALLTYPE HeapMinimize() override {}
};

TCountingAllocator gAllocator;

HRESULT WINAPI StandInGetMalloc(IMalloc** allocator)
{
    gLedger->Calls.push_back("SHGetMalloc");
    if (gLedger->Stage.FailGetMalloc) {
        *allocator = reinterpret_cast<IMalloc*>(0xBAD);  // nothing to be relied on after a failure
        return E_OUTOFMEMORY;
    }
    // The reference goes out with the pointer; the failure path above adds none, so a caller must
    // not release after it.
    gAllocator.AddRef();
    *allocator = &gAllocator;
    return S_OK;
}

HWND WINAPI StandInGetActiveWindow()
{
    gLedger->Calls.push_back("GetActiveWindow");
    return gLedger->Stage.Real ? ::GetActiveWindow() : gLedger->Stage.ActiveWindow;
}

HRESULT WINAPI StandInGetSpecialFolderLocation(HWND owner, int csidl, PIDLIST_ABSOLUTE* list)
{
    gLedger->Calls.push_back("SHGetSpecialFolderLocation");
    gLedger->RootOwner = owner;
    gLedger->RootCsidl = csidl;
    if (gLedger->Stage.FailFolderLocation) {
        *list = nullptr;
        return E_FAIL;
    }
    if (gLedger->Stage.Real) {
        HRESULT result = ::SHGetSpecialFolderLocation(owner, csidl, list);
        // A failed call returns before Track, so no root list is expected back.
        if (FAILED(result))
            return result;
    } else {
        *list = NewStandInIdList();
    }
    gLedger->RootList = *list;
    Track(*list, "root");
    return S_OK;
}

PIDLIST_ABSOLUTE WINAPI StandInBrowseForFolder(LPBROWSEINFOA info)
{
    gLedger->Calls.push_back("SHBrowseForFolderA");
    gLedger->SeenInfo = *info;
    // SeenInfo copies only the pointers, so the title's text is stored separately to remain
    // readable after the call.
    if (info->lpszTitle)
        gLedger->SeenTitle = info->lpszTitle;
    PIDLIST_ABSOLUTE result = nullptr;
    if (gLedger->Stage.Real) {
        result = ::SHBrowseForFolderA(info);
        if (result)
            gLedger->ShellDisplayName = info->pszDisplayName;
    } else {
        // What the shell does: the callback hears of the set-up and of selection changes.
        HWND browser = reinterpret_cast<HWND>(0x5678);
        // Both notifications arrive before the browse returns, and the callback has to answer 0 to
        // each. The window handle is made up and only good for comparing.
        EXPECT_EQ(info->lpfn(browser, BFFM_INITIALIZED, 0, info->lParam), 0);
        EXPECT_EQ(info->lpfn(browser, BFFM_SELCHANGED, 0, info->lParam), 0);
        // On Cancel the display name buffer stays untouched and the result is null.
        if (!gLedger->Stage.Cancel) {
            lstrcpynA(info->pszDisplayName, gLedger->Stage.DisplayName.c_str(), MAX_PATH);
            result = NewStandInIdList();
        }
    }
    Track(result, "result");
    return result;
}

BOOL WINAPI StandInGetPathFromIDList(PCIDLIST_ABSOLUTE list, LPWSTR path)
{
    gLedger->Calls.push_back("SHGetPathFromIDListW");
    if (gLedger->Stage.Real)
        return ::SHGetPathFromIDListW(list, path);
    if (gLedger->Stage.FailPath) {
        path[0] = L'\0';
        return FALSE;
    }
    path[0] = L'\0';
    const std::string& stage = gLedger->Stage.Path;  // ANSI: the folder as the program spells it
    // With an explicit source length no terminator is written, so one place is kept free for it:
    // "C:\Pictures" converts to 11 characters and the null goes to path[11].
    const int length = MultiByteToWideChar(CP_ACP, 0, stage.data(), static_cast<int>(stage.size()), path, MAX_PATH - 1);
    path[length] = L'\0';
    return TRUE;
}

LRESULT WINAPI StandInSendMessage(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    gLedger->Calls.push_back("SendMessageA");
    // Only for this message is lParam read as text. NullText keeps a null pointer distinguishable
    // from an empty string.
    if (message == BFFM_SETSELECTIONA) {
        const char* text = reinterpret_cast<const char*>(lParam);
        gLedger->Selections.push_back({wnd, wParam, text == nullptr, text ? text : ""});
    } else {
        gLedger->OtherMessages.push_back(message);
    }
    return gLedger->Stage.Real ? ::SendMessageA(wnd, message, wParam, lParam) : 0;
}

}  // namespace

// Filled by position, so the order must follow the members of TBrowseFoldersCalls.
const TBrowseFoldersCalls kStandInShell = {
    StandInGetMalloc,         StandInGetSpecialFolderLocation, StandInBrowseForFolder,
    StandInGetPathFromIDList, StandInGetActiveWindow,          StandInSendMessage,
};
