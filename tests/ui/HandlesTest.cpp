// The owners of handles and shell blocks: whatever is moved, reset or
// destroyed, each thing held is given back exactly once, and never one that a
// moved-from owner no longer holds.

#include "base/Handles.h"

#include "BrowseFoldersShellSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fake handles: the free function writes down which one it was given.
std::vector<int> freed;
struct TRecordFree {
    static void Free(int* handle) { freed.push_back(*handle); }
};
using TFakeOwner = TOwnedHandle<int*, TRecordFree>;

TEST(Handles, EachHandleIsFreedOnceWhateverIsMovedOrReset)
{
    int one = 1, two = 2, three = 3, four = 4;
    freed.clear();
    {
        TFakeOwner first(&one);
        TFakeOwner moved(std::move(first));  // first now holds nothing
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.Get(), &one);

        TFakeOwner second(&two);
        second = std::move(moved);  // two goes, one moves on
        EXPECT_EQ(freed, std::vector<int>{2});
        EXPECT_FALSE(moved);

        TFakeOwner& self = second;
        second = std::move(self);  // moved onto itself: nothing goes
        EXPECT_EQ(second.Get(), &one);
        EXPECT_EQ(freed, std::vector<int>{2});

        second.Reset(&three);
        EXPECT_EQ(freed, (std::vector<int>{2, 1}));
        first = TFakeOwner(&four);  // into an emptied owner: nothing to free
        EXPECT_EQ(freed, (std::vector<int>{2, 1}));
        moved.Reset();  // empty: frees nothing
    }
    // At the end of the scope the two still held go, each once.
    EXPECT_EQ(freed, (std::vector<int>{2, 1, 3, 4}));
}

// The shell's allocator as the folder dialog's tests stand it in: its ledger
// counts references and finds blocks given back twice or never.
class ShellOwners : public BrowseFoldersDialogShell {
protected:
    TComPtr<IMalloc> Allocator()
    {
        IMalloc* allocator = nullptr;
        EXPECT_EQ(kStandInShell.SHGetMalloc(&allocator), S_OK);
        return TComPtr<IMalloc>(allocator);
    }
};

TEST_F(ShellOwners, EachReferenceIsReleasedOnce)
{
    TComPtr<IMalloc> held = Allocator();
    TComPtr<IMalloc> moved(std::move(held));
    EXPECT_FALSE(held);
    EXPECT_EQ(ledger_.References, 1);
    TComPtr<IMalloc> other = Allocator();
    other = std::move(moved);  // other's first reference goes
    EXPECT_EQ(ledger_.References, 1);
    EXPECT_EQ(ledger_.Releases, 1);
    other.Reset();
    moved.Reset();  // moved from: releases nothing
    EXPECT_EQ(ledger_.Releases, 2);
}

TEST_F(ShellOwners, EachBlockGoesBackOnceToItsAllocator)
{
    TComPtr<IMalloc> allocator = Allocator();
    {
        TShellBlock<char*> first(allocator.Get(), static_cast<char*>(allocator.Get()->Alloc(16)));
        TShellBlock<char*> moved(std::move(first));
        EXPECT_FALSE(first);
        TShellBlock<char*> second(allocator.Get(), static_cast<char*>(allocator.Get()->Alloc(32)));
        second = std::move(moved);  // the second block goes back, the first moves on
        EXPECT_EQ(ledger_.Outstanding.size(), 1u);
        TShellBlock<char*>& self = second;
        second = std::move(self);
        EXPECT_EQ(ledger_.Outstanding.size(), 1u);
        first.Reset();
        moved.Reset();
    }
    EXPECT_TRUE(ledger_.Outstanding.empty());
    EXPECT_TRUE(ledger_.BadFrees.empty());  // TearDown checks both once more, and the references
    const std::vector<std::string> calls = {"Alloc 16", "Alloc 32", "Free name", "Free name"};
    EXPECT_EQ(std::vector<std::string>(ledger_.Calls.begin() + 1, ledger_.Calls.end()), calls);
}

}  // namespace
