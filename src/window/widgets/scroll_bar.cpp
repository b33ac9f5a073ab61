#include "window/widgets/scroll_bar.h"

#include <QKeyEvent>

void ScrollBar::keyPressEvent(QKeyEvent *event)
{
    // On both bars Left lowers the value and Right raises it, as Up and Down do on the vertical one.
    if (event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Left) {
            triggerAction(SliderSingleStepSub);
            return;
        }
        if (event->key() == Qt::Key_Right) {
            triggerAction(SliderSingleStepAdd);
            return;
        }
    }
    QScrollBar::keyPressEvent(event);
}
