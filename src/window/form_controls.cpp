#include "window/form_controls.h"

#include "window/run_timer.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/shape_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <stdexcept>

namespace {

template <typename T, typename Parent>
T *child(Parent *form, const char *name)
{
    T *found = form->template findChild<T *>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("the layout has no control ") + name);
    return found;
}

} // namespace

FormControls FormControls::find(QWidget *form)
{
    FormControls c;
    c.surface = child<DrawingSurface>(form, "Form1Surface");
    c.timer1 = child<RunTimer>(form, "Timer1");
    c.check1 = child<QCheckBox>(form, "Check1");
    c.vScroll1 = child<QScrollBar>(form, "VScroll1");
    c.hScroll1 = child<QScrollBar>(form, "HScroll1");
    c.combo1 = child<QComboBox>(form, "Combo1");
    c.command1 = child<QPushButton>(form, "Command1");
    c.command2 = child<QPushButton>(form, "Command2");
    c.command3 = child<QPushButton>(form, "Command3");
    c.picture1 = child<QWidget>(form, "Picture1");
    c.shape3 = child<ShapeWidget>(form, "Shape3");
    c.shape5 = child<ShapeWidget>(form, "Shape5");
    c.label3 = child<QLabel>(form, "Label3");
    c.label11 = child<QLabel>(form, "Label11");
    c.label12 = child<QLabel>(form, "Label12");
    c.label13 = child<QLabel>(form, "Label13");
    c.label14 = child<QLabel>(form, "Label14");
    c.label15 = child<QLabel>(form, "Label15");
    c.label18 = child<QLabel>(form, "Label18");
    return c;
}
