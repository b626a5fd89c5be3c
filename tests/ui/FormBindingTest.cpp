// A form description bound to its form class: fields that point at their
// components, events that reach the handlers, references resolved after
// reading, and every kind of mistake in a description reported with its line
// when the form is created.

#include "FormTestSupport.h"

#include "controls/CheckBox.h"
#include "controls/Label.h"
#include "controls/SpeedButton.h"
#include "forms/ClassRegistry.h"
#include "forms/FormClass.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Reading happens inside the constructor, so a TBoundForm either exists with its fields bound or
// its construction has thrown. One test inspects the finished form, while the table of mistakes
// needs only the error that leaves the constructor.
class TBoundForm : public TForm {
public:
    TBoundForm(TComponent* owner, std::string_view text) : TForm(owner)
    {
        // The default member initialisers have already run when this body starts, so the pointers
        // stored by the reading stay. Reading from the base class constructor instead would let
        // the nullptr initialisers below overwrite them.
        ReadDescriptionText(Class(), TestClasses(), text);
    }

    static const TFormClass<TBoundForm>& Class()
    {
        // A function-local static is built on the first call and shared by later forms. Each
        // string must match the description exactly: field names are compared with component
        // names, handler names with the right side of an event line.
        static const TFormClass<TBoundForm> formClass = TFormClass<TBoundForm>("TBoundForm")
                                                            .Field("Btn_Go", &TBoundForm::Btn_Go)
                                                            .Field("Check_A", &TBoundForm::Check_A)
                                                            .Handler("Btn_GoClick", &TBoundForm::Btn_GoClick)
                                                            .Handler("FormCloseQuery", &TBoundForm::FormCloseQuery);
        return formClass;
    }

    TSpeedButton* Btn_Go = nullptr;
    TCheckBox* Check_A = nullptr;
    // Keeps the sender of each click in order, so a test can check both how often the handler ran
    // and for which component.
    std::vector<TComponent*> clicks;

    void Btn_GoClick(TComponent* Sender) { clicks.push_back(Sender); }
    // Refusing makes the call visible from outside: a false result from CloseQuery can then be
    // traced to this handler.
    void FormCloseQuery(TComponent*, bool& CanClose) { CanClose = false; }
};

// Label9 deliberately has no field in TBoundForm. A component without a field must load quietly,
// while a field without a component is an error, as the table of mistakes below shows.
const char* const kBoundForm = R"(object Form2: TBoundForm
  OnCloseQuery = FormCloseQuery
  object Btn_Go: TSpeedButton
    Caption = 'Go'
    OnClick = Btn_GoClick
  end
  object Check_A: TCheckBox
    Caption = 'A'
  end
  object Label9: TLabel
    Caption = 'no field for me'
  end
end
)";

}  // namespace

TEST(FormLoad, FieldsPointAtTheirComponentsAndEventsReachTheHandlers)
{
    TBoundForm form(nullptr, kBoundForm);
    ASSERT_NE(form.Btn_Go, nullptr);
    EXPECT_EQ(form.Btn_Go, form.FindComponent("Btn_Go"));
    ASSERT_NE(form.Check_A, nullptr);
    EXPECT_EQ(form.Check_A->Name(), "Check_A");
    EXPECT_EQ(form.Btn_Go->Owner(), &form);
    EXPECT_EQ(form.Btn_Go->Parent(), &form);

    // A sent message is handled before SendMessageW returns, so the click is already recorded at
    // the next line and no message loop is needed.
    SendMessageW(form.Btn_Go->Handle(), BM_CLICK, 0, 0);
    ASSERT_EQ(form.clicks.size(), 1u);
    EXPECT_EQ(form.clicks[0], form.Btn_Go);
    EXPECT_FALSE(form.CloseQuery());
}

namespace {

struct TMistake {
    const char* what;
    std::string text;
    std::string message;
};

std::string BoundFormText(const std::string& extra)
{
    return "object Form2: TBoundForm\n" + extra +
           "  object Btn_Go: TSpeedButton\n  end\n  object Check_A: TCheckBox\n  end\nend\n";
}

}  // namespace

TEST(FormLoad, MistakesInADescriptionNameTheirLine)
{
    const TMistake mistakes[] = {
        {"unknown class", BoundFormText("  object Thing: TNoSuchThing\n  end\n"),
         "Form description, line 2: unknown class TNoSuchThing"},
        {"unknown property", BoundFormText("  Captoin = 'x'\n"),
         "Form description, line 2: TForm has no property Captoin"},
        {"unknown property of a control",
         BoundFormText("  object L: TLabel\n    Left = 1\n    Checked = True\n  end\n"),
         "Form description, line 4: TLabel has no property Checked"},
        {"unknown identifier", BoundFormText("  BorderStyle = bsRound\n"),
         "Form description, line 2: BorderStyle cannot be bsRound"},
        {"number expected", BoundFormText("  Left = 'ten'\n"),
         "Form description, line 2: Left needs a number, not a text"},
        {"text expected", BoundFormText("  Caption = Hello\n"),
         "Form description, line 2: Caption needs a text, not a name"},
        {"boolean expected", BoundFormText("  Visible = Yes\n"),
         "Form description, line 2: Visible needs True or False, not Yes"},
        {"unknown set member", BoundFormText("  BorderIcons = [biSystemMenu, biClose]\n"),
         "Form description, line 2: BorderIcons cannot hold biClose"},
        {"unknown colour", BoundFormText("  Color = clPlaid\n"), "Form description, line 2: Color cannot be clPlaid"},
        {"number out of range", BoundFormText("  Left = 99999999999\n"),
         "Form description, line 2: Left is out of range: 99999999999"},
        {"unknown handler", BoundFormText("  OnShow = FormShow\n"),
         "Form description, line 2: TBoundForm has no handler FormShow"},
        {"handler of another kind", BoundFormText("  OnShow = FormCloseQuery\n"),
         "Form description, line 2: handler FormCloseQuery does not fit this event"},
        {"event without a handler name", BoundFormText("  OnShow = 'Btn_GoClick'\n"),
         "Form description, line 2: OnShow needs a name, not a text"},
        {"a name used twice", BoundFormText("  object Btn_Go: TLabel\n  end\n"),
         "Form description, line 4: a second component named Btn_Go"},
        {"a field missing", "object Form2: TBoundForm\n  object Btn_Go: TSpeedButton\n  end\nend\n",
         "Form description, line 1: no component for the field Check_A of TBoundForm"},
        {"a field of another class",
         "object Form2: TBoundForm\n  object Btn_Go: TSpeedButton\n  end\n  object Check_A: TLabel\n  end\nend\n",
         "Form description, line 4: field Check_A of TBoundForm cannot hold a component of this class"},
        {"the wrong form class", "object Form2: TOtherForm\nend\n",
         "Form description, line 1: the description is of TOtherForm, not of TBoundForm"},
        {"an icon the program lacks", BoundFormText("  Icon = 'NOSUCHICON'\n"),
         "Form description, line 2: The icon NOSUCHICON is missing from the program"},
        {"malformed text", BoundFormText("  Caption = 'open\n"), "Form description, line 2: unterminated string"},
        {"a control inside a non-visual component",
         BoundFormText("  object Outer: TComponentHolder\n    object Inner: TLabel\n    end\n  end\n"),
         "Form description, line 3: Outer cannot hold the control Inner"},
    };
    // A registered component that is not a control, to hold the misplaced control.
    TestClasses().Add<TComponent>("TComponentHolder", "TComponent");
    for (const TMistake& mistake : mistakes) {
        SCOPED_TRACE(mistake.what);
        // The form is a local of the lambda, so if a description were wrongly accepted the form
        // would be destroyed at once and the comparison of messages would fail.
        EXPECT_EQ(ErrorOf([&] { TBoundForm form(nullptr, mistake.text); }), mistake.message);
    }
}

TEST(FormLoad, AReferenceToAComponentFurtherDownIsResolvedAfterReading)
{
    // A class with a reference property, as the tray icon names its popup menu.
    class TPointer : public TComponent {
    public:
        using TComponent::TComponent;
        void SetTarget(TComponent* target) { Target = target; }
        TComponent* Target = nullptr;
    };
    // The property is registered with its setter, so the resolved component arrives through
    // SetTarget and can be read back from Target.
    TestClasses().Add<TPointer>("TTestPointer", "TComponent").Reference("Target", &TPointer::SetTarget);

    auto form = CreateFormFromText("object Form1: TForm1\n  object P: TTestPointer\n    Target = Later\n  end\n  "
                                   "object Later: TLabel\n  end\nend\n");
    EXPECT_EQ(ComponentOf<TPointer>(*form, "P").Target, form->FindComponent("Later"));

    EXPECT_EQ(ErrorOf([] {
                  CreateFormFromText(
                      "object Form1: TForm1\n  object P: TTestPointer\n    Target = Nowhere\n  end\nend\n");
              }),
              "Form description, line 3: unknown component Nowhere");
}
