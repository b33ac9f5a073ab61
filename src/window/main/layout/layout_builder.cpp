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

using layout::ControlEntry;
using layout::Kind;

// The layout's dialog faces are not installed here; a sans-serif face of the same size and
// weight stands in for them.
QFont fontFor(const layout::FontStyle &entry)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(entry.points);
    font.setWeight(entry.bold ? QFont::Bold : QFont::Normal);
    return font;
}

bool isWindowed(Kind kind)
{
    return kind != Kind::Label && kind != Kind::RectangleShape && kind != Kind::CircleShape;
}

QScrollBar *scrollBar(const ControlEntry &entry, Qt::Orientation orientation, QWidget *form)
{
    auto *bar = new ScrollBar(orientation, form);
    bar->setReading(entry.reading);
    bar->setRange(entry.range.minimum, entry.range.maximum);
    bar->setSingleStep(entry.range.smallStep);
    bar->setPageStep(entry.range.largeStep);
    bar->setValue(entry.range.minimum);
    // A change is reported once the thumb is released, never while it is dragged.
    bar->setTracking(false);
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

QLabel *label(const ControlEntry &entry, QWidget *form)
{
    QLabel *label = entry.ticks.empty() ? new QLabel(form) : new TickLabel(entry.ticks, form);
    label->setText(toQString(entry.caption));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);
    label->setWordWrap(!entry.fitsText);
    if (entry.colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, toQColor(*entry.colour));
        label->setPalette(palette);
    }
    if (entry.valueBox) {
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

QWidget *control(const ControlEntry &entry, QWidget *form)
{
    switch (entry.kind) {
    case Kind::CheckBox:
        return new CheckBox(toQString(entry.caption), form);
    case Kind::VScrollBar:
        return scrollBar(entry, Qt::Vertical, form);
    case Kind::HScrollBar:
        return scrollBar(entry, Qt::Horizontal, form);
    case Kind::PictureBox:
        return picture(form);
    case Kind::CommandButton: {
        auto *button = new QPushButton(toQString(entry.caption), form);
        button->setAutoDefault(false);
        return button;
    }
    case Kind::ComboBox: {
        auto *combo = new QComboBox(form);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        for (std::string_view item : entry.items)
            combo->addItem(toQString(item));
        combo->setCurrentText(toQString(entry.caption));
        return combo;
    }
    case Kind::RectangleShape:
    case Kind::CircleShape: {
        const auto outline = entry.kind == Kind::CircleShape ? ShapeWidget::Form::Circle : ShapeWidget::Form::Rectangle;
        auto *shape = new ShapeWidget(outline, toQColor(entry.colour.value_or(0)), form);
        shape->setBox(float(entry.left), float(entry.top), float(entry.width), float(entry.height));
        return shape;
    }
    case Kind::Label:
        return label(entry, form);
    case Kind::Timer:
        break;
    }
    return nullptr;
}

void place(QWidget *widget, const ControlEntry &entry)
{
    if (entry.kind == Kind::RectangleShape || entry.kind == Kind::CircleShape)
        return; // a shape keeps its box in twips itself
    widget->setGeometry(pixelRect(entry.left, entry.top, entry.width, entry.height));
    if (entry.fitsText)
        widget->resize(widget->sizeHint());
    // A caption keeps its box whatever it is told to show, so a new text asks the form for no
    // new layout: the count changes at every step.
    if (entry.kind == Kind::Label)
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
    for (const ControlEntry &entry : layout::kControls) {
        if (entry.kind == Kind::Timer) {
            auto *timer = new RunTimer(entry.interval, form);
            timer->setObjectName(toQString(entry.name));
            built.emplace(entry.name, timer);
            continue;
        }
        QWidget *widget = control(entry, form);
        widget->setObjectName(toQString(entry.name));
        if (entry.font)
            widget->setFont(fontFor(*entry.font));
        if (!entry.accessibleName.empty()) {
            widget->setAccessibleName(toQString(entry.accessibleName));
            // The edit field of the combo box is what takes the focus, so it carries the name too.
            if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->lineEdit())
                combo->lineEdit()->setAccessibleName(toQString(entry.accessibleName));
        }
        if (!entry.description.empty())
            widget->setAccessibleDescription(toQString(entry.description));
        place(widget, entry);
        created.emplace_back(widget, entry.kind);
        built.emplace(entry.name, widget);
        if (entry.tabIndex > 0)
            tabOrder.emplace(entry.tabIndex, widget);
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
    for (const ControlEntry &entry : layout::kControls) {
        if (entry.buddy.empty())
            continue;
        auto *caption = qobject_cast<QLabel *>(built.at(entry.name));
        auto *named = qobject_cast<QWidget *>(built.at(entry.buddy));
        if (!caption || !named)
            throw std::logic_error("the caption " + std::string(entry.name) + " cannot name " + std::string(entry.buddy));
        caption->setBuddy(named);
    }
    return FormControls::from(surface, built);
}

QFont defaultDialogFont()
{
    return fontFor(layout::kDefaultFont);
}
