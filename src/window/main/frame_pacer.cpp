#include "window/main/frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

FramePacer::FramePacer(QWidget *window, std::function<bool()> busy)
    : QObject(window), m_window(window), m_busy(std::move(busy))
{
    m_frameEnd.setSingleShot(true);
    m_frameEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_frameEnd, &QTimer::timeout, this, &FramePacer::paintNow);
    window->installEventFilter(this);
}

int FramePacer::frameMs() const
{
    // A screen that says nothing of its rate, or an unlikely one, is taken as 60 Hz.
    const QScreen *screen = m_window->screen();
    const qreal rate = screen ? screen->refreshRate() : 0;
    if (!(rate >= 30 && rate <= 500))
        return 16;
    return std::max(2, int(std::floor(1000 / rate)));
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_delivering)
        return QObject::eventFilter(watched, event);
    const int frame = frameMs();
    if (m_frameEnd.isActive())
        return true; // the frame's end paints it, with what changed since
    if (m_busy() && m_sinceFrame.isValid() && !m_sinceFrame.hasExpired(frame)) {
        // Qt asks for no other repaint of the window until this one is done: every change
        // made until the frame's end waits with it.
        ++m_deferred;
        m_frameEnd.start(int(std::max<qint64>(1, frame - m_sinceFrame.elapsed())));
        return true;
    }
    m_sinceFrame.start();
    return QObject::eventFilter(watched, event);
}

void FramePacer::paintNow()
{
    m_sinceFrame.start();
    m_delivering = true;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(m_window, &request);
    m_delivering = false;
}
