#include "window/main/screen_fit.h"

#include "window/main/layout/layout_table.h"
#include "window/shared/twips.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

double fittingScale(double requested, QSize needed, QSize available)
{
    if (needed.isEmpty() || available.isEmpty())
        return requested;
    // The screen in device pixels does not change with the factor; the window's need does.
    const double room = std::min(double(available.width()) / needed.width(),
                                 double(available.height()) / needed.height());
    if (room >= 1)
        return requested;
    return std::max(1.0, std::floor(requested * room * 100 + 1e-9) / 100);
}

QSize mainWindowNeeds()
{
    // The title bar as the style draws one; the window manager's is of that order.
    const QStyle *style = QApplication::style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight);
    return {pixels(layout::kLayoutWidth) + 2 * frame, pixels(layout::kLayoutHeight) + title + 2 * frame};
}

double scaleThatFitsScreen(double requested)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return requested;
    return fittingScale(requested, mainWindowNeeds(), screen->availableGeometry().size());
}
