/*
 * Takes a top-level window from its description to its close. ReadDescription finds the text in a
 * resource and passes it to ReadDescriptionText, which has the form filled from it; Loaded scales
 * the result and shows it if the description asked for that. OnCreate runs once, either right
 * after reading or from AfterConstruction. CreateParams turns the stored styles, place and client
 * size into a window, and HandleMessage keeps the place current and sends WM_CLOSE through Close,
 * which asks CloseQuery first.
 */
#include "forms/Form.h"

#include "base/ErrorDisplay.h"
#include "base/TextConversion.h"
#include "forms/ClassRegistry.h"
#include "forms/FormClass.h"
#include "forms/FormReader.h"
#include "window/SessionEnd.h"

#include <cctype>
#include <utility>

TForm::TForm(TComponent* owner) : TWinControl(owner)
{
    SetVisible(false);
    SetParentFont(false);
    SetColor(clBtnFace);
}

TForm::~TForm()
{
    handlerLifetime_.reset();  // before any window or component of the form goes
    // Handlers assigned in code do not check handlerLifetime_ as those bound by the description
    // do, so the form's own events are emptied as well.
    OnCreate = nullptr;
    OnShow = nullptr;
    OnCloseQuery = nullptr;
    DestroyHandle();  // while the form is still whole; its icons go after the window
}

void TForm::ReadDescription(const TFormClassInfo& formClass, const TClassRegistry& classes)
{
    std::string name = formClass.ClassName();
    // toupper is undefined for negative values, hence the step through unsigned char.
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC resource = FindResourceA(module, name.c_str(), RT_RCDATA);
    // A failed step gives null and skips the next ones, so the single test of data covers them
    // all.
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        throw Exception("The form description " + name + " is missing from the program");
    // The length comes from the resource itself; its text need not end in a zero.
    const std::string_view text(static_cast<const char*>(data), SizeofResource(module, resource));
    ReadDescriptionText(formClass, classes, text);
}

void TForm::ReadDescriptionText(const TFormClassInfo& formClass, const TClassRegistry& classes, std::string_view text)
{
    ReadForm(*this, formClass, text, classes);
    // Known only now, since the description itself sets OldCreateOrder. OnCreate then runs before
    // the rest of the derived constructor.
    if (oldCreateOrder_)
        DoCreate();
}

void TForm::AfterConstruction()
{
    if (!oldCreateOrder_)
        DoCreate();
}

void TForm::DoCreate()
{
    if (created_)
        return;
    // Set before the call, so that neither a failing handler nor a nested call makes OnCreate run
    // twice.
    created_ = true;
    if (OnCreate)
        GuardCallback([this] { OnCreate(this); });
}

void TForm::Loaded()
{
    TWinControl::Loaded();
    const int screen = ScreenPixelsPerInch();
    // A form designed at 96 on a screen of 144 is scaled by 144/96, that is 1.5. Storing 144
    // afterwards keeps a second call from scaling again, and the test for > 0 keeps a zero divider
    // out.
    if (scaled_ && pixelsPerInch_ > 0 && pixelsPerInch_ != screen) {
        ScaleBy(screen, pixelsPerInch_);
        pixelsPerInch_ = screen;
    }
    // After the scaling, so that the window first appears at its final size.
    if (showWhenLoaded_) {
        showWhenLoaded_ = false;
        Show();
    }
}

// ------------------------------------------------------------- the window

void TForm::CreateParams(TCreateParams& params)
{
    params.ClassName = L"VelmoraForm";
    params.OwnClass = true;
    params.ClassStyle = CS_DBLCLKS;
    params.Style = WindowStyle();
    params.ExStyle = WindowExStyle();
    // The description gives the client size, while Windows wants the outer one: a client area of
    // 400 x 300 in a frame of 16 x 39 makes 416 x 339. Centred on a screen of 1920 x 1080, that
    // window lands at X 752, Y 370.
    const SIZE frame = FrameSize();
    params.Width = clientWidth_ + frame.cx;
    params.Height = clientHeight_ + frame.cy;
    switch (position_) {
    case poDesigned:
        params.X = left_;
        params.Y = top_;
        break;
    // Both leave only the place to Windows; the size stays the described one.
    case poDefault:
    case poDefaultPosOnly:
        params.X = CW_USEDEFAULT;
        params.Y = CW_USEDEFAULT;
        break;
    case poScreenCenter:
        params.X = (GetSystemMetrics(SM_CXSCREEN) - params.Width) / 2;
        params.Y = (GetSystemMetrics(SM_CYSCREEN) - params.Height) / 2;
        break;
    }
    params.WndParent = nullptr;
    params.Caption = WideCaption();
}

void TForm::HandleCreated()
{
    if (bigIcon_)
        SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.Get()));
    if (smallIcon_)
        SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.Get()));
    // Windows chose the place, so it is read back to make left_ and top_ true.
    if (position_ == poDefault || position_ == poDefaultPosOnly) {
        RECT rect;
        GetWindowRect(Handle(), &rect);
        left_ = rect.left;
        top_ = rect.top;
    }
}

void TForm::SetIcon(const std::string& resourceName)
{
    HMODULE module = GetModuleHandleW(nullptr);
    const std::wstring name = Utf8ToWide(resourceName);
    TOwnedIcon big(static_cast<HICON>(LoadImageW(module, name.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                 GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR)));
    if (!big)
        throw Exception("The icon " + resourceName + " is missing from the program");
    TOwnedIcon small(static_cast<HICON>(LoadImageW(module, name.c_str(), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR)));
    // Members change only after the big icon was found: a missing resource leaves the earlier
    // icons and name as they were.
    bigIcon_ = std::move(big);
    smallIcon_ = std::move(small);
    iconName_ = resourceName;
    if (HandleAllocated())
        HandleCreated();
}

// ------------------------------------------------- showing and closing

void TForm::SetVisible(bool visible)
{
    if (Loading()) {
        showWhenLoaded_ = visible;  // a description's Visible = True shows the form once it is read
        return;
    }
    // OnShow therefore runs only when a hidden form is shown, not on each Show.
    if (visible == Visible())
        return;
    if (visible && OnShow)
        OnShow(this);  // before the window is visible
    TWinControl::SetVisible(visible);
}

void TForm::VisibleChanged()
{
    if (Visible())
        ShowWindow(Handle(), Minimised() ? SW_RESTORE : SW_SHOW);  // hidden while minimised: back in its normal state
    else if (HandleAllocated())
        ShowWindow(Handle(), SW_HIDE);
}

void TForm::Show()
{
    SetVisible(true);
    // SetVisible does nothing for a form that already counts as visible, so a minimised one is
    // restored here.
    if (IsIconic(Handle()))
        ShowWindow(Handle(), SW_RESTORE);
    BringToFront();
}

void TForm::Hide()
{
    SetVisible(false);
}

void TForm::BringToFront()
{
    HWND window = Handle();
    // The flags make Windows ignore the zeros for place and size; only the order changes.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (Visible())
        SetForegroundWindow(window);
}

bool TForm::CloseQuery()
{
    // Without a handler the form agrees to close; a handler refuses by setting this to false.
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    // True from the owner means that it has dealt with the close, and the form is left showing.
    if (!TellOwnerClosed())
        Hide();
}

bool TForm::HandleMessage(TMessage& message)
{
    // True means that the message is answered and Result is set; false leaves it to further
    // handling.
    switch (message.Msg) {
    case WM_CLOSE:  // caption button, system menu, Alt+F4, the taskbar, anyone's WM_CLOSE
        Close();
        message.Result = 0;
        return true;
    // The end of a session asks the same query as Close, but is not routed through Close itself.
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        return AnswerSessionEnd({[this] { return CloseQuery(); }, {}}, message.Msg, message.WParam, message.Result);
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(Handle(), &client);
        FillRect(reinterpret_cast<HDC>(message.WParam), &client, Brush());
        // Nonzero tells Windows that the background is already erased.
        message.Result = 1;
        return true;
    }
    case WM_ACTIVATE:
        if (LOWORD(message.WParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            // Only a control of this form is remembered, for the next activation.
            if (focus && IsChild(Handle(), focus))
                lastFocus_ = focus;
            return false;
        }
        if (!HIWORD(message.WParam)) {  // not minimised: give the focus back to a control
            // The remembered control may be gone and its handle reused by another window, so it
            // must still exist and still be inside this form. Otherwise, as on the first
            // activation, the first tab stop is taken.
            HWND focus = (lastFocus_ && IsWindow(lastFocus_) && IsChild(Handle(), lastFocus_))
                             ? lastFocus_
                             : GetNextDlgTabItem(Handle(), nullptr, FALSE);
            if (focus) {
                ::SetFocus(focus);
                // Answered here, because the default handling would put the focus on the form
                // itself.
                message.Result = 0;
                return true;
            }
        }
        return false;
    case WM_WINDOWPOSCHANGED: {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(message.LParam);
        // Windows moves a minimised window far off the screen; storing that would lose the place
        // it is restored to.
        if (!(position->flags & SWP_NOMOVE) && !IsIconic(Handle())) {
            left_ = position->x;
            top_ = position->y;
        }
        return false;
    }
    default: return false;
    }
}

void RegisterFormClass(TClassRegistry& registry)
{
    // The empty factory lets TForm pass its properties to descendants without being creatable by
    // name. TWinControl must be declared first, or Add throws.
    registry.Add("TForm", "TWinControl", {})
        .Integer("ClientWidth", &TForm::SetClientWidth)
        .Integer("ClientHeight", &TForm::SetClientHeight)
        .Enum("BorderStyle", &TForm::SetBorderStyle,
              {{"bsNone", bsNone},
               {"bsSingle", bsSingle},
               {"bsSizeable", bsSizeable},
               {"bsDialog", bsDialog},
               {"bsToolWindow", bsToolWindow},
               {"bsSizeToolWin", bsSizeToolWin}})
        .Set("BorderIcons", &TForm::SetBorderIcons,
             {{"biSystemMenu", biSystemMenu},
              {"biMinimize", biMinimize},
              {"biMaximize", biMaximize},
              {"biHelp", biHelp}})
        .Enum("FormStyle", &TForm::SetFormStyle, {{"fsNormal", fsNormal}, {"fsStayOnTop", fsStayOnTop}})
        .Enum("Position", &TForm::SetPosition,
              {{"poDesigned", poDesigned},
               {"poDefault", poDefault},
               {"poDefaultPosOnly", poDefaultPosOnly},
               {"poScreenCenter", poScreenCenter}})
        .Integer("PixelsPerInch", &TForm::SetPixelsPerInch)
        .Boolean("Scaled", &TForm::SetScaled)
        .Boolean("OldCreateOrder", &TForm::SetOldCreateOrder)
        .String("Icon", &TForm::SetIcon)
        .Ignore("TextHeight")  // the designer's measure of the font; nothing follows from it
        .Event("OnCreate", &TForm::OnCreate)
        .Event("OnShow", &TForm::OnShow)
        .Event("OnCloseQuery", &TForm::OnCloseQuery);
}
