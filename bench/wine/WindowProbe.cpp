// The memory benchmark's probe: it looks at the program's list and image view
// from a second process, as the end-to-end tests' probe does with the window.
//
//   bench_WindowProbe entry TITLE INDEX   prints the screen point "x y" at the left part of list entry INDEX
//   bench_WindowProbe selection TITLE     prints the list's selected entry (-1 for none)
//   bench_WindowProbe view TITLE          prints the image view's client size "width height"
//
// TITLE is "CLASS:TITLE" or a title alone (UTF-8). "selection" is answered by
// the program's GUI thread, so it comes only once that thread has ended what
// it was doing: after a key's preview has been loaded, the answer is the new
// entry. Exit code 1 when the window or the control is not there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring Wide(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring text(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, text.data(), length);
    return text;
}

HWND FindTopLevel(const std::string& title)
{
    const std::size_t colon = title.find(':');
    if (colon == std::string::npos)
        return FindWindowW(nullptr, Wide(title).c_str());
    return FindWindowW(Wide(title.substr(0, colon)).c_str(), Wide(title.substr(colon + 1)).c_str());
}

struct TChildSearch {
    const wchar_t* ClassName;
    HWND Found = nullptr;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM data)
{
    auto& search = *reinterpret_cast<TChildSearch*>(data);
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if (lstrcmpiW(name, search.ClassName) == 0) {
        search.Found = child;
        return FALSE;
    }
    return TRUE;
}

HWND FindChild(HWND parent, const wchar_t* className)
{
    TChildSearch search{className};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

bool Ask(HWND window, UINT message, WPARAM wParam, DWORD_PTR& result)
{
    // A load of the largest picture takes a while on a slow machine.
    return SendMessageTimeoutW(window, message, wParam, 0, SMTO_NORMAL, 120000, &result) != 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_WindowProbe entry TITLE INDEX | selection TITLE | view TITLE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string command = argv[1];
    HWND window = FindTopLevel(argv[2]);
    if (!window) {
        std::fprintf(stderr, "no window \"%s\"\n", argv[2]);
        return 1;
    }
    if (command == "view" && argc == 3) {
        HWND view = FindChild(window, L"VelmoraImage32");
        RECT client{};
        if (!view || !GetClientRect(view, &client))
            return 1;
        std::printf("%ld %ld\n", client.right, client.bottom);
        return 0;
    }
    HWND list = FindChild(window, L"ListBox");
    if (!list) {
        std::fprintf(stderr, "the window has no list\n");
        return 1;
    }
    DWORD_PTR result = 0;
    if (command == "selection" && argc == 3) {
        if (!Ask(list, LB_GETCURSEL, 0, result))
            return 1;
        std::printf("%ld\n", static_cast<long>(static_cast<LRESULT>(result)));
        return 0;
    }
    if (command == "entry" && argc == 4) {
        const int index = std::atoi(argv[3]);
        DWORD_PTR top = 0, height = 0;
        if (!Ask(list, LB_GETTOPINDEX, 0, top) || !Ask(list, LB_GETITEMHEIGHT, 0, height))
            return 1;
        RECT client{};
        GetClientRect(list, &client);
        POINT point{client.right / 4,
                    (index - static_cast<int>(top)) * static_cast<int>(height) + static_cast<int>(height) / 2};
        if (point.y < 0 || point.y >= client.bottom) {
            std::fprintf(stderr, "entry %d is not in view\n", index);
            return 1;
        }
        ClientToScreen(list, &point);
        std::printf("%ld %ld\n", point.x, point.y);
        return 0;
    }
    return Usage();
}
