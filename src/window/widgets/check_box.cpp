/*
 * Accepts a press anywhere in the widget's rectangle, empty space included.
 */
#include "window/widgets/check_box.h"

bool CheckBox::hitButton(const QPoint &pos) const
{
    return rect().contains(pos);
}
