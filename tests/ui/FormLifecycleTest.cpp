// A form's life under the application object: creation in order, showing,
// hiding, the close request with its close query, the end of the message
// loop, the message map, and errors in handlers reaching the error display.

#include "FormTestSupport.h"
#include "PumpSupport.h"

#include "application/Application.h"
#include "controls/SpeedButton.h"
#include "forms/ClassRegistry.h"
#include "forms/FormClass.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace {

// Shared log of the creation steps, filled by the constructor and the OnCreate handler of
// TOrderForm. It outlives each test, so a test that compares it must clear it first.
std::vector<std::string> steps;

// ---------------------------------------------------------------- creation

class TOrderForm;
// Declared ahead of the class because the constructor compares this pointer with its own address.
// Tests that delete the form must also set it back to nullptr, since delete leaves the old address
// in it.
TOrderForm* OrderForm = nullptr;

// One test searches this text for the exact words "OldCreateOrder = False" and replaces them, so a
// change in their spelling or spacing breaks that test.
const char* const kOrderText = R"(object OrderForm: TOrderForm
  Caption = 'Order'
  ClientWidth = 200
  ClientHeight = 100
  OldCreateOrder = False
  OnCreate = FormCreate
  object Btn_Go: TSpeedButton
    Caption = 'Go'
  end
end
)";

// Records how far creation has come at each stage. The text is a parameter so that a test or a
// derived class can supply another description for the same form class.
class TOrderForm : public TForm {
public:
    explicit TOrderForm(TComponent* owner, const char* text = kOrderText) : TForm(owner)
    {
        // Checked before anything is read: the pointer can equal this address only if the creator
        // stored it before the constructor body ran.
        steps.push_back(OrderForm == this ? "pointer set" : "pointer not set");
        ReadDescriptionText(Class(), TestClasses(), text);
        // Btn_Go is still null if the reading bound nothing, so it is tested before its caption is
        // used.
        steps.push_back(Btn_Go && Btn_Go->Caption() == "Go" ? "controls read" : "no controls");
        steps.push_back("constructor body");
    }

    static const TFormClass<TOrderForm>& Class()
    {
        static const TFormClass<TOrderForm> formClass = TFormClass<TOrderForm>("TOrderForm")
                                                            .Field("Btn_Go", &TOrderForm::Btn_Go)
                                                            .Handler("FormCreate", &TOrderForm::FormCreate);
        return formClass;
    }

    void FormCreate(TComponent* Sender)
    {
        // The step is logged before the possible throw, so the log shows the handler ran even when
        // it fails.
        steps.push_back(Sender == this ? "OnCreate" : "OnCreate with a wrong sender");
        if (failInCreate)
            throw Exception("Restoring failed");
    }

    TSpeedButton* Btn_Go = nullptr;
    // Static because OnCreate runs within CreateForm, before the test holds a form on which it
    // could set a flag. It affects later forms too, so it must be cleared again.
    static inline bool failInCreate = false;
};

class TBrokenForm : public TOrderForm {
public:
    explicit TBrokenForm(TComponent* owner)
        : TOrderForm(owner, "object OrderForm: TOrderForm\n  object X: TNoSuchClass\n  end\nend\n")
    {
    }
};

TBrokenForm* BrokenForm = nullptr;

TEST(FormLifecycle, CreateFormPublishesTheFormThenReadsItsControlsThenRunsOnCreate)
{
    steps.clear();
    Application->CreateForm(OrderForm);
    ASSERT_NE(OrderForm, nullptr);
    // With OldCreateOrder False, OnCreate comes last, after the whole constructor has finished.
    EXPECT_EQ(steps, (std::vector<std::string>{"pointer set", "controls read", "constructor body", "OnCreate"}));
    EXPECT_TRUE(OrderForm->HandleAllocated()) << "the window exists once the form is created";
    EXPECT_FALSE(IsWindowVisible(OrderForm->Handle()));
    EXPECT_EQ(Application->MainForm(), OrderForm) << "the first form created is the main form";
    EXPECT_EQ(OrderForm->Owner(), Application);

    // The second form adds its own steps to the log, which does no harm because the log has
    // already been compared.
    TOrderForm* second = nullptr;
    Application->CreateForm(second);
    EXPECT_EQ(Application->MainForm(), OrderForm);
    delete second;
    delete OrderForm;
    OrderForm = nullptr;
    // Deleting the main form must also clear the application's pointer to it, or later tests would
    // start with a dangling main form.
    EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(FormLifecycle, OldCreateOrderRunsOnCreateRightAfterTheDescription)
{
    steps.clear();
    std::string text = kOrderText;
    // 22 is the length of "OldCreateOrder = False": 14 letters, 3 characters for " = " and 5 for
    // the value.
    text.replace(text.find("OldCreateOrder = False"), 22, "OldCreateOrder = True");
    OrderForm = nullptr;
    {
        // Built directly, not through CreateForm, so nobody stores its address in OrderForm and
        // the first step reads "pointer not set".
        TOrderForm early(nullptr, text.c_str());
        early.AfterConstruction();  // as CreateForm would: OnCreate has run already
    }
    // OnCreate stands before "controls read" because it runs inside ReadDescriptionText. It
    // appears once, so the explicit AfterConstruction call must not run it again.
    EXPECT_EQ(steps, (std::vector<std::string>{"pointer not set", "OnCreate", "controls read", "constructor body"}));
}

TEST(FormLifecycle, AFailingConstructorLeavesThePointerClearAndTheErrorToTheCaller)
{
    EXPECT_EQ(ErrorOf([] { Application->CreateForm(BrokenForm); }),
              "Form description, line 2: unknown class TNoSuchClass");
    EXPECT_EQ(BrokenForm, nullptr);
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_TRUE(Application->Components().empty()) << "nothing of the broken form is left";
}

TEST(FormLifecycle, AnErrorInOnCreateIsShownAndTheFormLivesOn)
{
    TErrorCapture errors;
    Application->SetTitle("Velmora Ver 1.0");
    // Set only around CreateForm, so that no form created later inherits the failure.
    TOrderForm::failInCreate = true;
    Application->CreateForm(OrderForm);
    TOrderForm::failInCreate = false;
    ASSERT_NE(OrderForm, nullptr);
    ASSERT_EQ(errors.Shown().size(), 1u);
    EXPECT_EQ(errors.Shown()[0].Caption, "Velmora Ver 1.0");
    // The thrown text has no full stop; the display adds one. The cases near the end of this file
    // show when it does so.
    EXPECT_EQ(errors.Shown()[0].Text, "Restoring failed.");
    EXPECT_TRUE(OrderForm->HandleAllocated());
    EXPECT_EQ(Application->MainForm(), OrderForm);
    delete OrderForm;
    OrderForm = nullptr;
}

TEST(FormLifecycle, InitializeMakesTheThreadASingleThreadedApartment)
{
    Application->Initialize();
    // On a thread that is already a single-threaded apartment this request fails with
    // RPC_E_CHANGED_MODE. A failed call takes no reference, so it needs no CoUninitialize.
    const HRESULT multi = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(multi, RPC_E_CHANGED_MODE);
    const HRESULT single = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(single, S_FALSE) << "already a single-threaded apartment";
    // S_FALSE is a success code and counts as an initialisation, so it has to be balanced here.
    if (SUCCEEDED(single))
        CoUninitialize();
    Application->Initialize();  // a second call changes nothing
}

TEST(FormLifecycle, AFormDescribedVisibleIsShownWithAllItsControlsOnceRead)
{
    auto form = CreateFormFromText("object Form1: TForm1\n  Visible = True\n  object Btn_A: TSpeedButton\n  end\n"
                                   "  object Btn_B: TSpeedButton\n    Left = 30\n  end\nend\n");
    ASSERT_TRUE(form->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(form->Handle()));
    EXPECT_TRUE(IsWindowVisible(ComponentOf<TSpeedButton>(*form, "Btn_B").Handle()));
    EXPECT_EQ(RectInParent(ComponentOf<TSpeedButton>(*form, "Btn_B").Handle()).left, 30);
}

TEST(FormLifecycle, MovingAFormKeepsItsClientSize)
{
    auto form = CreateFormFromText("object Form1: TForm1\n  BorderStyle = bsSingle\n  ClientWidth = 300\n"
                                   "  ClientHeight = 200\nend\n");
    // The placement a show handler makes: the bottom-right corner of a 1024 x 738 work area.
    form->OnShow = [&form](TComponent*) {
        // Width and Height are the outer size, frame included, so Left + Width gives 1024 and Top
        // + Height gives 738. The handler moves the form while it is being shown, which must not
        // disturb the client size.
        form->SetLeft(1024 - form->Width());
        form->SetTop(738 - form->Height());
    };
    form->Show();
    RECT outer;
    GetWindowRect(form->Handle(), &outer);
    EXPECT_EQ(outer.right, 1024);
    EXPECT_EQ(outer.bottom, 738);
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
    // The same check once the window is visible: the move now acts on a shown window and must
    // still leave 300 by 200 inside the frame.
    form->SetLeft(10);
    form->SetTop(20);
    GetWindowRect(form->Handle(), &outer);
    EXPECT_EQ(outer.left, 10);
    EXPECT_EQ(outer.top, 20);
    EXPECT_EQ(form->ClientWidth(), 300);
    EXPECT_EQ(form->ClientHeight(), 200);
}

// ------------------------------------------------------- show, hide, close

class TLifeForm : public TForm {
public:
    explicit TLifeForm(TComponent* owner) : TForm(owner)
    {
        ReadDescriptionText(Class(), TestClasses(), R"(object LifeForm: TLifeForm
  Left = 100
  Top = 100
  BorderIcons = [biSystemMenu, biMinimize]
  BorderStyle = bsSingle
  Caption = 'Life'
  ClientWidth = 300
  ClientHeight = 200
  OnShow = FormShow
  OnCloseQuery = FormCloseQuery
  object Btn_Fail: TSpeedButton
    Caption = 'Fail'
    OnClick = Btn_FailClick
  end
end
)");
        // The two session messages are mapped to member functions in the constructor, so they are
        // in place before any test can send a message.
        MapMessage(WM_QUERYENDSESSION, &TLifeForm::WMQueryEndSession);
        MapMessage(WM_ENDSESSION, &TLifeForm::WMEndSession);
    }

    static const TFormClass<TLifeForm>& Class()
    {
        static const TFormClass<TLifeForm> formClass = TFormClass<TLifeForm>("TLifeForm")
                                                           .Field("Btn_Fail", &TLifeForm::Btn_Fail)
                                                           .Handler("FormShow", &TLifeForm::FormShow)
                                                           .Handler("FormCloseQuery", &TLifeForm::FormCloseQuery)
                                                           .Handler("Btn_FailClick", &TLifeForm::Btn_FailClick);
        return formClass;
    }

    void FormShow(TComponent*)
    {
        ++shows;
        // Samples the window state from within the handler, since after Show returns the window is
        // visible either way.
        visibleDuringShow = IsWindowVisible(Handle()) != FALSE;
    }
    void FormCloseQuery(TComponent*, bool& CanClose)
    {
        ++closeQueries;
        // A refusal also hides the form, so a refused close can be seen on the window. When
        // acceptClose is set, CanClose is left as the caller passed it.
        if (!acceptClose) {
            CanClose = false;
            Hide();
        }
    }
    void Btn_FailClick(TComponent*)
    {
        ++clicks;
        // Throws an int, which is no exception class, to reach the handling of thrown values that
        // carry no message.
        if (throwNumber)
            throw 42;
        throw Exception(failure);
    }
    // Answers 1 without asking the close query, even while acceptClose is false.
    void WMQueryEndSession(TMessage& message) { message.Result = 1; }
    void WMEndSession(TMessage& message)
    {
        endSessions.push_back(message.WParam);
        message.Result = 0;
    }

    TSpeedButton* Btn_Fail = nullptr;
    int shows = 0;
    // Starts as true so that a false value proves FormShow ran and found the window hidden.
    bool visibleDuringShow = true;
    int closeQueries = 0;
    bool acceptClose = false;
    int clicks = 0;
    std::string failure;
    bool throwNumber = false;
    std::vector<WPARAM> endSessions;
};

TLifeForm* LifeForm = nullptr;

// Asks and clears at once: PM_REMOVE takes the WM_QUIT out of the queue, so a second call returns
// false unless another was posted. The filter leaves other messages alone.
bool QuitPosted()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// A timer without a window gets its identifier from the system, so the one passed in is used to
// stop it. The callback runs only when a message loop dispatches the timer message.
void CALLBACK TerminateOnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    Application->Terminate();
}

// Gives each test a fresh LifeForm as main form. The assertion in SetUp holds only if no earlier
// form is still the main form, which is why TearDown deletes it. TearDown also drains a leftover
// WM_QUIT that would end the message loop of a later test.
class FormLifecycleShown : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->CreateForm(LifeForm);
        ASSERT_EQ(Application->MainForm(), LifeForm);
    }
    void TearDown() override
    {
        delete LifeForm;
        LifeForm = nullptr;
        QuitPosted();
    }
};

TEST_F(FormLifecycleShown, OnShowRunsOncePerChangeFromHiddenToShownBeforeTheWindowIsVisible)
{
    HWND window = LifeForm->Handle();
    LifeForm->Show();
    EXPECT_EQ(LifeForm->shows, 1);
    EXPECT_FALSE(LifeForm->visibleDuringShow) << "OnShow runs before the window is visible";
    EXPECT_TRUE(IsWindowVisible(window));

    // Shown already: only brought to the front, not moved, no OnShow.
    SetWindowPos(window, nullptr, 140, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    LifeForm->Show();
    EXPECT_EQ(LifeForm->shows, 1);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 140);
    EXPECT_EQ(rect.top, 150);
    EXPECT_EQ(LifeForm->Left(), 140) << "Left follows the window";

    const int width = LifeForm->Width();
    LifeForm->Hide();
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(LifeForm->Width(), width) << "hiding keeps the size";
    LifeForm->Show();
    EXPECT_EQ(LifeForm->shows, 2);
    EXPECT_TRUE(IsWindowVisible(window));

    ShowWindow(window, SW_MINIMIZE);
    Application->ProcessMessages();
    LifeForm->Show();
    EXPECT_FALSE(IsIconic(window)) << "showing a minimised form restores it";
    // A minimised form still counts as shown, so restoring it is no change from hidden to shown
    // and OnShow stays at two calls.
    EXPECT_EQ(LifeForm->shows, 2);
}

TEST_F(FormLifecycleShown, EveryCloseRequestRunsTheCloseQueryWhichMayRefuseAndHide)
{
    HWND window = LifeForm->Handle();
    LifeForm->Show();
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(LifeForm->closeQueries, 1);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(IsWindow(window)) << "a refused close destroys nothing";

    // The refused close has hidden the form, so it is shown again to make the next hiding
    // observable.
    LifeForm->Show();
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);  // caption button, system menu, Alt+F4, taskbar
    EXPECT_EQ(LifeForm->closeQueries, 2);
    EXPECT_FALSE(IsWindowVisible(window));

    LifeForm->Close();
    EXPECT_EQ(LifeForm->closeQueries, 3);
    // Handles whatever the close requests may have posted before checking that none of them ended
    // the program.
    Application->ProcessMessages();
    EXPECT_FALSE(QuitPosted());
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(FormLifecycleShown, AnAcceptedCloseOfTheMainFormEndsRunWithoutHidingIt)
{
    LifeForm->acceptClose = true;
    Application->SetShowMainForm(true);
    // Posted, not sent, so the request waits in the queue until Run starts its loop. Accepting it
    // is what lets Run return.
    PostMessageW(LifeForm->Handle(), WM_CLOSE, 0, 0);
    Application->Run();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Application->ExitCode(), 0);
    EXPECT_EQ(LifeForm->closeQueries, 1);
    EXPECT_EQ(LifeForm->shows, 1) << "Run showed the main form";
    EXPECT_TRUE(IsWindowVisible(LifeForm->Handle())) << "the window is not hidden first";
}

TEST_F(FormLifecycleShown, RunKeepsTheMainFormHiddenWhenAskedAndEndsOnTerminate)
{
    Application->SetShowMainForm(false);
    PostMessageW(LifeForm->Handle(), WM_CLOSE, 0, 0);  // refused: the loop goes on
    // The refused close does not end the loop, so this timer is what makes Run return after about
    // 50 ms.
    SetTimer(nullptr, 0, 50, TerminateOnTimer);
    Application->Run();
    // The application object is shared by the tests, so the setting is put back before the checks.
    Application->SetShowMainForm(true);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(LifeForm->shows, 0);
    EXPECT_EQ(LifeForm->closeQueries, 1);
    EXPECT_FALSE(IsWindowVisible(LifeForm->Handle()));
}

TEST_F(FormLifecycleShown, AnAcceptedCloseOfAnotherFormHidesIt)
{
    // LifeForm is already the main form, so this one is secondary: its accepted close hides it and
    // posts no quit. TearDown does not know it, hence the delete at the end.
    TLifeForm* other = nullptr;
    Application->CreateForm(other);
    other->acceptClose = true;
    other->Show();
    SendMessageW(other->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindowVisible(other->Handle()));
    EXPECT_FALSE(QuitPosted());
    delete other;
}

TEST_F(FormLifecycleShown, TheMessageMapTakesItsMessagesAndLeavesTheRestToTheDefault)
{
    HWND window = LifeForm->Handle();
    // acceptClose is still false, so an answer of 1 can come only from the mapped handler; the
    // close query would have refused.
    EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
    EXPECT_EQ(LifeForm->closeQueries, 0) << "the mapped handler replaces the close query";
    EXPECT_EQ(SendMessageW(window, WM_ENDSESSION, 0, 0), 0);
    EXPECT_EQ(SendMessageW(window, WM_ENDSESSION, 1, 0), 0);
    // WParam tells whether the session really ends: 0 for a cancelled end, 1 for a real one. Both
    // calls must reach the handler with their values intact.
    EXPECT_EQ(LifeForm->endSessions, (std::vector<WPARAM>{0, 1}));
    SetWindowTextW(window, L"Renamed");  // default handling of everything else
    EXPECT_EQ(WindowTextUtf8(window), "Renamed");

    // Without a map entry a form answers the session query with its close query.
    auto plain = CreateFormFromText("object Plain: TPlain\nend\n");
    plain->OnCloseQuery = [](TComponent*, bool& CanClose) { CanClose = false; };
    EXPECT_EQ(SendMessageW(plain->Handle(), WM_QUERYENDSESSION, 0, 0), 0);
}

TEST_F(FormLifecycleShown, AnErrorInAHandlerReachesTheErrorDisplayAndTheProgramGoesOn)
{
    TErrorCapture errors;
    Application->SetTitle("Velmora Ver 1.0");
    struct TCase {
        const char* message;
        const char* shown;
    };
    // A message ending in a letter or a digit gains a full stop, as "Error 42" becomes "Error
    // 42."; one ending in a full stop, an exclamation mark or a closing bracket is shown
    // unchanged.
    const TCase cases[] = {
        {"The system cannot find the path specified", "The system cannot find the path specified."},
        {"Error 42", "Error 42."},
        {"Bitmap image is not valid.", "Bitmap image is not valid."},
        {"Stop!", "Stop!"},
        {"Cannot open file (locked)", "Cannot open file (locked)"},
    };
    LifeForm->Show();
    HWND button = LifeForm->Btn_Fail->Handle();
    for (const TCase& c : cases) {
        LifeForm->failure = c.message;
        SendMessageW(button, BM_CLICK, 0, 0);  // sent: through the window procedures
    }
    // The text is read only when the handler runs, so it must stay unchanged until the posted
    // click has been dispatched.
    LifeForm->failure = "Posted through the loop";
    PostMessageW(button, BM_CLICK, 0, 0);
    // Five sent clicks came before, so the posted one brings the count to 6. The time limit keeps
    // a lost message from blocking the test.
    PumpMessagesUntil([] { return LifeForm->clicks == 6; }, 2000);
    LifeForm->throwNumber = true;
    SendMessageW(button, BM_CLICK, 0, 0);

    // Five cases, one posted click and one thrown number make 7. This is an assertion because the
    // lines below index up to 6.
    ASSERT_EQ(errors.Shown().size(), 7u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].message);
        EXPECT_EQ(errors.Shown()[i].Caption, "Velmora Ver 1.0");
        EXPECT_EQ(errors.Shown()[i].Text, cases[i].shown);
    }
    EXPECT_EQ(errors.Shown()[5].Text, "Posted through the loop.");
    EXPECT_EQ(errors.Shown()[6].Text, "") << "a thrown value that is no error shows an empty text";
    EXPECT_EQ(LifeForm->clicks, 7);
    EXPECT_TRUE(IsWindowVisible(LifeForm->Handle())) << "the program carries on";
}

}  // namespace
