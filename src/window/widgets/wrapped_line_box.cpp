#include "window/widgets/wrapped_line_box.h"

#include <QEvent>
#include <QLabel>

WrappedLineBox::WrappedLineBox(QLabel *label, QWidget *parent) : QWidget(parent), m_label(label)
{
    label->setParent(this);
    setSizePolicy(label->sizePolicy());
    if (label->testAttribute(Qt::WA_WState_ExplicitShowHide) && label->isHidden())
        QWidget::setVisible(false);
    label->installEventFilter(this);
}

QSize WrappedLineBox::sizeHint() const
{
    return m_label->sizeHint();
}

QSize WrappedLineBox::minimumSizeHint() const
{
    return m_label->minimumSizeHint();
}

bool WrappedLineBox::hasHeightForWidth() const
{
    return m_label->hasHeightForWidth();
}

int WrappedLineBox::heightForWidth(int width) const
{
    return m_label->heightForWidth(width);
}

bool WrappedLineBox::event(QEvent *event)
{
    // The label has no layout over it: each of its changes of text or size policy comes here.
    if (event->type() == QEvent::LayoutRequest)
        followLabel();
    return QWidget::event(event);
}

bool WrappedLineBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label) {
        if (event->type() == QEvent::HideToParent && !isHidden())
            QWidget::setVisible(false);
        else if (event->type() == QEvent::ShowToParent && isHidden())
            QWidget::setVisible(true);
    }
    return QWidget::eventFilter(watched, event);
}

void WrappedLineBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_label->setGeometry(rect());
    // A width the layout worked out with another text may want another height now.
    followLabel();
}

void WrappedLineBox::followLabel()
{
    if (sizePolicy() != m_label->sizePolicy()) {
        setSizePolicy(m_label->sizePolicy()); // lays the window out again itself
        return;
    }
    if (isHidden())
        return;
    // Without a height for each width, the label's size hint is what the layout follows.
    if (!m_label->hasHeightForWidth() || m_label->heightForWidth(width()) != height())
        updateGeometry();
}
