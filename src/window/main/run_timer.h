#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Timer1: a 1 ms precise timer. It is enabled and disabled as the handlers say, but the real
// timer only runs while the run box is ticked too, since a tick does nothing otherwise; so the
// window sleeps while no run goes on.
//
// Its ticks keep to a schedule of one every interval from the start: a tick held back by a
// moment's work (a redraw of the second window, a paint) is made up by the next ones coming at
// once, until the schedule is met again, so a run of 1000 ticks takes 1000 intervals. A tick
// that falls more than kMostBehind intervals behind gives the schedule up and starts it afresh,
// so a machine too slow for the pace never piles ticks up. The allowance is more than the
// scheduler's time slice: beside a campaign of detection curves, whose threads run below this
// one, the scheduler still gives them their share of this thread's core in slices of 3 to 4 ms
// at a time, and each slice held the run back for good when the allowance was 4 intervals.
class RunTimer : public QObject {
    Q_OBJECT

public:
    RunTimer(int intervalMs, QObject *parent = nullptr);

    static constexpr int kMostBehind = 10;

    bool isEnabled() const { return m_enabled; }
    int interval() const { return m_intervalMs; }
    bool isTicking() const { return m_ticking; }

    void setEnabled(bool enabled);
    void setBoxTicked(bool ticked);
    void halt();

signals:
    void timeout();

private:
    void follow();
    void tick();
    void armForNext();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_dueNs = 0; // when the next tick is due, on m_clock
    int m_intervalMs;
    bool m_ticking = false;
    bool m_enabled = true;
    bool m_boxTicked = false;
    bool m_halted = false;
};
