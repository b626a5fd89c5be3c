#pragma once
// TForm: a top-level window whose controls come from its form description.
//
// A form class derives from TForm, declares its table (TFormClass, see
// FormClass.h) and reads its description as the first statement of its
// constructor, so that every control exists with its stored settings before
// the rest of the constructor runs:
//
//   TWin_Main::TWin_Main(TComponent* owner) : TForm(owner)
//   {
//       ReadDescription(Win_MainClass(), ProgramClasses());  // the RCDATA resource TWIN_MAIN
//       ...
//   }
//
// OnCreate runs after the constructor (TApplication::CreateForm calls
// AfterConstruction), unless the description sets OldCreateOrder = True.
//
// The form's files: Form.cpp (reading, creation order, icons, showing and
// closing, its messages), FormPlacement.cpp (size, place and scaling, the
// minimised case), FormStyles.h (border and form styles as window styles).
//
// A form knows nothing of the application: an accepted close is told to its
// owner (TComponent::OwnedFormClosed), which may end the program with it.
// Once its destructor begins, no handler bound to it by its description runs
// (see FormClass.h), whatever its components do while they are torn down.

#include "base/Events.h"
#include "base/Handles.h"
#include "forms/FormStyles.h"
#include "window/WinControl.h"

#include <memory>
#include <string>
#include <string_view>

class TClassRegistry;
class TFormClassInfo;

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poScreenCenter };

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    // Reads the form description from the RCDATA resource named after the
    // class (upper case: TWin_Main reads TWIN_MAIN) of the program's module;
    // its components are of the classes that classes declares.
    void ReadDescription(const TFormClassInfo& formClass, const TClassRegistry& classes);
    // Reads a form description given as text.
    void ReadDescriptionText(const TFormClassInfo& formClass, const TClassRegistry& classes, std::string_view text);

    // Runs OnCreate (unless OldCreateOrder); TApplication::CreateForm calls it
    // after the constructor. An error escaping OnCreate goes to the standard
    // error display and the form lives on.
    void AfterConstruction();

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition position) { position_ = position; }

    // Outer size (frame and caption bar included); client size. While the
    // window is minimised: those of the window it is restored to.
    int Width() const override;
    int Height() const override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    void SetBounds(int left, int top, int width, int height) override;

    // The resolution the form was designed at; the form is scaled to the
    // screen's when its description has been read (unless Scaled is false).
    int PixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int pixelsPerInch) { pixelsPerInch_ = pixelsPerInch; }
    bool Scaled() const { return scaled_; }
    void SetScaled(bool scaled) { scaled_ = scaled; }
    bool OldCreateOrder() const { return oldCreateOrder_; }
    void SetOldCreateOrder(bool oldCreateOrder) { oldCreateOrder_ = oldCreateOrder; }

    // The window's icon: the name of an icon resource of the program's module
    // ("MAINICON"). An Exception when there is no such icon.
    const std::string& Icon() const { return iconName_; }
    void SetIcon(const std::string& resourceName);

    // Hidden: runs OnShow, makes the window visible in its normal state (also
    // when it was hidden while minimised) and brings it to the front. Shown:
    // only brings it to the front (restoring it if minimised). Left and Top
    // written while the window is minimised move the place it is restored to.
    void Show();
    void Hide();
    // The close request: runs the close query; when it agrees, the owner is
    // told (the application terminates when its main form closes, and the
    // window is not hidden first); a form whose owner leaves it is hidden.
    void Close();
    // The close query alone: OnCloseQuery with CanClose true on entry.
    bool CloseQuery();
    void BringToFront();

    // Visible = true runs OnShow first, before the window becomes visible.
    void SetVisible(bool visible) override;
    void ScaleBy(int multiplier, int divider) override;
    void Loaded() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TCloseQueryEvent OnCloseQuery;

    // Expires when the form's destructor begins: the handlers that its
    // description binds hold it and do nothing once it has expired.
    std::weak_ptr<void> HandlerLifetime() const { return handlerLifetime_; }

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    bool HandleMessage(TMessage& message) override;
    void VisibleChanged() override;
    void BoundsChanged() override;

private:
    void DoCreate();
    DWORD WindowStyle() const { return FormWindowStyle(borderStyle_, borderIcons_); }
    DWORD WindowExStyle() const { return FormWindowExStyle(borderStyle_, borderIcons_, formStyle_); }
    SIZE FrameSize() const;
    bool Minimised() const;
    RECT NormalRect() const;
    void MoveNormalPlace(int dx, int dy);
    void UpdateWindowStyle();
    void ApplyClientSize();

    TBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    int pixelsPerInch_ = 96;
    bool scaled_ = true;
    bool oldCreateOrder_ = false;
    std::string iconName_;
    TOwnedIcon bigIcon_;
    TOwnedIcon smallIcon_;
    HWND lastFocus_ = nullptr;
    bool created_ = false;
    bool showWhenLoaded_ = false;
    std::shared_ptr<int> handlerLifetime_ = std::make_shared<int>(0);
};

void RegisterFormClass(TClassRegistry& registry);
