// A control and its window find each other before the window's first message,
// whether the window is of our own class or of one the system makes, and let
// go at its last; a window of another kind of ours is no control.

#include "TestParentSupport.h"
#include "window/UtilityWindow.h"
#include "window/WinControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Notes every message of its window, and whether the window gave the
// control back already when the message came.
class TProbe : public TWinControl {
public:
    explicit TProbe(bool ownClass) : TWinControl(nullptr), ownClass_(ownClass) {}

    std::vector<UINT> messages;
    bool foundAtFirst = false;

protected:
    void CreateParams(TCreateParams& params) override
    {
        TWinControl::CreateParams(params);
        params.ClassName = ownClass_ ? L"VelmoraBindingProbe" : L"BUTTON";
        params.OwnClass = ownClass_;
        params.Caption = L"probe";
    }
    bool HandleMessage(TMessage& message) override
    {
        if (messages.empty())
            foundAtFirst = TWinControl::FromHandle(ExistingHandle()) == this;
        messages.push_back(message.Msg);
        return false;
    }

private:
    bool ownClass_;
};

TEST(WindowBinding, AControlSeesEveryMessageOfItsWindowFromTheFirstToTheLast)
{
    for (bool ownClass : {true, false}) {
        SCOPED_TRACE(ownClass ? "our own class" : "a system class");
        TTestParent parent;
        TProbe probe(ownClass);
        probe.SetBounds(10, 10, 80, 24);
        probe.SetParent(&parent);
        HWND window = probe.Handle();
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(probe.messages.empty());
        EXPECT_EQ(probe.messages.front(), static_cast<UINT>(WM_NCCREATE));
        EXPECT_TRUE(probe.foundAtFirst) << "the window knows its control at its first message";
        EXPECT_NE(std::find(probe.messages.begin(), probe.messages.end(), WM_CREATE), probe.messages.end());
        EXPECT_EQ(TWinControl::FromHandle(window), &probe);

        // The class's own handling stays underneath (the text is the window's).
        SetWindowTextW(window, L"renamed");
        wchar_t text[16] = L"";
        GetWindowTextW(window, text, 16);
        EXPECT_STREQ(text, L"renamed");

        probe.DestroyHandle();
        EXPECT_EQ(probe.messages.back(), static_cast<UINT>(WM_NCDESTROY));
        EXPECT_FALSE(probe.HandleAllocated());
        EXPECT_EQ(TWinControl::FromHandle(window), nullptr);
    }
}

TEST(WindowBinding, AWindowOfAnotherKindOfOursIsNoControl)
{
    TUtilityWindow utility(nullptr);
    EXPECT_EQ(TWinControl::FromHandle(utility.Handle()), nullptr);
    EXPECT_EQ(TWinControl::FromHandle(nullptr), nullptr);
}

}  // namespace
