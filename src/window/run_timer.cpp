/*
 * Turns three flags into one decision: each setter stores its flag and calls follow(), which lets
 * the timer run only while it is enabled, ticked and not halted.
 */
#include "window/run_timer.h"

RunTimer::RunTimer(int intervalMs, QObject *parent)
    : QObject(parent)
{
    setObjectName("Timer1");
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &RunTimer::timeout);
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

// Nothing sets m_halted back, so after this neither setEnabled(true) nor a ticked box starts the
// timer again.
void RunTimer::halt()
{
    m_halted = true;
    follow();
}

void RunTimer::follow()
{
    const bool run = m_enabled && m_boxTicked && !m_halted;
    // A timer already active is not started again, since that would begin its interval anew.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}
