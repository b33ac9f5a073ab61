#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

// Paints a window at most once a frame of its screen while it is busy. A run changes the window
// a thousand times a second, far more often than a screen shows: while `busy()` holds, a repaint
// asked for within a frame of the last one waits for the frame's end and takes every change made
// meanwhile, so the window is painted and sent to the display once a frame, not once a step.
// Otherwise every repaint goes ahead at once.
class FramePacer : public QObject {
    Q_OBJECT

public:
    FramePacer(QWidget *window, std::function<bool()> busy);

    // The shortest time between two paints while busy: one frame of the window's screen.
    int frameMs() const;
    // How many repaints have waited for the end of a frame.
    int deferred() const { return m_deferred; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void paintNow();

    QWidget *m_window;
    std::function<bool()> m_busy;
    QElapsedTimer m_sinceFrame;
    QTimer m_frameEnd;
    bool m_delivering = false;
    int m_deferred = 0;
};
