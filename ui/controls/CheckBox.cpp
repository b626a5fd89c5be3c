/*
 * Wraps the system's check box button. While the window exists the button holds the state and
 * Checked asks it; otherwise checked_ does. HandleCreated puts the stored state into a new window
 * and HandleDestroying saves it before the window goes, so a window made again shows the same
 * state.
 */
#include "controls/CheckBox.h"

#include "forms/ClassRegistry.h"

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner)
{
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

bool TCheckBox::Checked() const
{
    if (HWND window = ExistingHandle())
        return SendMessageW(window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    return checked_;
}

void TCheckBox::SetChecked(bool checked)
{
    checked_ = checked;
    if (HWND window = ExistingHandle())
        SendMessageW(window, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);  // notifies nobody
}

void TCheckBox::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    params.ClassName = L"BUTTON";
    // With this style the button toggles itself on a click, without help from the program.
    params.Style |= BS_AUTOCHECKBOX;
}

void TCheckBox::HandleCreated()
{
    SendMessageW(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::HandleDestroying()
{
    checked_ = SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool TCheckBox::HandleNotification(TMessage& message)
{
    switch (message.Msg) {
    case WM_COMMAND:
        if (HIWORD(message.WParam) == BN_CLICKED) {  // only the user's toggles (or BM_CLICK) send it
            // The button has toggled before it sends BN_CLICKED, so this reads the new state, and
            // OnClick sees it too.
            checked_ = Checked();
            if (OnClick)
                OnClick(this);
            message.Result = 0;
            return true;
        }
        return false;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: AnswerColorOnParentBackground(message); return true;
    default: return false;
    }
}

void RegisterCheckBoxClass(TClassRegistry& registry)
{
    registry.Add<TCheckBox>("TCheckBox", "TWinControl")
        .Boolean("Checked", &TCheckBox::SetChecked)
        .Event("OnClick", &TCheckBox::OnClick);
}
