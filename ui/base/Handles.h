#pragma once
// Owners of the system's handles and of the shell's memory. Each gives back
// what it holds exactly once: when it goes, when it is reset, or when another
// is moved into it; it can be moved, never copied. A handle that is shared
// rather than ours (a stock object, a system colour brush, an icon that its
// caller keeps) stays a raw handle beside these, never inside one.

#include <windows.h>
#include <objidl.h>

#include <utility>

// A handle that TFree::Free gives back to the system; null when empty.
template <class THandle, class TFree>
class TOwnedHandle {
public:
    TOwnedHandle() = default;
    explicit TOwnedHandle(THandle handle) : handle_(handle) {}
    TOwnedHandle(TOwnedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    TOwnedHandle& operator=(TOwnedHandle&& other) noexcept
    {
        Reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    ~TOwnedHandle() { Reset(); }

    THandle Get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // Gives back the handle held, if any, and holds handle instead.
    void Reset(THandle handle = nullptr)
    {
        if (THandle old = std::exchange(handle_, handle))
            TFree::Free(old);
    }

private:
    THandle handle_ = nullptr;
};

struct TDestroyIcon {
    static void Free(HICON icon) { DestroyIcon(icon); }
};
struct TDeleteObject {
    static void Free(HGDIOBJ object) { DeleteObject(object); }
};
struct TDestroyMenu {
    static void Free(HMENU menu) { DestroyMenu(menu); }
};
struct TReleaseScreenDC {
    static void Free(HDC dc) { ReleaseDC(nullptr, dc); }
};
struct TFindClose {
    static void Free(HANDLE search) { FindClose(search); }
};

using TOwnedIcon = TOwnedHandle<HICON, TDestroyIcon>;
using TOwnedBrush = TOwnedHandle<HBRUSH, TDeleteObject>;
using TOwnedFont = TOwnedHandle<HFONT, TDeleteObject>;
using TOwnedMenu = TOwnedHandle<HMENU, TDestroyMenu>;
// The screen's device context from GetDC(nullptr).
using TScreenDC = TOwnedHandle<HDC, TReleaseScreenDC>;
// A file search from FindFirstFile; it answers INVALID_HANDLE_VALUE, not
// null, when nothing is found, so hand over only a search that started.
using TOwnedSearch = TOwnedHandle<HANDLE, TFindClose>;

// The device context of one WM_PAINT: BeginPaint when made, EndPaint when it
// goes (which validates the window, also when painting threw).
class TPaintDC {
public:
    explicit TPaintDC(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~TPaintDC() { EndPaint(window_, &paint_); }
    TPaintDC(const TPaintDC&) = delete;
    TPaintDC& operator=(const TPaintDC&) = delete;

    HDC Get() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// One reference to a COM object, released once; made from a pointer it
// takes the caller's reference over.
struct TReleaseComObject {
    static void Free(IUnknown* object) { object->Release(); }
};
template <class TInterface>
using TComPtr = TOwnedHandle<TInterface*, TReleaseComObject>;

// A block that a shell allocator handed out (an item identifier list, a
// buffer), given back to that allocator with IMalloc::Free. The allocator is
// borrowed from the TComPtr that holds it, which must outlive the block.
template <class TPointer>
class TShellBlock {
public:
    TShellBlock() = default;
    TShellBlock(IMalloc* allocator, TPointer block) : allocator_(allocator), block_(block) {}
    TShellBlock(TShellBlock&& other) noexcept
        : allocator_(other.allocator_), block_(std::exchange(other.block_, nullptr))
    {
    }
    TShellBlock& operator=(TShellBlock&& other) noexcept
    {
        if (this != &other) {
            Reset();
            allocator_ = other.allocator_;
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    ~TShellBlock() { Reset(); }

    TPointer Get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }

    void Reset()
    {
        if (TPointer block = std::exchange(block_, nullptr))
            allocator_->Free(block);
    }

private:
    IMalloc* allocator_ = nullptr;
    TPointer block_ = nullptr;
};
