// The end of an application object: its forms and all they own go first,
// while COM is still there, then COM; no handler of a form runs once the
// form's destruction has begun, whatever its components do while they go.

#include "FormTestSupport.h"

#include "application/Application.h"
#include "forms/ClassRegistry.h"
#include "forms/FormClass.h"

#include <gtest/gtest.h>
#include <objbase.h>

#include <functional>
#include <string>

namespace {

// A component that fires an event from its destructor, as a component might
// that tells its listeners it goes.
class TTeardownProbe : public TComponent {
public:
    using TComponent::TComponent;
    ~TTeardownProbe() override
    {
        ++destroyed;
        if (OnGone)
            OnGone(this);
    }
    TNotifyEvent OnGone;
    static inline int destroyed = 0;
};

class TTeardownForm;
TTeardownForm* TeardownForm = nullptr;

class TTeardownForm : public TForm {
public:
    explicit TTeardownForm(TComponent* owner) : TForm(owner)
    {
        ReadDescriptionText(Class(), TestClasses(), R"(object TeardownForm: TTeardownForm
  Caption = 'Teardown'
  object Probe: TTeardownProbe
    OnGone = ProbeGone
  end
end
)");
    }
    ~TTeardownForm() override
    {
        if (onDestroy)
            onDestroy(*this);
    }

    static const TFormClass<TTeardownForm>& Class()
    {
        static const TFormClass<TTeardownForm> formClass = TFormClass<TTeardownForm>("TTeardownForm")
                                                               .Field("Probe", &TTeardownForm::Probe)
                                                               .Handler("ProbeGone", &TTeardownForm::ProbeGone);
        return formClass;
    }

    void ProbeGone(TComponent*)
    {
        ++handlerRuns;
        lastSeen = caption;  // reads the form: on a destroyed one this is the fault the test looks for
    }

    TTeardownProbe* Probe = nullptr;
    std::string caption = "whole";
    std::function<void(TTeardownForm&)> onDestroy;
    static inline int handlerRuns = 0;
    static inline std::string lastSeen;
};

class ApplicationTeardown : public ::testing::Test {
protected:
    ApplicationTeardown()
    {
        TestClasses().Add<TTeardownProbe>("TTeardownProbe", "TComponent").Event("OnGone", &TTeardownProbe::OnGone);
        TTeardownProbe::destroyed = 0;
        TTeardownForm::handlerRuns = 0;
        TTeardownForm::lastSeen.clear();
    }
};

TEST_F(ApplicationTeardown, NoHandlerOfAFormRunsOnceTheFormIsBeingDestroyed)
{
    TApplication* const previous = Application;
    {
        TApplication application;
        EXPECT_EQ(Application, &application) << "the newest application object is the program's";
        application.CreateForm(TeardownForm);
        ASSERT_NE(TeardownForm->Probe, nullptr);
        TeardownForm->Probe->OnGone(TeardownForm->Probe);  // while the form lives, its handler runs
        EXPECT_EQ(TTeardownForm::handlerRuns, 1);
        EXPECT_EQ(TTeardownForm::lastSeen, "whole");
    }
    EXPECT_EQ(TTeardownProbe::destroyed, 1) << "the form's components went with the application";
    EXPECT_EQ(TTeardownForm::handlerRuns, 1) << "the probe's event at its destruction reached no handler";
    EXPECT_EQ(Application, previous);
}

TEST_F(ApplicationTeardown, TheFormsGoWhileComIsThereAndComGoesLast)
{
    HRESULT duringTeardown = E_FAIL;
    HWND window = nullptr;
    {
        TApplication application;
        application.Initialize();
        application.CreateForm(TeardownForm);
        window = TeardownForm->Handle();
        TeardownForm->onDestroy = [&](TTeardownForm&) {
            duringTeardown = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            if (SUCCEEDED(duringTeardown))
                CoUninitialize();
        };
        EXPECT_EQ(application.MainForm(), TeardownForm);
    }
    EXPECT_EQ(duringTeardown, S_FALSE) << "the form went while the thread was still a COM apartment";
    EXPECT_FALSE(IsWindow(window));
    const HRESULT after = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    EXPECT_EQ(after, S_OK) << "COM was uninitialised at the end";
    if (SUCCEEDED(after))
        CoUninitialize();
}

TEST_F(ApplicationTeardown, AFormDestroyedEarlyIsNoLongerTheMainForm)
{
    TApplication application;
    application.CreateForm(TeardownForm);
    TTeardownForm* second = nullptr;
    application.CreateForm(second);
    EXPECT_EQ(application.MainForm(), TeardownForm);
    delete TeardownForm;
    TeardownForm = nullptr;
    EXPECT_EQ(application.MainForm(), nullptr);
    EXPECT_EQ(application.Components().size(), 1u);
    EXPECT_EQ(TTeardownForm::handlerRuns, 0);
    // The form left is destroyed with the application.
}

}  // namespace
