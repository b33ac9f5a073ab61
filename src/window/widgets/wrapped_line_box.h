#pragma once

#include <QWidget>

class QLabel;

// Holds a word-wrapped label in a layout and asks the window for a new layout only when a new
// text changes the label's height at the width it has. A label tells its layout of every new
// text, and the window then lays itself out again: for a label that selects text, a document
// laid out a dozen times, for a line rewritten at every refresh of a live run. The box takes the
// label's size hints and its height for a width, shows and hides with it, and gives it its
// whole area; when the window gives it a width at which the label would stand taller or shorter
// than the box, it asks for the layout itself.
class WrappedLineBox : public QWidget {
    Q_OBJECT

public:
    // Takes `label` as its child.
    explicit WrappedLineBox(QLabel *label, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Asks for a new layout when the label's height at the box's width is not the box's.
    void followLabel();

    QLabel *m_label;
};
