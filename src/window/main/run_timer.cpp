/*
 * Runs a single-shot QTimer against due times kept in nanoseconds on an elapsed-time clock, so one
 * late tick does not shift those after it. The setters and halt() go through follow(), which
 * starts or stops the run; tick() arms each further shot.
 */
#include "window/main/run_timer.h"

#include <algorithm>

RunTimer::RunTimer(int intervalMs, QObject *parent)
    : QObject(parent), m_intervalMs(intervalMs)
{
    setObjectName("Timer1");
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RunTimer::tick);
}

void RunTimer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    follow();
}

void RunTimer::setBoxTicked(bool ticked)
{
    m_boxTicked = ticked;
    follow();
}

void RunTimer::halt()
{
    // Nothing in the class clears this flag, so later setter calls cannot start the ticks again.
    m_halted = true;
    follow();
}

void RunTimer::follow()
{
    const bool run = m_enabled && m_boxTicked && !m_halted;
    if (run && !m_ticking) {
        m_ticking = true;
        m_clock.start();
        m_dueNs = qint64(m_intervalMs) * 1000000;
        armForNext();
    } else if (!run && m_ticking) {
        m_ticking = false;
        m_timer.stop();
    }
}

void RunTimer::tick()
{
    // Handlers may stop and restart the run in here; follow() has then armed a new schedule, which
    // the isActive() test leaves alone.
    emit timeout();
    // The handler may have ended the run.
    if (!m_ticking || m_timer.isActive())
        return;
    const qint64 intervalNs = qint64(m_intervalMs) * 1000000;
    m_dueNs += intervalNs;
    // At 1 ms intervals, a next tick due at 4 ms with the clock at 15 ms is 11 behind, so it moves
    // to 16 ms.
    if (m_clock.nsecsElapsed() - m_dueNs > kMostBehind * intervalNs)
        m_dueNs = m_clock.nsecsElapsed() + intervalNs;
    armForNext();
}

void RunTimer::armForNext()
{
    // Whole milliseconds, as the event loop waits; a tick due now or past comes at once.
    const qint64 waitNs = m_dueNs - m_clock.nsecsElapsed();
    // Rounded up, so 0.2 ms left waits 1 ms and the tick does not come before it is due.
    m_timer.start(int(std::max<qint64>(0, (waitNs + 999999) / 1000000)));
}
