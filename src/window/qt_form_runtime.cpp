/*
 * Carries the abstract form operations over to real Qt widgets: each call names a control, the
 * matching helper finds its widget, and the value is converted and handed on. A control that an
 * operation does not cover raises RuntimeError instead of being ignored. Drawing goes to one
 * surface, where a missing colour means the surface's own foreground. The time comes either from
 * the wall clock or from a counter that moves on with every reading.
 */
#include "window/qt_form_runtime.h"

#include "core/runtime/runtime_error.h"
#include "window/layout/layout_table.h"
#include "window/number_text.h"
#include "window/qt_conversions.h"
#include "window/run_timer.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/scroll_bar.h"
#include "window/widgets/shape_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>

#include <time.h>

#include <algorithm>

using namespace terna;

namespace {

// Never returns, so the switches below need no value after their default case. The operation's
// name is both the error's first argument and the start of its message.
[[noreturn]] void noSuchControl(const char *operation)
{
    throw RuntimeError(operation, std::string(operation) + ": the control does not support it");
}

// The local time of day in whole milliseconds, as QTime::currentTime() reads it, without its
// re-reading of the time zone's file at every call: the step reads the clock a thousand times a
// second.
int localMsecsSinceMidnight()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    // A leap second is reported as 60 and is held at 59, so the result stays below 86400000:
    // 23:59:60.5 gives 86399500, not a time past the end of the day.
    return ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1000 +
           int(now.tv_nsec / 1000000);
}

} // namespace

// The two descriptions are read from the layout once and kept with their separator, because
// setHint puts one of them ahead of each new hint.
QtFormRuntime::QtFormRuntime(const FormControls &controls, Clock clock)
    : m_c(controls), m_clock(clock),
      m_describeFalseAlarms(toQString(layout::spec("Label11").description) + QStringLiteral(" \u00B7 ")),
      m_describeDetections(toQString(layout::spec("Label13").description) + QStringLiteral(" \u00B7 "))
{
}

// The foreground is looked up at each drawing call, so a changed surface colour applies to what is
// drawn next.
QColor QtFormRuntime::colourOrForeground(std::optional<Colour> colour) const
{
    return colour ? toQColor(*colour) : m_c.surface->foreground();
}

void QtFormRuntime::clearDrawing()
{
    m_c.surface->clear();
}

void QtFormRuntime::setPoint(float x, float y, std::optional<Colour> colour)
{
    m_c.surface->setPoint(x, y, colourOrForeground(colour));
}

void QtFormRuntime::drawLine(float x1, float y1, float x2, float y2, std::optional<Colour> colour)
{
    m_c.surface->drawLine(x1, y1, x2, y2, colourOrForeground(colour));
}

void QtFormRuntime::drawCircle(float x, float y, float radius, Colour colour)
{
    m_c.surface->drawCircle(x, y, radius, toQColor(colour));
}

QLabel *QtFormRuntime::label(Control control) const
{
    switch (control) {
    case Control::Label3: return m_c.label3;
    case Control::Label11: return m_c.label11;
    case Control::Label12: return m_c.label12;
    case Control::Label13: return m_c.label13;
    case Control::Label14: return m_c.label14;
    case Control::Label15: return m_c.label15;
    case Control::Label18: return m_c.label18;
    default: noSuchControl("label caption");
    }
}

ShapeWidget *QtFormRuntime::shape(Control control) const
{
    switch (control) {
    case Control::Shape3: return m_c.shape3;
    case Control::Shape5: return m_c.shape5;
    default: noSuchControl("shape");
    }
}

void QtFormRuntime::setCaption(Control control, std::string_view text)
{
    label(control)->setText(toQString(text));
}

// The tool tip holds the hint alone. The accessible description is rebuilt from the fixed prefix
// each time, so successive hints replace one another and do not pile up.
void QtFormRuntime::setHint(Control control, std::string_view text)
{
    QLabel *target = label(control);
    const QString hint = toQString(text);
    target->setToolTip(hint);
    // A value box reads out its value as its name; its description says what the value is, then
    // the hint.
    if (control == Control::Label11)
        target->setAccessibleDescription(m_describeFalseAlarms + hint);
    else if (control == Control::Label13)
        target->setAccessibleDescription(m_describeDetections + hint);
}

std::int16_t QtFormRuntime::checkValue(Control control) const
{
    if (control != Control::Check1)
        noSuchControl("check box value");
    return m_c.check1->isChecked() ? 1 : 0;
}

void QtFormRuntime::setCheckValue(Control control, std::int16_t value)
{
    if (control != Control::Check1)
        noSuchControl("check box value");
    // Only 1 ticks the box: 0, 2 and -1 all clear it.
    m_c.check1->setChecked(value == 1);
}

void QtFormRuntime::setTimerEnabled(Control control, bool enabled)
{
    if (control != Control::Timer1)
        noSuchControl("timer enabled");
    m_c.timer1->setEnabled(enabled);
}

// The bar's value is narrowed to 16 bits, so its range has to lie within -32768 ... 32767 to come
// through unchanged.
std::int16_t QtFormRuntime::scrollValue(Control control) const
{
    switch (control) {
    case Control::VScroll1: return std::int16_t(m_c.vScroll1->value());
    case Control::HScroll1: return std::int16_t(m_c.hScroll1->value());
    default: noSuchControl("scroll bar value");
    }
}

bool QtFormRuntime::textEquals(Control control, std::string_view text) const
{
    if (control != Control::Combo1)
        noSuchControl("compare texts");
    // The combo's text against a short ASCII text: a length mismatch ends it at once.
    return m_c.combo1->currentText() == QLatin1StringView(text.data(), qsizetype(text.size()));
}

void QtFormRuntime::setShapeLeft(Control control, float left)
{
    shape(control)->setLeft(left);
}

void QtFormRuntime::setShapeTop(Control control, float top)
{
    shape(control)->setTop(top);
}

void QtFormRuntime::setShapeHeight(Control control, float height)
{
    shape(control)->setHeight(height);
}

void QtFormRuntime::setShapeVisible(Control control, bool visible)
{
    shape(control)->setVisible(visible);
}

// With the clock of steps a reading is also a tick: 86399 is followed by 0, and an extra call
// moves the time on for everyone.
float QtFormRuntime::timeOfDay() const
{
    // The clock of steps stays within a day's seconds, as the wall clock does.
    if (m_clock == Clock::Steps)
        return float(m_stepsRead++ % 86400u);
    // From 65536 s on (18:12:16) a float can only tell apart steps of 1/128 s, so late in the day
    // the milliseconds are rounded to about 8.
    return float(localMsecsSinceMidnight() / 1000.0);
}

std::string QtFormRuntime::numberToText(double value) const
{
    // The leading :: reaches the free function; without it the name would find this member.
    return ::numberToText(value).toStdString();
}
