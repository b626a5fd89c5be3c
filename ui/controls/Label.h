#pragma once
// TLabel: a line of text (a STATIC window) in its parent's colour. With
// AutoSize (the default) it takes the size of its text in its font.

#include "window/WinControl.h"

class TClassRegistry;

class TLabel : public TWinControl {
public:
    explicit TLabel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    void Loaded() override;
    // The position scales; an auto-sized label then takes its text's size in the scaled font.
    void ScaleBy(int multiplier, int divider) override;

protected:
    void CreateParams(TCreateParams& params) override;
    bool HandleNotification(TMessage& message) override;
    void TextChanged() override;
    void FontChanged() override;

private:
    void AdjustBounds();

    TAlignment alignment_ = taLeftJustify;
    bool autoSize_ = true;
};

void RegisterLabelClass(TClassRegistry& registry);
