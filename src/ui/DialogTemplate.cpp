/*
 * Turns control templates into window styles and class names, and checks a template before a
 * window is built from it. doModal refuses any template that isBuildable rejects, and radio()
 * finds its group's first control through controlIndex.
 */
#include "ui/DialogTemplate.h"

#include <set>

namespace qz::ui {

std::uint32_t controlStyle(const ControlTemplate& control)
{
    std::uint32_t style = styleChild | styleVisible;
    switch (control.kind) {
    case ControlKind::pushButton: style |= stylePushButton; break;
    case ControlKind::autoRadioButton: style |= styleAutoRadioButton; break;
    case ControlKind::staticLeft: style |= styleStaticLeft; break;
    case ControlKind::groupBox: style |= styleGroupBox; break;
    }
    if (control.groupStart)
        style |= styleGroup;
    if (control.tabStop)
        style |= styleTabStop;
    return style;
}

std::u16string_view controlClass(ControlKind kind)
{
    // Every kind except staticLeft is a BUTTON class control, group boxes included.
    return kind == ControlKind::staticLeft ? u"STATIC" : u"BUTTON";
}

bool isBuildable(const DialogTemplate& dialogTemplate)
{
    if (dialogTemplate.width <= 0 || dialogTemplate.height <= 0 || dialogTemplate.pointSize <= 0)
        return false;
    std::set<int> ids;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        switch (control.kind) {
        case ControlKind::pushButton:
        case ControlKind::autoRadioButton:
        case ControlKind::staticLeft:
        case ControlKind::groupBox:
            break;
        // Rejects a kind value outside the four named ones, which would get only the child and
        // visible styles from controlStyle.
        default:
            return false;
        }
        if (control.width < 0 || control.height < 0)
            return false;
        // idStatic may repeat. Any other id seen twice makes the template unbuildable, so
        // controlIndex maps each id to one control.
        if (control.id != idStatic && !ids.insert(control.id).second)
            return false;
    }
    return true;
}

int controlIndex(const DialogTemplate& dialogTemplate, int id)
{
    // Gives the first match in template order, or -1 when no control has the id.
    for (std::size_t i = 0; i < dialogTemplate.controls.size(); ++i)
        if (dialogTemplate.controls[i].id == id)
            return static_cast<int>(i);
    return -1;
}

}  // namespace qz::ui
