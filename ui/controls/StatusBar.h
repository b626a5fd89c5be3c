#pragma once
// TStatusBar: the status line along the bottom of its parent (a status
// window). Only its simple panel is used: one line of fixed text, drawn in the
// system's status font (UseSystemFont) rather than the form's.

#include "base/Handles.h"
#include "base/TextConversion.h"
#include "window/WinControl.h"

class TClassRegistry;

class TStatusBar : public TWinControl {
public:
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool simplePanel);
    // The simple panel's text: ANSI from the program, UTF-8 from the description.
    std::string SimpleText() const { return WideToAnsi(simpleText_); }
    void SetSimpleText(const std::string& ansiText);
    void SetSimpleTextUtf8(const std::string& utf8Text);
    const std::wstring& WideSimpleText() const { return simpleText_; }
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool sizeGrip);
    bool UseSystemFont() const { return useSystemFont_; }
    void SetUseSystemFont(bool useSystemFont);

protected:
    void CreateParams(TCreateParams& params) override;
    void HandleCreated() override;
    bool SendsFont() const override { return !useSystemFont_; }
    void FontChanged() override;

private:
    void ApplyText();
    void Recreate();

    bool simplePanel_ = false;
    std::wstring simpleText_;
    bool sizeGrip_ = true;
    bool useSystemFont_ = true;
    TOwnedFont systemFont_;  // deleted after the destructor has destroyed the window
};

void RegisterStatusBarClass(TClassRegistry& registry);
