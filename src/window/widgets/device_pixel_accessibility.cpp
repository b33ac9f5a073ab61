/*
 * Answers accessibility clients with widget places in device pixels, where Qt works in logical
 * ones. Once installed, the factory is asked by Qt with a class name, the object's most derived
 * class first and then its bases, and picks an interface by that name; nullptr makes Qt try its
 * other factories and then the next base. An interface given here replaces Qt's own for that
 * widget, so the button, label and combo box classes also restate what else a client may ask.
 * Places are worked out in logical global coordinates and scaled last, by toDevicePixels().
 */
#include "window/widgets/device_pixel_accessibility.h"

#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPicture>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolBar>

#include <cmath>

// Takes a rectangle in global logical coordinates and scales its distance from the screen's top
// left corner, which is the same point in both systems. At a ratio of 1.5 on a screen starting at
// x = 1920, a box at 1930 and 5 wide starts at 1920 + 15 = 1935 and ends at 1920 + 22.5, rounded
// to 1943, so it is 8 wide; its neighbour at 1935 starts at 1943 too.
QRect toDevicePixels(const QWidget *widget, const QRect &logical)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    // Without a screen the ratio is 1, so this return also keeps the lines below from using a null
    // screen. A null rectangle, as a hidden button gives, must stay null and not become a place on
    // the screen.
    if (ratio == 1.0 || logical.isNull())
        return logical;
    const QPoint origin = screen->geometry().topLeft();
    const auto scaled = [&](int at, int from) { return from + int(std::lround((at - from) * ratio)); };
    // The edges are scaled, not the size, so that neighbouring boxes stay neighbours.
    const QPoint topLeft(scaled(logical.left(), origin.x()), scaled(logical.top(), origin.y()));
    const QPoint end(scaled(logical.left() + logical.width(), origin.x()),
                     scaled(logical.top() + logical.height(), origin.y()));
    // This QRect constructor takes the last pixel inside the box, one less than the end edge.
    return QRect(topLeft, end - QPoint(1, 1));
}

namespace {

// A caption as a reader speaks it: a single & marks the mnemonic and is not said, && is one &.
QString withoutMnemonic(const QString &text)
{
    QString spoken;
    spoken.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // Steps over the marker and copies whatever follows it: "Sal&va" gives "Salva", "A &&
            // B" gives "A & B". A lone & at the end has nothing after it and is dropped.
            if (++i == text.size())
                break;
        }
        spoken += text[i];
    }
    return spoken;
}

// A push button or a check box: pressed, toggled, checked as Qt's own interface tells them.
class ButtonInPixels : public QAccessibleWidget {
public:
    explicit ButtonInPixels(QAbstractButton *button)
        : QAccessibleWidget(button)
    {
        // Qt reports the objects connected to this signal as controlled by the button, so it is
        // the one that carries the button's effect: for a checkable button, its change of state.
        addControllingSignal(button->isCheckable() ? QStringLiteral("toggled(bool)") : QStringLiteral("clicked()"));
    }

    QAccessible::Role role() const override
    {
        // The menu is looked at first: a push button with one is a ButtonMenu even when it is
        // checkable, and actionNames() relies on that to offer the menu rather than a toggle.
        if (auto *push = qobject_cast<QPushButton *>(button()); push && push->menu())
            return QAccessible::ButtonMenu;
        if (button()->isCheckable())
            return button()->autoExclusive() ? QAccessible::RadioButton : QAccessible::CheckBox;
        return QAccessible::Button;
    }

    // An explicit accessible name wins over the caption. As its accelerator a default push button
    // gives Enter ahead of its own mnemonic. Whatever is still empty falls to the base class.
    QString text(QAccessible::Text kind) const override
    {
        QString said;
        if (kind == QAccessible::Name) {
            said = widget()->accessibleName();
            if (said.isEmpty())
                said = withoutMnemonic(button()->text());
        } else if (kind == QAccessible::Accelerator) {
            if (auto *push = qobject_cast<QPushButton *>(button()); push && push->isDefault())
                said = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
            if (said.isEmpty())
                said = QKeySequence::mnemonic(button()->text()).toString(QKeySequence::NativeText);
        }
        return said.isEmpty() ? QAccessibleWidget::text(kind) : said;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        QAbstractButton *b = button();
        state.checkable = state.checkable || b->isCheckable();
        if (b->isChecked())
            state.checked = true;
        else if (auto *box = qobject_cast<QCheckBox *>(b); box && box->checkState() == Qt::PartiallyChecked)
            state.checkStateMixed = true;
        if (b->isDown())
            state.pressed = true;
        if (auto *push = qobject_cast<QPushButton *>(b)) {
            if (push->isDefault())
                state.defaultButton = true;
            if (push->menu())
                state.hasPopup = true;
        }
        return state;
    }

    QRect rect() const override
    {
        // The check box branch below asks the style and not the base class, so a hidden button has
        // to be ruled out here.
        if (!button()->isVisible())
            return QRect();
        // A check box is where its indicator and its caption are, as Qt reports it.
        if (auto *box = qobject_cast<QCheckBox *>(button())) {
            // Naming the protected initStyleOption through StyleOf gives a pointer to QCheckBox's
            // own member, which can then be called on a check box that is no StyleOf.
            QStyleOptionButton option;
            (box->*&StyleOf::initStyleOption)(&option);
            // The style answers in the widget's coordinates. They are moved to global ones before
            // the scaling, which measures from the screen's corner.
            const QRect clickable = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
            return toDevicePixels(box, clickable.translated(box->mapToGlobal(QPoint(0, 0))));
        }
        return toDevicePixels(widget(), QAccessibleWidget::rect());
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // The names offered here have to be ones doAction() carries out. A disabled button offers
        // only what the base class adds.
        if (widget()->isEnabled()) {
            if (role() == QAccessible::ButtonMenu)
                names << showMenuAction();
            else if (button()->isCheckable())
                names << toggleAction();
            else
                names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        // A client may ask for an action it read before the button was disabled.
        if (!widget()->isEnabled())
            return;
        if (action == pressAction() || action == showMenuAction()) {
            // A menu opens under either name, and showMenu() does not return until it closes.
            // animateClick() shows the press and ends in an ordinary click.
            if (auto *push = qobject_cast<QPushButton *>(button()); push && push->menu())
                push->showMenu();
            else
                button()->animateClick();
        } else if (action == toggleAction()) {
            // toggle() emits toggled() but not clicked(), in line with the controlling signal
            // chosen in the constructor.
            button()->toggle();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        // The list has one entry even for a button without a shortcut: an empty string.
        if (action == pressAction())
            return {button()->shortcut().toString()};
        return {};
    }

private:
    // Reaches the check box's style option, which Qt keeps for its subclasses.
    struct StyleOf : QCheckBox {
        using QCheckBox::initStyleOption;
    };

    // The static cast holds because the constructor takes nothing but a QAbstractButton; the label
    // and combo box classes rest theirs on the same rule.
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

// A caption or a picture: named by its text, labelling its buddy, an image when it shows one.
class LabelInPixels : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit LabelInPixels(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QAccessible::Role role() const override
    {
        // A pixmap or a picture is looked for before a movie; a label with neither keeps the
        // StaticText given to the constructor.
        if (!label()->pixmap().isNull() || !label()->picture().isNull())
            return QAccessible::Graphic;
        if (label()->movie())
            return QAccessible::Animation;
        return QAccessibleWidget::role();
    }

    // What a label shows is read, never edited.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        QString said;
        if (kind == QAccessible::Name) {
            said = widget()->accessibleName();
            if (said.isEmpty()) {
                said = label()->text();
                // Rich text is reduced to its words, so that no tags are read out. For AutoText,
                // mightBeRichText() decides, as it does when the label draws itself.
                if (label()->textFormat() == Qt::RichText
                    || (label()->textFormat() == Qt::AutoText && Qt::mightBeRichText(said))) {
                    QTextDocument document;
                    document.setHtml(said);
                    said = document.toPlainText();
                }
                // A label treats & as a mnemonic only when it has a buddy; without one "A & B" is
                // shown, and so spoken, as it stands.
                if (label()->buddy())
                    said = withoutMnemonic(said);
            }
        }
        return said.isEmpty() ? QAccessibleWidget::text(kind) : said;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        auto found = QAccessibleWidget::relations(match);
        // The match is a set of flags, so the buddy is added to the base class's relations only
        // when Labelled is among those asked for.
        if (match & QAccessible::Labelled) {
            if (QAccessibleInterface *buddy = QAccessible::queryAccessibleInterface(label()->buddy()))
                found.append({buddy, QAccessible::Labelled});
        }
        return found;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The caller gets a void pointer, so the conversion to the second base class has to be
        // made here: that base lies at another address in the object than QAccessibleWidget.
        if (type == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QRect rect() const override { return toDevicePixels(widget(), QAccessibleWidget::rect()); }

    QString imageDescription() const override { return widget()->toolTip(); }
    // The pixmap's own pixel count, so it does not go through toDevicePixels().
    QSize imageSize() const override { return label()->pixmap().size(); }
    // Where the label shows its picture: its own top left corner.
    QPoint imagePosition() const override
    {
        if (label()->pixmap().isNull())
            return QPoint();
        return rect().topLeft();
    }

private:
    QLabel *label() const { return static_cast<QLabel *>(widget()); }
};

// A combo box: its list and its edit field are its children, with Qt's own interfaces (and so
// their places in logical pixels); its value is its text, its actions open and close the list.
class ComboInPixels : public QAccessibleWidget {
public:
    explicit ComboInPixels(QComboBox *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    // childCount(), child() and indexOfChild() share one numbering: 0 is the list, 1 the edit
    // field, which exists only while the combo box is editable. A change to one has to be made in
    // the others.
    int childCount() const override { return combo()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(combo()->view());
        if (index == 1 && combo()->isEditable())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Matches by the widget behind the interface, not by the interface's address.
        if (child->object() == combo()->view())
            return 0;
        if (combo()->isEditable() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // As Qt's: the edit field's own rect, in its coordinates.
        if (combo()->isEditable() && combo()->lineEdit()->rect().contains(x, y))
            return child(1);
        return nullptr;
    }

    // The edit field takes the focus for an editable combo box.
    QAccessibleInterface *focusChild() const override
    {
        return combo()->isEditable() ? child(1) : QAccessibleWidget::focusChild();
    }

    QString text(QAccessible::Text kind) const override
    {
        QString said;
        // The name is the text, as Qt has it on this platform: the caption beside it labels it.
        if (kind == QAccessible::Name || kind == QAccessible::Value)
            said = combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
        else if (kind == QAccessible::Accelerator)
            said = QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        return said.isEmpty() ? QAccessibleWidget::text(kind) : said;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        // isValid() comes first, so that a combo box no longer valid is not asked for its view.
        state.expanded = isValid() && combo()->view()->isVisible();
        return state;
    }

    QRect rect() const override { return toDevicePixels(widget(), QAccessibleWidget::rect()); }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    QString localizedActionDescription(const QString &action) const override
    {
        // Looked up in QComboBox's translation context, so the words come from Qt's catalogue when
        // it holds them.
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return QString();
    }

    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        // Both names do the same, and the list's state decides what: asked twice, the action opens
        // the list and closes it again.
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QComboBox *combo() const { return static_cast<QComboBox *>(widget()); }
};

// A widget Qt gives no interface of its own kind: the plot, the shapes, the windows, frames.
class WidgetInPixels : public QAccessibleWidget {
public:
    WidgetInPixels(QWidget *widget, QAccessible::Role role, const QString &name = QString())
        : QAccessibleWidget(widget, role, name)
    {
    }

    QRect rect() const override { return toDevicePixels(widget(), QAccessibleWidget::rect()); }
};

} // namespace

QAccessibleInterface *devicePixelAccessible(const QString &className, QObject *object)
{
    // The casts below are static, so an object that is no widget has to leave here.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // A widget being destroyed is a plain QWidget by then (its own destructors have run), and Qt
    // makes no interface for it, so that none outlives it in Qt's cache: leave plain QWidgets to Qt.
    if (className == QLatin1String("QWidget") && object->metaObject() == &QWidget::staticMetaObject)
        return nullptr;
    // The comparison is with the name asked for, not the object's class: a CheckBox gets nullptr
    // under its own name and is matched when Qt asks again with QCheckBox.
    if (className == QLatin1String("QPushButton") || className == QLatin1String("QCheckBox"))
        return new ButtonInPixels(static_cast<QAbstractButton *>(widget));
    if (className == QLatin1String("QLabel"))
        return new LabelInPixels(static_cast<QLabel *>(widget));
    if (className == QLatin1String("QComboBox"))
        return new ComboInPixels(static_cast<QComboBox *>(widget));
    // The kinds Qt makes a plain interface for, with the role it gives them.
    static const std::pair<QLatin1String, QAccessible::Role> kPlain[] = {
        {QLatin1String("QWidget"), QAccessible::Client},       {QLatin1String("QFrame"), QAccessible::Border},
        {QLatin1String("QDialog"), QAccessible::Dialog},       {QLatin1String("QMessageBox"), QAccessible::AlertMessage},
        {QLatin1String("QSizeGrip"), QAccessible::Grip},       {QLatin1String("QSplitter"), QAccessible::Splitter},
        {QLatin1String("QSplitterHandle"), QAccessible::Grip}, {QLatin1String("QRubberBand"), QAccessible::Border},
    };
    // A widget arrives here as QFrame or QWidget only when no factory took one of its more derived
    // names.
    for (const auto &[name, role] : kPlain) {
        if (className == name)
            return new WidgetInPixels(widget, role);
    }
    // A tool bar is given its window title as its name, which the kinds in the table are not.
    if (className == QLatin1String("QToolBar"))
        return new WidgetInPixels(widget, QAccessible::ToolBar, widget->windowTitle());
    return nullptr;
}

void installDevicePixelAccessibility()
{
    // The static's initialisation runs once, so further calls add nothing. Qt asks the factory
    // installed last first, which puts this one ahead of those already in place.
    static const bool installed = [] {
        QAccessible::installFactory(devicePixelAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}
