#include "window/main/layout/layout_builder.h"

#include "window/main/layout/layout_table.h"
#include "window/shared/qt_conversions.h"
#include "window/main/run_timer.h"
#include "window/shared/twips.h"
#include "window/widgets/check_box.h"
#include "window/widgets/device_pixel_accessibility.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/formula_image.h"
#include "window/widgets/scroll_bar.h"
#include "window/widgets/shape_widget.h"
#include "window/widgets/tick_label.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

using namespace terna;

namespace {

using layout::ControlSpec;
using layout::Kind;

// The layout's dialog faces are not installed here; a sans-serif face of the same size and
// weight stands in for them.
QFont fontFor(const layout::FontSpec &spec)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(spec.points);
    font.setWeight(spec.bold ? QFont::Bold : QFont::Normal);
    return font;
}

bool isWindowed(Kind kind)
{
    return kind != Kind::Label && kind != Kind::RectangleShape && kind != Kind::CircleShape;
}

QScrollBar *scrollBar(const ControlSpec &spec, Qt::Orientation orientation, QWidget *form)
{
    auto *bar = new ScrollBar(orientation, form);
    bar->setReading(spec.reading);
    bar->setRange(spec.range.minimum, spec.range.maximum);
    bar->setSingleStep(spec.range.smallStep);
    bar->setPageStep(spec.range.largeStep);
    bar->setValue(spec.range.minimum);
    // A change is reported once the thumb is released, never while it is dragged.
    bar->setTracking(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QLabel *label(const ControlSpec &spec, QWidget *form)
{
    QLabel *label = spec.ticks.empty() ? new QLabel(form) : new TickLabel(spec.ticks, form);
    label->setText(toQString(spec.caption));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);
    label->setWordWrap(!spec.fitsText);
    if (spec.colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toQColor(*spec.colour));
        label->setPalette(palette);
    }
    if (spec.valueBox) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return label;
}

QWidget *picture(QWidget *form)
{
    auto *picture = new QLabel(form);
    // Drawn at the screen's own density, so that a scaled screen shows it sharp, not smoothed.
    picture->setPixmap(QPixmap::fromImage(formulaImage(picture->devicePixelRatioF())));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picture->setFocusPolicy(Qt::StrongFocus);
    return picture;
}

QWidget *control(const ControlSpec &spec, QWidget *form)
{
    switch (spec.kind) {
    case Kind::CheckBox:
        return new CheckBox(toQString(spec.caption), form);
    case Kind::VScrollBar:
        return scrollBar(spec, Qt::Vertical, form);
    case Kind::HScrollBar:
        return scrollBar(spec, Qt::Horizontal, form);
    case Kind::PictureBox:
        return picture(form);
    case Kind::CommandButton: {
        auto *button = new QPushButton(toQString(spec.caption), form);
        button->setAutoDefault(false);
        return button;
    }
    case Kind::ComboBox: {
        auto *combo = new QComboBox(form);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (std::string_view item : spec.items)
            combo->addItem(toQString(item));
        combo->setCurrentText(toQString(spec.caption));
        return combo;
    }
    case Kind::RectangleShape:
    case Kind::CircleShape: {
        const auto outline = spec.kind == Kind::CircleShape ? ShapeWidget::Form::Circle : ShapeWidget::Form::Rectangle;
        auto *shape = new ShapeWidget(outline, toQColor(spec.colour.value_or(0)), form);
        shape->setBox(float(spec.left), float(spec.top), float(spec.width), float(spec.height));
        return shape;
    }
    case Kind::Label:
        return label(spec, form);
    case Kind::Timer:
        break;
    }
    return nullptr;
}

void place(QWidget *widget, const ControlSpec &spec)
{
    if (spec.kind == Kind::RectangleShape || spec.kind == Kind::CircleShape)
        return; // a shape keeps its box in twips itself
    widget->setGeometry(pixelRect(spec.left, spec.top, spec.width, spec.height));
    if (spec.fitsText)
        widget->resize(widget->sizeHint());
    // A caption keeps its box whatever it is told to show, so a new text asks the form for no
    // new layout: the count changes at every step.
    if (spec.kind == Kind::Label)
        widget->setFixedSize(widget->size());
}

} // namespace

FormControls buildControls(QWidget *form)
{
    // Assistive technology finds the controls where the screen shows them, at any scale.
    installDevicePixelAccessibility();
    auto *surface = new DrawingSurface(QSize(pixels(layout::kLayoutWidth), pixels(layout::kLayoutHeight)), form); // first, so that every control lies above the drawing

    FormControls::ByName built;
    std::vector<std::pair<QWidget *, Kind>> created;
    std::map<int, QWidget *> tabOrder;
    for (const ControlSpec &spec : layout::kControls) {
        if (spec.kind == Kind::Timer) {
            auto *timer = new RunTimer(spec.interval, form);
            timer->setObjectName(toQString(spec.name));
            built.emplace(spec.name, timer);
            continue;
        }
        QWidget *widget = control(spec, form);
        widget->setObjectName(toQString(spec.name));
        if (spec.font)
            widget->setFont(fontFor(*spec.font));
        if (!spec.accessibleName.empty()) {
            widget->setAccessibleName(toQString(spec.accessibleName));
            // The edit field of the combo box is what takes the focus, so it carries the name too.
            if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit())
                combo->lineEdit()->setAccessibleName(toQString(spec.accessibleName));
        }
        if (!spec.description.empty())
            widget->setAccessibleDescription(toQString(spec.description));
        place(widget, spec);
        created.emplace_back(widget, spec.kind);
        built.emplace(spec.name, widget);
        if (spec.tabIndex > 0)
            tabOrder.emplace(spec.tabIndex, widget);
    }

    // An earlier control lies above a later one, and windowed controls above labels and shapes.
    for (bool windowed : {false, true}) {
        for (auto it = created.rbegin(); it != created.rend(); ++it) {
            if (isWindowed(it->second) == windowed)
                it->first->raise();
        }
    }
    QWidget *previous = nullptr;
    for (const auto &[place, widget] : tabOrder) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    for (const ControlSpec &spec : layout::kControls) {
        if (spec.buddy.empty())
            continue;
        auto *caption = qobject_cast<QLabel *>(built.at(spec.name));
        auto *named = qobject_cast<QWidget *>(built.at(spec.buddy));
        if (!caption || !named)
            throw std::logic_error("the caption " + std::string(spec.name) + " cannot name " + std::string(spec.buddy));
        caption->setBuddy(named);
    }
    return FormControls::from(surface, built);
}

QFont defaultDialogFont()
{
    return fontFor(layout::kDefaultFont);
}
