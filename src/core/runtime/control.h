#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace terna {

// What a control is, as far as the code that reaches it cares.
enum class ControlKind : std::uint8_t { CheckBox, ScrollBar, Timer, ComboBox, Shape, Label, Button, Picture };

// Every control that the handlers or the window's code reach by name: its layout name, the
// window's member for it, and its kind. This list is the only one: the Control enum, its names,
// the window's FormControls, their look-up in the built layout and the run-time's dispatch on a
// control's kind are made from it, and the layout table is checked at compile time to hold a row
// of the same name and kind for each. A control of the layout that no code names is not listed.
#define TERNA_CONTROLS(X)                 \
    X(Check1, check1, CheckBox)           \
    X(VScroll1, vScroll1, ScrollBar)      \
    X(HScroll1, hScroll1, ScrollBar)      \
    X(Timer1, timer1, Timer)              \
    X(Combo1, combo1, ComboBox)           \
    X(Shape3, shape3, Shape)              \
    X(Shape5, shape5, Shape)              \
    X(Label3, label3, Label)              \
    X(Label11, label11, Label)            \
    X(Label12, label12, Label)            \
    X(Label13, label13, Label)            \
    X(Label14, label14, Label)            \
    X(Label15, label15, Label)            \
    X(Label18, label18, Label)            \
    X(Command1, command1, Button)         \
    X(Command2, command2, Button)         \
    X(Command3, command3, Button)         \
    X(Picture1, picture1, Picture)

enum class Control : std::uint8_t {
#define TERNA_CONTROL_ENUM(name, member, kind) name,
    TERNA_CONTROLS(TERNA_CONTROL_ENUM)
#undef TERNA_CONTROL_ENUM
};

struct ControlInfo {
    Control control;
    std::string_view name;
    ControlKind kind;
};

inline constexpr ControlInfo kControlList[] = {
#define TERNA_CONTROL_INFO(name, member, kind) {Control::name, #name, ControlKind::kind},
    TERNA_CONTROLS(TERNA_CONTROL_INFO)
#undef TERNA_CONTROL_INFO
};
inline constexpr std::size_t kControlCount = std::size(kControlList);

constexpr std::string_view controlName(Control control)
{
    return std::size_t(control) < kControlCount ? kControlList[std::size_t(control)].name : "?";
}

constexpr ControlKind controlKind(Control control)
{
    return kControlList[std::size_t(control)].kind;
}

// Colours are one number with red in the low byte and blue in the high byte.
using Colour = std::uint32_t;

inline constexpr Colour kRed = 0x0000FF;
inline constexpr Colour kBlue = 0xFF0000;
inline constexpr Colour kCyan = 0xFFFF00;

} // namespace terna
