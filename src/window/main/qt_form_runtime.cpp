/*
 * Carries out the handlers' requests, made in terms of Control values, on the Qt widgets that
 * stand for them. A request on a control looks up its widget by kind through FormControls::of, and
 * a control of another kind ends in a RuntimeError; drawing goes to the surface directly. Two
 * const methods still change state: timeOfDay advances the clock of steps, and numberToText fills
 * a small cache. An extra read of the clock therefore shifts the values of all later reads in a
 * run on the clock of steps.
 */
#include "window/main/qt_form_runtime.h"

#include "core/runtime/runtime_error.h"
#include "window/main/layout/layout_table.h"
#include "window/shared/number_text.h"
#include "window/shared/qt_conversions.h"
#include "window/main/run_timer.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/scroll_bar.h"
#include "window/widgets/shape_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QScrollBar>

#include <time.h>

#include <algorithm>
#include <bit>

using namespace terna;

namespace {

// Being noreturn, it can end label() and shape() in place of a return value, and after a null
// check the pointer can be used without an else.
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
    // A leap second, 60, counts as 59, so the result never passes 86399999: 23:59:60.500 gives
    // 86399500, the same as 23:59:59.500.
    return ((local.tm_hour * 60 + local.tm_min) * 60 + std::min(local.tm_sec, 59)) * 1000 +
           int(now.tv_nsec / 1000000);
}

} // namespace

// The fixed beginnings of the two descriptions are put together once, since setHint is called
// again and again during a run and would otherwise search the layout each time.
QtFormRuntime::QtFormRuntime(const FormControls &controls, Clock clock)
    : m_c(controls), m_clock(clock),
      m_describeFalseAlarms(toQString(layout::entry(controlName(Control::Label11)).description) + QStringLiteral(" \u00B7 ")),
      m_describeDetections(toQString(layout::entry(controlName(Control::Label13)).description) + QStringLiteral(" \u00B7 "))
{
}

QColor QtFormRuntime::colourOrForeground(std::optional<Colour> colour) const
{
    // Without a colour the surface's foreground is read at the moment of drawing, so a later
    // change of it does not alter the choice made here.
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
    if (QLabel *found = m_c.of<ControlKind::Label>(control))
        return found;
    noSuchControl("label caption");
}

ShapeWidget *QtFormRuntime::shape(Control control) const
{
    if (ShapeWidget *found = m_c.of<ControlKind::Shape>(control))
        return found;
    noSuchControl("shape");
}

void QtFormRuntime::setCaption(Control control, std::string_view text)
{
    label(control)->setText(toQString(text));
}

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
    const QCheckBox *box = m_c.of<ControlKind::CheckBox>(control);
    if (!box)
        noSuchControl("check box value");
    return box->isChecked() ? 1 : 0;
}

void QtFormRuntime::setCheckValue(Control control, std::int16_t value)
{
    QCheckBox *box = m_c.of<ControlKind::CheckBox>(control);
    if (!box)
        noSuchControl("check box value");
    // Only 1 checks the box; any other value, such as 2 or -1, clears it.
    box->setChecked(value == 1);
}

void QtFormRuntime::setTimerEnabled(Control control, bool enabled)
{
    RunTimer *timer = m_c.of<ControlKind::Timer>(control);
    if (!timer)
        noSuchControl("timer enabled");
    timer->setEnabled(enabled);
}

std::int16_t QtFormRuntime::scrollValue(Control control) const
{
    const ScrollBar *bar = m_c.of<ControlKind::ScrollBar>(control);
    if (!bar)
        noSuchControl("scroll bar value");
    // The value is narrowed to 16 bits, so the range given in the layout must stay within -32768
    // to 32767: 40000 would come out as -25536.
    return std::int16_t(bar->value());
}

// What counts is the text now in the edit field, typed or chosen, and it must match exactly,
// capitals and spaces included.
bool QtFormRuntime::textEquals(Control control, std::string_view text) const
{
    const QComboBox *combo = m_c.of<ControlKind::ComboBox>(control);
    if (!combo)
        noSuchControl("compare texts");
    // The combo's text against a short ASCII text: a length mismatch ends it at once.
    return combo->currentText() == QLatin1StringView(text.data(), qsizetype(text.size()));
}

// This and the next two setters pass the number on as it is, with no conversion to pixels, because
// a shape keeps its own box in twips.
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

// The clock of steps gives 0 at the first read, then 1, 2 and so on up to 86399, and then 0 again.
// The wall clock gives seconds with a fraction, but a float grows coarse: from 18:12:16 (65536 s)
// on, neighbouring values lie 1/128 s apart.
float QtFormRuntime::timeOfDay() const
{
    // The clock of steps stays within a day's seconds, as the wall clock does.
    if (m_clock == Clock::Steps)
        return float(m_stepsRead++ % 86400u);
    return float(localMsecsSinceMidnight() / 1000.0);
}

std::string QtFormRuntime::numberToText(double value) const
{
    // Comparing bits keeps 0.0 and -0.0 apart, though they are equal as numbers, and lets a NaN
    // find its own entry.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const QLocale locale;
    for (const WrittenNumber &written : m_written) {
        // A slot not yet filled has no text and is passed over, whatever its bits. The locale is
        // part of the key, so a change of the default locale does not bring back a text written
        // for the old one.
        if (written.bits == bits && written.locale == locale && !written.text.empty())
            return written.text;
    }
    // Slots are reused in turn, so the text written longest ago goes first; a hit does not renew
    // its slot.
    WrittenNumber &written = m_written[m_nextWritten];
    m_nextWritten = (m_nextWritten + 1) % m_written.size();
    // The leading :: reaches the free function, which the member of the same name hides.
    written = {bits, locale, ::numberToText(value, locale).toStdString()};
    return written.text;
}

std::string QtFormRuntime::decimalSeparator() const
{
    return ::decimalSeparator().toStdString();
}
