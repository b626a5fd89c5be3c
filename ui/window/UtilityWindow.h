#pragma once
// TUtilityWindow: a hidden top-level window that hands every message it gets
// to one function. Non-visual components (timer, tray icon, popup menu) use it
// to receive timer ticks, shell notifications and broadcasts. It is a real
// top-level window, not a message-only one: only top-level windows receive
// broadcasts such as "TaskbarCreated" and the session-end messages, and only
// they can be made the foreground window before a popup menu opens.

#include <windows.h>

#include <functional>

class TUtilityWindow {
public:
    // Answers a message: returns true when it handled it and set result;
    // false lets the system's default handling run.
    using THandler = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

    // Creates the window at once; throws the system's error if it cannot.
    explicit TUtilityWindow(THandler handler);
    ~TUtilityWindow();
    TUtilityWindow(const TUtilityWindow&) = delete;
    TUtilityWindow& operator=(const TUtilityWindow&) = delete;

    HWND Handle() const { return handle_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    THandler handler_;
    HWND handle_ = nullptr;
};
