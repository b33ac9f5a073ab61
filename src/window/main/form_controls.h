#pragma once

#include "core/runtime/control.h"

#include <string_view>
#include <unordered_map>

class DrawingSurface;
class QCheckBox;
class QComboBox;
class QLabel;
class QObject;
class QPushButton;
class QWidget;
class RunTimer;
class ScrollBar;
class ShapeWidget;

// The widget class that stands for each kind of control.
template <terna::ControlKind> struct WidgetOfKind;
template <> struct WidgetOfKind<terna::ControlKind::CheckBox> { using type = QCheckBox; };
template <> struct WidgetOfKind<terna::ControlKind::ScrollBar> { using type = ScrollBar; };
template <> struct WidgetOfKind<terna::ControlKind::Timer> { using type = RunTimer; };
template <> struct WidgetOfKind<terna::ControlKind::ComboBox> { using type = QComboBox; };
template <> struct WidgetOfKind<terna::ControlKind::Shape> { using type = ShapeWidget; };
template <> struct WidgetOfKind<terna::ControlKind::Label> { using type = QLabel; };
template <> struct WidgetOfKind<terna::ControlKind::Button> { using type = QPushButton; };
template <> struct WidgetOfKind<terna::ControlKind::Picture> { using type = QWidget; };
template <terna::ControlKind kind> using WidgetOf = typename WidgetOfKind<kind>::type;

// The controls that the handlers use, as the layout builder created them: one member for each
// control of the list in core/runtime/control.h, and the drawing surface.
struct FormControls {
    // Every control the builder created, by its layout name.
    using ByName = std::unordered_map<std::string_view, QObject *>;

    // Takes the controls the handlers use out of those built; a control missing from the layout,
    // or of another kind, is a fault of the layout.
    static FormControls from(DrawingSurface *surface, const ByName &built);

    // A listed control as the widget of its kind, or null when it is of another kind.
    template <terna::ControlKind kind>
    WidgetOf<kind> *of(terna::Control control) const
    {
        return terna::controlKind(control) == kind ? static_cast<WidgetOf<kind> *>(object(control)) : nullptr;
    }

    DrawingSurface *surface = nullptr;
#define TERNA_CONTROL_MEMBER(name, member, kind) WidgetOf<terna::ControlKind::kind> *member = nullptr;
    TERNA_CONTROLS(TERNA_CONTROL_MEMBER)
#undef TERNA_CONTROL_MEMBER

private:
    QObject *object(terna::Control control) const;
};
