// Tests that end the wrong way on purpose, for the test bench's own check
// (testbench/selftest): each is run alone, by name, and only there.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Calls itself through the system until the stack runs out, as a window
// procedure that forwards a message to itself by mistake would.
LRESULT CALLBACK ForwardToItself(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP)
        return CallWindowProcW(ForwardToItself, window, message, wParam, lParam) + 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Sends the message that overflows the stack to a new window of that procedure.
void OverflowTheStack()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ForwardToItself;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VelmoraTestBenchForwardToItself";
    RegisterClassW(&windowClass);
    HWND window =
        CreateWindowW(windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    SendMessageW(window, WM_APP, 0, 0);
}

TEST(Crashes, Passes)
{
    SUCCEED();
}

TEST(Crashes, FailsAnExpectation)
{
    EXPECT_EQ(1 + 1, 3);
}

TEST(Crashes, ExitsInTheMiddle)
{
    std::exit(0);
}

// A child run of this program, as a test that measures in a fresh process
// makes, ends properly before the parent ends in the middle of its test.
TEST(Crashes, ExitsInTheMiddleAfterAChildRan)
{
    wchar_t exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + exe + L"\" --gtest_filter=Crashes.Passes";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child));
    WaitForSingleObject(child.hProcess, 20000);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    std::exit(0);
}

TEST(Crashes, WritesThroughNull)
{
    *static_cast<volatile int*>(nullptr) = 1;
}

TEST(Crashes, OverflowsTheStackInAWindowProcedure)
{
    OverflowTheStack();
}

// A thread that never ends, as a worker pool's may wait for work.
DWORD WINAPI WaitForever(void*)
{
    Sleep(INFINITE);
    return 0;
}

TEST(Crashes, OverflowsTheStackWhileAnotherThreadWaits)
{
    HANDLE waiter = CreateThread(nullptr, 0, WaitForever, nullptr, 0, nullptr);
    ASSERT_NE(waiter, nullptr);
    CloseHandle(waiter);
    OverflowTheStack();
}

}  // namespace
