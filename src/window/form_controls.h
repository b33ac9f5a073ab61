#pragma once

class DrawingSurface;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QWidget;
class RunTimer;
class ShapeWidget;

// The controls that the handlers use, found by their layout names.
struct FormControls {
    static FormControls find(QWidget *form);

    DrawingSurface *surface = nullptr;
    RunTimer *timer1 = nullptr;
    QCheckBox *check1 = nullptr;
    QScrollBar *vScroll1 = nullptr;
    QScrollBar *hScroll1 = nullptr;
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
