/*
 * Shows the guide's HTML from the program's resources in a text browser that is a window of its
 * own even with a parent.
 */
#include "window/shared/help_window.h"

#include <QFile>

HelpWindow::HelpWindow(QWidget *parent)
    : QTextBrowser(parent)
{
    setObjectName("HelpWindow");
    setWindowFlag(Qt::Window);
    setWindowTitle(QString::fromUtf8(kHelpTitle));
    setOpenExternalLinks(true);
    // If the resource cannot be opened, the window still comes up, empty.
    QFile guide(QStringLiteral(":/help/guida.html"));
    if (guide.open(QIODevice::ReadOnly))
        setHtml(QString::fromUtf8(guide.readAll()));
    resize(720, 640);
}
