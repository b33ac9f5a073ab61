#include "window/shared/desktop_identity.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

void setDesktopIdentity()
{
    // The window class is the application's name; set, it does not follow the executable's
    // name when the program is started through a link of another name.
    QCoreApplication::setApplicationName(QStringLiteral("simulatore-terna"));
    QGuiApplication::setDesktopFileName(desktopId());
    QApplication::setWindowIcon(programIcon());
}

QIcon programIcon()
{
    // Drawn here at the usual sizes, so no image plug-in has to be there to read the picture.
    QSvgRenderer picture(QStringLiteral(":/icons/program.svg"));
    QIcon icon;
    if (!picture.isValid())
        return icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        picture.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QString desktopId()
{
    return QStringLiteral(TERNA_APP_ID);
}
