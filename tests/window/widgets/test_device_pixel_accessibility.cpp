#include "support/window_fixture.h"
#include "window/widgets/device_pixel_accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>
#include <QScreen>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// What a screen reader has of a control, its place aside.
struct Reading {
    QAccessible::Role role;
    QStringList texts;
    quint64 state;
    QStringList actions;
    QStringList keys;
    QStringList actionTexts;
    int children;
    QStringList related;
    bool image;

    bool operator==(const Reading &) const = default;
};

QString said(const Reading &r)
{
    return QStringLiteral("role %1, texts [%2], state %3, actions [%4], keys [%5], action texts [%9], %6 children, related [%7], image %8")
        .arg(int(r.role))
        .arg(r.texts.join(QStringLiteral("|")))
        .arg(r.state, 0, 16)
        .arg(r.actions.join(QStringLiteral(",")))
        .arg(r.keys.join(QStringLiteral(",")))
        .arg(r.children)
        .arg(r.related.join(QStringLiteral(",")))
        .arg(r.image)
        .arg(r.actionTexts.join(QStringLiteral(",")));
}

quint64 stateBits(QAccessible::State state)
{
    // Which of the two windows has the focus is no property of the control.
    state.focused = false;
    state.active = false;
    static_assert(sizeof(QAccessible::State) == sizeof(quint64));
    quint64 bits = 0;
    std::memcpy(&bits, &state, sizeof bits);
    return bits;
}

Reading read(QAccessibleInterface *face)
{
    Reading r{face->role(), {}, stateBits(face->state()), {}, {}, {}, face->childCount(), {}, face->imageInterface() != nullptr};
    for (int i = 0; i < r.children; ++i) {
        QAccessibleInterface *child = face->child(i);
        r.related << QStringLiteral("child ") + (child && child->object() ? child->object()->metaObject()->className() : "none");
        if (child && face->indexOfChild(child) != i)
            r.related << QStringLiteral("not found again");
    }
    if (QAccessibleInterface *focus = face->focusChild())
        r.related << QStringLiteral("focus ") + focus->object()->metaObject()->className();
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value, QAccessible::Help,
                                   QAccessible::Accelerator})
        r.texts << face->text(kind);
    if (QAccessibleActionInterface *actions = face->actionInterface()) {
        r.actions = actions->actionNames();
        for (const QString &action : r.actions) {
            r.keys << actions->keyBindingsForAction(action).join(QStringLiteral("+"));
            r.actionTexts << actions->localizedActionName(action) + QLatin1Char('/') +
                                 actions->localizedActionDescription(action);
        }
    }
    for (const auto &[other, relation] : face->relations())
        r.related << other->object()->objectName() + QLatin1Char(':') + QString::number(int(relation), 16);
    return r;
}

// The rect a control is drawn in, in device pixels: its logical box on the screen times the
// screen's ratio, from the screen's origin.
QRect drawnAt(QWidget *widget, QRect local)
{
    const qreal ratio = widget->screen()->devicePixelRatio();
    const QPoint origin = widget->screen()->geometry().topLeft();
    const QPoint at = widget->mapToGlobal(local.topLeft()) - origin;
    return QRect(origin + QPoint(int(std::lround(at.x() * ratio)), int(std::lround(at.y() * ratio))),
                 QSize(int(std::lround(local.width() * ratio)), int(std::lround(local.height() * ratio))));
}

// Within a pixel on every edge: a logical pixel ends between two device ones at 1.5.
bool near(const QRect &a, const QRect &b)
{
    return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 && std::abs(a.right() - b.right()) <= 1
           && std::abs(a.bottom() - b.bottom()) <= 1;
}

std::string said(const QRect &r)
{
    return QStringLiteral("(%1, %2) %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// Qt's own interfaces for a second window, made with the program's factory set aside (the
// program installs it once, so the second window does not put it back).
struct QtsOwn {
    std::unique_ptr<Form1> form;
    QtsOwn()
    {
        QAccessible::removeFactory(devicePixelAccessible);
        form = std::make_unique<Form1>();
        form->resize(pixels(layout::kLayoutWidth), pixels(layout::kLayoutHeight));
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        for (QWidget *widget : form->findChildren<QWidget *>())
            QAccessible::queryAccessibleInterface(widget);
        QAccessible::queryAccessibleInterface(form.get());
        QAccessible::installFactory(devicePixelAccessible);
    }
};

using DevicePixelAccessibility = MainWindow;

// Every control of the window tells a reader what Qt's own interface tells, and its place on the
// screen in the screen's pixels: at a scale of 1 the place Qt reports, at 1.5 half as far again.
TEST_F(DevicePixelAccessibility, ControlsReadAsQtsOwnAndLieWhereTheyAreDrawn)
{
    const qreal ratio = form->screen()->devicePixelRatio();
    const QByteArray asked = qgetenv("QT_SCALE_FACTOR");
    if (!asked.isEmpty()) {
        ASSERT_EQ(ratio, asked.toDouble()) << "the screen's ratio is the factor the test asks for";
    }
    std::printf("device pixel ratio %g\n", ratio);

    QtsOwn own;
    int compared = 0;
    const QList<QWidget *> ours = form->findChildren<QWidget *>();
    for (QWidget *widget : ours) {
        if (widget->objectName().isEmpty() || !widget->isVisible())
            continue;
        QWidget *twin = own.form->findChild<QWidget *>(widget->objectName());
        ASSERT_NE(twin, nullptr) << widget->objectName().toStdString();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        QAccessibleInterface *qts = QAccessible::queryAccessibleInterface(twin);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(qts, nullptr);
        const std::string name = widget->objectName().toStdString();
        const bool program = dynamic_cast<QAccessibleValueInterface *>(face) != nullptr; // the bars' own
        if (!program) {
            EXPECT_EQ(said(read(face)).toStdString(), said(read(qts)).toStdString()) << name;
        }
        ++compared;

        if (qobject_cast<QLineEdit *>(widget))
            continue; // Qt's own, in logical pixels
        // Qt's rect is logical (a check box's is its indicator and caption); the box it names is
        // where the control is drawn. The bars' interface is the program's in both windows.
        const QRect logical = program ? QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) : qts->rect();
        const QRect local(twin->mapFromGlobal(logical.topLeft()), logical.size());
        const QRect expected = ratio == 1 ? logical : drawnAt(widget, local);
        const QRect got = face->rect();
        EXPECT_TRUE(near(got, expected)) << name << ": " << said(got) << " against " << said(expected);
        if (ratio == 1) {
            EXPECT_EQ(got, logical) << name << ": at a scale of 1 nothing moves";
        }
    }
    EXPECT_GE(compared, 30);

    // The window itself, to which a reader's window coordinates are relative.
    const QRect window = QAccessible::queryAccessibleInterface(form.get())->rect();
    EXPECT_TRUE(near(window, drawnAt(form.get(), form->rect()))) << said(window);
}

// The picture of the formula is an image, found where the label shows it.
TEST_F(DevicePixelAccessibility, ThePictureIsAnImageWhereItIsShown)
{
    QWidget *picture = nullptr;
    for (QLabel *label : form->findChildren<QLabel *>()) {
        if (!label->pixmap().isNull())
            picture = label;
    }
    ASSERT_NE(picture, nullptr);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(picture);
    EXPECT_EQ(face->role(), QAccessible::Graphic);
    ASSERT_NE(face->imageInterface(), nullptr);
    EXPECT_EQ(face->imageInterface()->imagePosition(), drawnAt(picture, picture->rect()).topLeft());
}

} // namespace
