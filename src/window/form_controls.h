#pragma once

#include <string_view>
#include <unordered_map>

class DrawingSurface;
class QCheckBox;
class QComboBox;
class QLabel;
class QObject;
class QPushButton;
class QWidget;
class RunTimer;
class ScrollBar;
class ShapeWidget;

// The controls that the handlers use, as the layout builder created them.
struct FormControls {
    // Every control the builder created, by its layout name.
    using ByName = std::unordered_map<std::string_view, QObject *>;

    // Takes the controls the handlers use out of those built; a control missing from the layout,
    // or of another kind, is a fault of the layout.
    static FormControls from(DrawingSurface *surface, const ByName &built);

    DrawingSurface *surface = nullptr;
    RunTimer *timer1 = nullptr;
    QCheckBox *check1 = nullptr;
    ScrollBar *vScroll1 = nullptr;
    ScrollBar *hScroll1 = nullptr;
    QComboBox *combo1 = nullptr;
    QPushButton *command1 = nullptr;
    QPushButton *command2 = nullptr;
    QPushButton *command3 = nullptr;
    QWidget *picture1 = nullptr;
    ShapeWidget *shape3 = nullptr;
    ShapeWidget *shape5 = nullptr;
    QLabel *label3 = nullptr;
    QLabel *label11 = nullptr;
    QLabel *label12 = nullptr;
    QLabel *label13 = nullptr;
    QLabel *label14 = nullptr;
    QLabel *label15 = nullptr;
    QLabel *label18 = nullptr;
};
