#pragma once

#include "core/handlers/experimental_curve.h"
#include "core/sim/simulation_state.h"
#include "core/sim/simulation_step.h"
#include "core/sim/uniform_source.h"
#include "window/main/form_controls.h"
#include "window/main/qt_form_runtime.h"

#include <QElapsedTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FramePacer;
class QAction;
class QKeySequence;
class QMenu;
class CurvesWindow;
class RocWindow;

// The one window. It owns the simulation state and forwards each notification of its controls
// to the handler of the same name, one at a time and each to completion.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // With a seed the run is reproducible: the uniform source starts from it and every re-seed
    // reads a clock of steps. Without one, the source re-seeds from the time of day.
    explicit Form1(std::optional<std::uint64_t> seed = std::nullopt, QWidget *parent = nullptr);
    ~Form1() override;

    std::optional<std::uint64_t> seed() const { return m_seed; }

    // The window's own menu, opened by a right click on the form outside the controls. Each
    // action is also the window's, so its shortcut works wherever the focus is in the window.
    QMenu *menu() const { return m_menu; }
    QAction *addMenuAction(const QString &text, const QKeySequence &shortcut, std::function<void()> triggered);

    const FormControls &controls() const { return m_controls; }
    const FramePacer &framePacer() const { return *m_pacer; }

    // During a run the hints and the plot's description follow the steps at most this often, so
    // that a screen reader is not flooded; the captions follow every step.
    static constexpr int kHintIntervalMs = 250;

    // "Distribuzioni e curva ROC", a second top-level window over this one's data, made on first
    // use and kept, hidden when closed, until this window goes.
    void showRocWindow();
    RocWindow *rocWindow();
    // "Curve di rivelazione", the campaigns of detection curves, made and kept the same way.
    void showCurvesWindow();
    CurvesWindow *curvesWindow();

protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void Form_Paint();
    void Timer1_Timer();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void HScroll1_Change();
    void VScroll1_Change();

    // The tooltips of the percentages and the plot's description follow the run, at its end,
    // and every change of the settings.
    void updateHints();
    void placeBesideLayout(QWidget *window) const;
    // What the plot shows, for whoever reads the window out.
    void describePlot();

    // Runs a handler; an error it raises is reported and ends the program, and from then on
    // nothing more is drawn or counted.
    template <typename Handler>
    void handle(Handler &&handler);

    std::optional<std::uint64_t> m_seed;
    terna::SimulationState m_state;
    terna::UniformSource m_source;
    terna::SimulationStep m_step;
    std::vector<terna::SweepPoint> m_sweep;
    int m_sweepLength = 100;
    FormControls m_controls;
    QtFormRuntime m_runtime;
    QMenu *m_menu = nullptr;
    FramePacer *m_pacer = nullptr;
    QElapsedTimer m_sinceHints;
    // What has been drawn on the plot besides its frame since it was last cleared.
    struct Drawn {
        bool thresholdLine = false;
        bool computedCurve = false;
        bool experimentalCurve = false;
    } m_drawn;
    bool m_framePainted = false;
    bool m_failed = false;
    std::unique_ptr<RocWindow> m_rocWindow;
    std::unique_ptr<CurvesWindow> m_curvesWindow;
};
