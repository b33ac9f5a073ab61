/*
 * Joins the window's controls to the free functions that do the work. A control's signal reaches a
 * slot, which runs the function of the same name through handle() on the shared m_runtime, m_state
 * and m_step. The slots for a timer step or a moved bar then call updateHints(), which also tells
 * the ROC window, once it exists, that its data changed. After a first exception handle() runs
 * nothing more.
 */
#include "window/form1.h"

#include "core/analysis/statistics_hints.h"
#include "core/curves/computed_curve.h"
#include "core/curves/experimental_curve.h"
#include "core/handlers/plot_frame.h"
#include "core/handlers/run_control.h"
#include "core/handlers/sinr_control.h"
#include "core/handlers/threshold_control.h"
#include "window/layout/layout_builder.h"
#include "core/sim/length_rule.h"
#include "window/layout/layout_table.h"
#include "window/roc/roc_window.h"
#include "window/run_timer.h"
#include "window/runtime_error_report.h"
#include "window/twips.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>

using namespace terna;

namespace {

// Returns the form so that the controls can be built inside the member initializer, before
// FormControls::find looks for them.
QWidget *builtOn(QWidget *form)
{
    form->setFont(defaultDialogFont());
    buildControls(form);
    return form;
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent), m_controls(FormControls::find(builtOn(this))), m_runtime(m_controls),
      m_menu(new QMenu(this))
{
    setObjectName("Form1");
    setWindowTitle("Form1");
    resize(pixels(layout::kRestoredWidth), pixels(layout::kRestoredHeight));

    connect(m_controls.timer1, &RunTimer::timeout, this, &Form1::Timer1_Timer);
    // toggled also fires when code changes the box, so the timer hears of every change; clicked,
    // below, fires for the user's clicks and not for setChecked().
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

    m_controls.command1->setFocus();
}

Form1::~Form1() = default;

RocWindow *Form1::rocWindow()
{
    if (!m_rocWindow) {
        // Reads the bars, the combo and the threshold afresh at each call: a bar at 5 gives 18 - 5
        // = 13. The record and the sweep go by address, so the result must not outlive this form.
        const auto source = [this] {
            return RocSource{&m_step.record(),
                             {18 - m_controls.hScroll1->value(), lengthFromCombo(m_runtime), m_state.soglia},
                             &m_sweep,
                             m_sweepLength};
        };
        m_rocWindow = std::make_unique<RocWindow>(source, m_controls.vScroll1);
    }
    return m_rocWindow.get();
}

void Form1::showRocWindow()
{
    RocWindow *window = rocWindow();
    window->show();
    window->raise();
    window->activateWindow();
}

template <typename Handler>
void Form1::handle(Handler &&handler)
{
    if (m_failed)
        return;
    try {
        handler();
    } catch (const std::exception &error) {
        // Set before the report, so that a signal delivered while the error is being shown finds
        // the handlers already off. Nothing here clears it again.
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
    // The shortcut works through the form's own action list, even while the menu is closed; the
    // menu only displays the same action.
    addAction(action);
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
    // A window can be shown many times, but the frame is painted at the first showing alone.
    if (!m_framePainted) {
        m_framePainted = true;
        Form_Paint();
    }
}

void Form1::Form_Paint()
{
    // The leading :: picks the free function; inside the class the bare name would find this
    // member instead.
    handle([this] { ::Form_Paint(m_runtime); });
}

void Form1::Timer1_Timer()
{
    handle([this] { ::Timer1_Timer(m_runtime, m_step, m_state, m_source); });
    updateHints();
}

void Form1::Check1_Click()
{
    handle([this] { ::Check1_Click(m_runtime); });
}

void Form1::Command1_Click()
{
    handle([this] { ::Command1_Click(m_runtime); });
}

void Form1::Command2_Click()
{
    handle([this] {
        ::Command2_Click(m_runtime, m_state, m_source, &m_sweep);
        // A copy, so that a later change of m_state.lunghezza leaves the length paired with the
        // sweep alone. An exception in the call above skips it.
        m_sweepLength = m_state.lunghezza;
    });
    // Told directly, because this slot does not go through updateHints().
    if (m_rocWindow)
        m_rocWindow->dataChanged();
}

void Form1::Command3_Click()
{
    handle([this] { ::Command3_Click(m_runtime); });
}

void Form1::HScroll1_Change()
{
    handle([this] { ::HScroll1_Change(m_runtime); });
    updateHints();
}

void Form1::VScroll1_Change()
{
    handle([this] { ::VScroll1_Change(m_runtime, m_state); });
    updateHints();
}

void Form1::updateHints()
{
    handle([this] { terna::updateHints(m_runtime, m_state, m_step.shown()); });
    // The second window follows what the hints follow: every step and every change of a setting.
    if (m_rocWindow)
        m_rocWindow->dataChanged();
}
