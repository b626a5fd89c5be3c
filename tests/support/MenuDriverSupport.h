#pragma once
// Drives an open popup menu from a second thread, as a user would: waits for
// the menu's window to show, notes where it stands and what it shows, then
// dismisses it or chooses an item with the keyboard or a mouse button.

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

class TMenuDriver {
public:
    enum class TAction { Dismiss, ChooseByKeyboard, ClickLeft, ClickRight };

    // Starts waiting for the next popup menu of this process.
    TMenuDriver(TAction action, int itemIndex = 0);
    ~TMenuDriver();  // joins the thread
    TMenuDriver(const TMenuDriver&) = delete;
    TMenuDriver& operator=(const TMenuDriver&) = delete;

    // Waits for the driving thread to end (call after the menu has closed).
    void Finish();

    // What the menu showed; each waits for the thread first.
    bool SawMenu()
    {
        Finish();
        return sawMenu_;
    }
    RECT MenuRect()
    {
        Finish();
        return menuRect_;
    }
    const std::vector<std::wstring>& Captions()
    {
        Finish();
        return captions_;
    }
    // True when the menu stayed open after the action and had to be dismissed.
    bool ActionIgnored()
    {
        Finish();
        return actionIgnored_;
    }

private:
    void Run();

    TAction action_;
    int itemIndex_;
    DWORD processId_;
    bool sawMenu_ = false;
    bool actionIgnored_ = false;
    RECT menuRect_ = {};
    std::vector<std::wstring> captions_;
    std::thread thread_;
};
