#include "window/main/form1.h"

#include "core/reports/statistics_hints.h"
#include "core/handlers/computed_curve.h"
#include "core/handlers/experimental_curve.h"
#include "core/handlers/plot_frame.h"
#include "core/handlers/run_control.h"
#include "core/rules/bar_readings.h"
#include "core/handlers/si_ni_control.h"
#include "core/handlers/threshold_control.h"
#include "core/sim/length_rule.h"
#include "window/main/frame_pacer.h"
#include "window/main/layout/layout_builder.h"
#include "window/main/layout/layout_table.h"
#include "window/shared/number_text.h"
#include "window/shared/qt_conversions.h"
#include "window/detection/curves_window.h"
#include "window/roc/roc_window.h"
#include "window/main/run_timer.h"
#include "window/shared/runtime_error_report.h"
#include "window/shared/twips.h"
#include "window/widgets/drawing_surface.h"
#include "window/widgets/scroll_bar.h"
#include "window/widgets/shape_widget.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>

#include <algorithm>
#include <cmath>

using namespace terna;

namespace {

FormControls builtOn(QWidget *form)
{
    form->setFont(defaultDialogFont());
    return buildControls(form);
}

// An output as the plot's axis reads it, from 0 to +1, to two decimals.
QString onAxis(double output)
{
    return numberToText(std::round(2 * output * 100) / 100);
}

} // namespace

Form1::Form1(std::optional<std::uint64_t> seed, QWidget *parent)
    : QWidget(parent), m_seed(seed), m_source(seed ? UniformSource(*seed) : UniformSource()),
      m_controls(builtOn(this)),
      m_runtime(m_controls, seed ? QtFormRuntime::Clock::Steps : QtFormRuntime::Clock::TimeOfDay),
      m_menu(new QMenu(this)),
      // A run's steps are painted once a frame; anything else at once.
      m_pacer(new FramePacer(this, [this] { return m_controls.timer1->isTicking(); }))
{
    setObjectName("Form1");
    setWindowTitle("Form1");
    resize(pixels(layout::kRestoredWidth), pixels(layout::kRestoredHeight));

    connect(m_controls.timer1, &RunTimer::timeout, this, &Form1::Timer1_Timer);
    connect(m_controls.check1, &QCheckBox::toggled, m_controls.timer1, &RunTimer::setBoxTicked);
    connect(m_controls.check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
    connect(m_controls.command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(m_controls.command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(m_controls.command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(m_controls.hScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(m_controls.vScroll1, &QScrollBar::valueChanged, this, &Form1::VScroll1_Change);
    connect(m_controls.combo1, &QComboBox::editTextChanged, this, &Form1::updateHints);
    updateHints();

    addMenuAction(QStringLiteral("Distribuzioni e curva ROC"), QKeySequence(Qt::Key_F2), [this] { showRocWindow(); });
    addMenuAction(QStringLiteral("Curve di rivelazione"), QKeySequence(Qt::Key_F3), [this] { showCurvesWindow(); });
    // Shift+F10 opens the context menu as the Menu key does: of the control with the focus, or
    // this window's when the control has none of its own.
    auto *contextKey = new QAction(this);
    contextKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10));
    contextKey->setShortcutContext(Qt::WindowShortcut);
    connect(contextKey, &QAction::triggered, this, [this] {
        QWidget *target = QApplication::focusWidget();
        if (!target || target->window() != window())
            target = this;
        const QRect cursor = target->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QPoint at = cursor.isValid() ? cursor.center() : target->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    });
    addAction(contextKey);

    m_controls.command1->setFocus();
}

Form1::~Form1() = default;

RocWindow *Form1::rocWindow()
{
    if (!m_rocWindow) {
        const auto source = [this] {
            // The run as the record has it, and the controls and sums the next run would take.
            const RunRecord &record = m_step.record();
            return RocSource{&record,
                             record.runSettings(),
                             record.runSettingsChanged(),
                             record.startSums(),
                             {dBFromBar(m_controls.hScroll1->value()), lengthFromCombo(m_runtime), m_state.soglia},
                             {m_state.somma18, m_state.somma348},
                             &m_sweep,
                             m_sweepLength};
        };
        // A window of this one: the window manager keeps it above, and this window's shortcuts
        // work from it too.
        m_rocWindow = std::make_unique<RocWindow>(source, m_controls.vScroll1, this);
        m_rocWindow->setSeed(m_seed);
        m_rocWindow->addActions(actions());
    }
    return m_rocWindow.get();
}

void Form1::showRocWindow()
{
    const bool first = !m_rocWindow;
    RocWindow *window = rocWindow();
    if (first)
        placeBesideLayout(window);
    window->show();
    window->raise();
    window->activateWindow();
}

CurvesWindow *Form1::curvesWindow()
{
    if (!m_curvesWindow) {
        m_curvesWindow = std::make_unique<CurvesWindow>(this);
        m_curvesWindow->addActions(actions());
    }
    return m_curvesWindow.get();
}

void Form1::showCurvesWindow()
{
    const bool first = !m_curvesWindow;
    CurvesWindow *window = curvesWindow();
    if (first)
        placeBesideLayout(window);
    window->show();
    window->raise();
    window->activateWindow();
}

void Form1::placeBesideLayout(QWidget *window) const
{
    // The layout fills only the left of a maximized window: the second window goes to its right,
    // where it hides no control, when the screen has room for it there, and against the screen's
    // right edge otherwise, so that the plot and the percentages on the left stay in view.
    const QRect screen = this->screen()->availableGeometry();
    const int left = mapToGlobal(QPoint(pixels(layout::kLayoutWidth), 0)).x();
    const int room = screen.right() - left + 1;
    const int narrowest = std::max(640, window->minimumSizeHint().width());
    const int width = std::min({window->width(), std::max(room, narrowest), screen.width()});
    window->resize(width, std::min(window->height(), screen.height()));
    window->move(room >= width ? left : std::max(screen.left(), screen.right() + 1 - width), screen.top());
}

template <typename Handler>
void Form1::handle(Handler &&handler)
{
    if (m_failed)
        return;
    try {
        // Each marker moves once a handler, from where it was to where the handler leaves it.
        const ShapeWidget::Hold hold{m_controls.shape3, m_controls.shape5};
        handler();
    } catch (const std::exception &error) {
        m_failed = true;
        m_controls.timer1->halt();
        reportRuntimeError(this, error);
    }
}

QAction *Form1::addMenuAction(const QString &text, const QKeySequence &shortcut, std::function<void()> triggered)
{
    auto *action = new QAction(text, this);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, std::move(triggered));
    addAction(action);
    if (m_rocWindow)
        m_rocWindow->addAction(action);
    if (m_curvesWindow)
        m_curvesWindow->addAction(action);
    m_menu->addAction(action);
    return action;
}

void Form1::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_menu->actions().isEmpty())
        return;
    m_menu->popup(event->globalPos());
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_framePainted) {
        m_framePainted = true;
        Form_Paint();
    }
}

void Form1::Form_Paint()
{
    handle([this] { ::Form_Paint(m_runtime); });
    describePlot();
}

void Form1::Timer1_Timer()
{
    const bool running = m_controls.check1->isChecked();
    handle([this] { ::Timer1_Timer(m_runtime, m_step, m_state, m_source); });
    // The captions follow every step; the hints, which a screen reader is told of, follow a few
    // times a second and at the end of the run.
    const bool ended = running && !m_controls.check1->isChecked();
    if (ended || !m_sinceHints.isValid() || m_sinceHints.hasExpired(kHintIntervalMs))
        updateHints();
    // The second window coalesces what it is told into a few redraws a second.
    else if (m_rocWindow)
        m_rocWindow->dataChanged();
}

void Form1::Check1_Click()
{
    handle([this] { ::Check1_Click(m_runtime); });
    updateHints();
}

void Form1::Command1_Click()
{
    handle([this] { ::Command1_Click(m_runtime); });
    m_drawn.computedCurve = true;
    describePlot();
}

void Form1::Command2_Click()
{
    handle([this] {
        ::Command2_Click(m_runtime, m_state, m_source, &m_sweep);
        m_sweepLength = m_state.lunghezza;
    });
    m_drawn.experimentalCurve = true;
    describePlot();
    if (m_rocWindow)
        m_rocWindow->dataChanged();
}

void Form1::Command3_Click()
{
    handle([this] { ::Command3_Click(m_runtime); });
    m_drawn = {};
    describePlot();
}

void Form1::HScroll1_Change()
{
    handle([this] { ::HScroll1_Change(m_runtime); });
    updateHints();
}

void Form1::VScroll1_Change()
{
    handle([this] { ::VScroll1_Change(m_runtime, m_state); });
    m_drawn = {.thresholdLine = true};
    updateHints();
}

void Form1::updateHints()
{
    handle([this] { terna::updateHints(m_runtime, m_state, m_step); });
    describePlot();
    m_sinceHints.start();
    // The second window follows every change of a setting, as the hints do.
    if (m_rocWindow)
        m_rocWindow->dataChanged();
}

void Form1::describePlot()
{
    QStringList drawn{QStringLiteral("griglia")};
    if (m_drawn.thresholdLine)
        drawn << QStringLiteral("linea di soglia");
    if (m_drawn.computedCurve)
        drawn << toQString(layout::entry("Command1").caption);
    if (m_drawn.experimentalCurve)
        drawn << toQString(layout::entry("Command2").caption);
    const QString separator = QStringLiteral(" \u00B7 ");
    const QString description =
        toQString(layout::entry("Shape5").accessibleName) + QStringLiteral(": ") + onAxis(m_state.uscita18) + separator +
        toQString(layout::entry("Shape3").accessibleName) + QStringLiteral(": ") + onAxis(m_state.uscita348) + separator +
        toQString(layout::entry("Label17").caption) + QStringLiteral(": ") + numberToText(m_state.soglia) + separator +
        QStringLiteral("tracciati: ") + drawn.join(QStringLiteral(", "));
    if (m_controls.surface->accessibleDescription() != description)
        m_controls.surface->setAccessibleDescription(description);
}
