#pragma once
// TPanel: a box drawn with bevels around a one-line caption; it can hold
// other controls. BevelOuter = bvLowered makes it a sunken box.

#include "window/CustomControl.h"

class TClassRegistry;

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* owner);

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut bevel);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut bevel);

protected:
    void CreateParams(TCreateParams& params) override;
    void TextChanged() override;
    void FontChanged() override;
    void Paint(HDC dc) override;

private:
    TAlignment alignment_ = taCenter;
    TBevelCut bevelOuter_ = bvRaised;
    TBevelCut bevelInner_ = bvNone;
};

void RegisterPanelClass(TClassRegistry& registry);
