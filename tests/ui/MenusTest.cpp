/*
 * Checks a popup menu from the captions it shows to the click it runs, on a two-item menu that the
 * fixture builds afresh for each test. A test that opens the menu first creates a TMenuDriver,
 * which says how the menu is to end, and then calls Track or Popup. Track hands back the chosen
 * item and leaves the handlers alone, while Popup runs them, and clicks_ shows which ones ran.
 */
#include "components/Menus.h"

#include "MenuDriverSupport.h"
#include "window/UtilityWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TAction = TMenuDriver::TAction;

class MenusTest : public ::testing::Test {
protected:
    MenusTest()
    {
        // With automatic access keys, "Open" would be shown as "&Open"; the manual setting lets
        // tests compare plain captions.
        menu_->SetAutoHotkeys(maManual);
        for (const char* caption : {"Open", "Close"}) {
            auto* item = new TMenuItem(&owner_);
            item->SetCaption(caption);
            item->OnClick = [this, caption](TComponent* sender) {
                EXPECT_EQ(static_cast<TMenuItem*>(sender)->Caption(), caption);
                clicks_.push_back(caption);
            };
            menu_->Add(item);
        }
    }

    // Must stay declared before menu_, whose initializer takes this object as the owner.
    TComponent owner_{nullptr};
    TPopupMenu* menu_ = new TPopupMenu(&owner_);
    std::vector<std::string> clicks_;
};

TEST_F(MenusTest, ManualCaptionsAreShownAsWrittenInOrder)
{
    ASSERT_EQ(menu_->Items().size(), 2u);
    EXPECT_EQ(menu_->Items()[0]->Caption(), "Open");
    EXPECT_EQ(menu_->Items()[0]->Menu(), menu_);

    TUtilityWindow window(nullptr);
    TMenuDriver driver(TAction::Dismiss);
    EXPECT_EQ(menu_->Track(40, 560, window.Handle()), nullptr);
    ASSERT_TRUE(driver.SawMenu());
    EXPECT_EQ(driver.Captions(), (std::vector<std::wstring>{L"Open", L"Close"}));
    // Opened at the point, with its left edge there.
    EXPECT_EQ(driver.MenuRect().left, 40);
    EXPECT_EQ(driver.MenuRect().top, 560);
    EXPECT_TRUE(clicks_.empty());
}

TEST_F(MenusTest, AutomaticAccessKeysAreAddedOnlyWhereNoneIsMarked)
{
    menu_->Items()[1]->SetCaption("O&ptions");
    auto* extra = new TMenuItem(&owner_);
    extra->SetCaption("Öffnen über Fenster");  // UTF-8; non-ASCII letters are passed over
    menu_->Add(extra);
    EXPECT_EQ(menu_->ShownCaptions(),
              (std::vector<std::wstring>{L"Open", L"O&ptions", L"\u00D6ffnen \u00FCber Fenster"}));

    // Open is marked at its first letter, O&ptions keeps the mark it has, and the third caption
    // skips the non-ASCII first letter and is marked at the f.
    menu_->SetAutoHotkeys(maAutomatic);
    EXPECT_EQ(menu_->ShownCaptions(),
              (std::vector<std::wstring>{L"&Open", L"O&ptions", L"\u00D6&ffnen \u00FCber Fenster"}));
}

TEST_F(MenusTest, AnItemIsChosenWithTheKeyboardOrEitherMouseButton)
{
    TUtilityWindow window(nullptr);
    const struct {
        TAction Action;
        int Item;
    } cases[] = {{TAction::ChooseByKeyboard, 1}, {TAction::ClickLeft, 0}, {TAction::ClickRight, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Action));
        TMenuDriver driver(c.Action, c.Item);
        TMenuItem* chosen = menu_->Track(60, 600, window.Handle());
        EXPECT_TRUE(driver.SawMenu());
        EXPECT_FALSE(driver.ActionIgnored());
        EXPECT_EQ(chosen, menu_->Items()[static_cast<size_t>(c.Item)]);
    }
    EXPECT_TRUE(clicks_.empty());  // Track only reports the choice
}

TEST_F(MenusTest, PopupRunsTheChosenItemsClick)
{
    {
        TMenuDriver driver(TAction::ChooseByKeyboard, 1);
        menu_->Popup(40, 560);
    }
    {
        TMenuDriver driver(TAction::Dismiss);
        menu_->Popup(40, 560);
    }
    // Choosing item 1 adds "Close"; the dismissed second popup must add nothing.
    EXPECT_EQ(clicks_, std::vector<std::string>{"Close"});
}

TEST_F(MenusTest, DestroyingAnItemOrTheMenuDetachesThem)
{
    TMenuItem* open = menu_->Items()[0];
    TMenuItem* close = menu_->Items()[1];
    delete open;
    ASSERT_EQ(menu_->Items().size(), 1u);
    EXPECT_EQ(menu_->Items()[0], close);

    // A weak pointer watches the menu without keeping it alive, so it can be asked after the
    // delete.
    const std::weak_ptr<void> lifetime = menu_->Lifetime();
    EXPECT_FALSE(lifetime.expired());
    delete menu_;
    EXPECT_TRUE(lifetime.expired());
    // The item was created with owner_ as its owner, so it outlives the menu and can still be read
    // here.
    EXPECT_EQ(close->Menu(), nullptr);
}

}  // namespace
