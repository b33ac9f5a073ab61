#pragma once

#include <QObject>
#include <QTimer>

// Timer1: a 1 ms precise timer. It is enabled and disabled as the handlers say, but the real
// timer only runs while the run box is ticked too, since a tick does nothing otherwise; so the
// window sleeps while no run goes on.
class RunTimer : public QObject {
    Q_OBJECT

public:
    RunTimer(int intervalMs, QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    int interval() const { return m_timer.interval(); }
    bool isTicking() const { return m_timer.isActive(); }

    void setEnabled(bool enabled);
    void setBoxTicked(bool ticked);
    void halt();

signals:
    void timeout();

private:
    void follow();

    QTimer m_timer;
    bool m_enabled = true;
    bool m_boxTicked = false;
    bool m_halted = false;
};
