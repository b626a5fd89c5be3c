// The classes that every form description stands on: the component and
// control bases with their common properties, and the form.

#include "forms/ClassRegistry.h"
#include "forms/Form.h"
#include "window/WinControl.h"

namespace {

// Builds the chain TComponent, TControl, TWinControl, each after the first naming the one before
// it as its parent. Controls registered on TWinControl, such as TLabel and TPanel, add only their
// own properties.
void RegisterControlClasses(TClassRegistry& registry)
{
    registry.Add("TComponent", "", {});
    // Property names are tied to TControl setters. An Enum property also lists its names with
    // their values, so Align has just alNone and alBottom here. Caption goes to the setter that
    // takes UTF-8.
    registry.Add("TControl", "TComponent", {})
        .Integer("Left", &TControl::SetLeft)
        .Integer("Top", &TControl::SetTop)
        .Integer("Width", &TControl::SetWidth)
        .Integer("Height", &TControl::SetHeight)
        .Boolean("Visible", &TControl::SetVisible)
        .Boolean("Enabled", &TControl::SetEnabled)
        .String("Caption", &TControl::SetCaptionUtf8)
        .Enum("Cursor", &TControl::SetCursor,
              {{"crDefault", crDefault},
               {"crArrow", crArrow},
               {"crHandPoint", crHandPoint},
               {"crIBeam", crIBeam},
               {"crHourGlass", crHourGlass},
               {"crCross", crCross},
               {"crNo", crNo},
               {"crSizeAll", crSizeAll}})
        .Enum("Align", &TControl::SetAlign, {{"alNone", alNone}, {"alBottom", alBottom}})
        .Enum("BiDiMode", &TControl::SetBiDiMode,
              {{"bdLeftToRight", bdLeftToRight},
               {"bdRightToLeft", bdRightToLeft},
               {"bdRightToLeftNoAlign", bdRightToLeftNoAlign},
               {"bdRightToLeftReadingOnly", bdRightToLeftReadingOnly}})
        .Ignore("ParentBiDiMode")  // a control's reading order is its own BiDiMode
        .Color("Color", &TControl::SetColor)
        .Ignore("ParentColor")
        .Font("Font", &TControl::OwnFont)
        .Boolean("ParentFont", &TControl::SetParentFont);
    // The tab properties start at this level because their setters belong to TWinControl.
    registry.Add("TWinControl", "TControl", {})
        .Integer("TabOrder", &TWinControl::SetTabOrder)
        .Boolean("TabStop", &TWinControl::SetTabStop);
}

}  // namespace

void RegisterBaseClasses(TClassRegistry& registry)
{
    // The control bases go into the registry before the form's class is added.
    RegisterControlClasses(registry);
    RegisterFormClass(registry);
}
