#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

class QObject;
class QWidget;

// Where a control lies on the screen in the screen's own pixels. Qt lays widgets out in logical
// pixels and its bridge to assistive technology reports them so, while a magnifier or a pointer
// sent where the reader says works in the pixels the screen has: at a scale of 1.5 the check
// box drawn at (444, 537) would be reported at (296, 358). The interfaces made here report the
// same roles, names, states and actions as Qt's own for these widgets, and their places in
// device pixels.

// A rect in logical global coordinates, as QWidget::mapToGlobal gives it, in the device pixels of
// the widget's screen: Qt keeps a screen's origin in device pixels and scales what lies within.
QRect toDevicePixels(const QWidget *widget, const QRect &logical);

// The interfaces of buttons, check boxes, labels, combo boxes and the widgets Qt gives a plain
// interface, for QAccessible::installFactory.
QAccessibleInterface *devicePixelAccessible(const QString &className, QObject *object);

// Installs the factory, once for the program; a widget that already has an interface keeps it.
void installDevicePixelAccessibility();
