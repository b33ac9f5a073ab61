#pragma once

#include <QObject>

class QScrollBar;

// Reports each completed change of a scroll bar's value: an arrow, a click in the track, a key,
// or the release of a dragged thumb; nothing while the thumb is dragged. (A bar without
// tracking would do the same, but reports keyboard changes one key late.)
class ScrollChange : public QObject {
    Q_OBJECT

public:
    explicit ScrollChange(QScrollBar *bar);

signals:
    void changed();

private:
    QScrollBar *m_bar;
    int m_valueAtPress = 0;
};
