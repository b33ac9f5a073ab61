/*
 * Turns the builder's map of layout names into typed members, and finds a member again from its
 * enumerator. Both expand the one TERNA_CONTROLS list, so a control added there is covered in both
 * places.
 */
#include "window/main/form_controls.h"

#include "window/main/run_timer.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/scroll_bar.h"
#include "window/widgets/shape_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <stdexcept>
#include <string>

using namespace terna;

namespace {

// A name missing from the map and an object of another class both end as null here, so the one
// test throws for either and no null control reaches the handlers.
template <typename T>
T *control(const FormControls::ByName &built, std::string_view name)
{
    const auto found = built.find(name);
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
#define TERNA_CONTROL_FIND(name, member, kind) c.member = control<WidgetOf<ControlKind::kind>>(built, #name);
    TERNA_CONTROLS(TERNA_CONTROL_FIND)
#undef TERNA_CONTROL_FIND
    return c;
}

QObject *FormControls::object(Control control) const
{
    switch (control) {
#define TERNA_CONTROL_OBJECT(name, member, kind) \
    case Control::name: return member;
        TERNA_CONTROLS(TERNA_CONTROL_OBJECT)
#undef TERNA_CONTROL_OBJECT
    }
    return nullptr;
}
