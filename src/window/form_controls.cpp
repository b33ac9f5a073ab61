/*
 * Turns the map of built objects into typed pointers, so that handlers need no lookup by name.
 * Each lookup goes through control(), which throws at the first name that fails, so from() never
 * returns a partly filled set.
 */
#include "window/form_controls.h"

#include "window/run_timer.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/scroll_bar.h"
#include "window/widgets/shape_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <stdexcept>
#include <string>

namespace {

template <typename T>
T *control(const FormControls::ByName &built, std::string_view name)
{
    const auto found = built.find(name);
    // A missing name and a failed cast both end as null, so the one test below covers both: a
    // QLabel stored as "Timer1" is refused just as an absent Timer1 is.
    T *control = found == built.end() ? nullptr : qobject_cast<T *>(found->second);
    if (!control)
        throw std::logic_error("the layout has no control " + std::string(name) + " of the kind its handlers use");
    return control;
}

} // namespace

FormControls FormControls::from(DrawingSurface *surface, const ByName &built)
{
    FormControls c;
    c.surface = surface;
    c.timer1 = control<RunTimer>(built, "Timer1");
    c.check1 = control<QCheckBox>(built, "Check1");
    c.vScroll1 = control<ScrollBar>(built, "VScroll1");
    c.hScroll1 = control<ScrollBar>(built, "HScroll1");
    c.combo1 = control<QComboBox>(built, "Combo1");
    c.command1 = control<QPushButton>(built, "Command1");
    c.command2 = control<QPushButton>(built, "Command2");
    c.command3 = control<QPushButton>(built, "Command3");
    // The cast accepts derived classes, so any kind of widget passes under this name.
    c.picture1 = control<QWidget>(built, "Picture1");
    c.shape3 = control<ShapeWidget>(built, "Shape3");
    c.shape5 = control<ShapeWidget>(built, "Shape5");
    c.label3 = control<QLabel>(built, "Label3");
    c.label11 = control<QLabel>(built, "Label11");
    c.label12 = control<QLabel>(built, "Label12");
    c.label13 = control<QLabel>(built, "Label13");
    c.label14 = control<QLabel>(built, "Label14");
    c.label15 = control<QLabel>(built, "Label15");
    c.label18 = control<QLabel>(built, "Label18");
    return c;
}
