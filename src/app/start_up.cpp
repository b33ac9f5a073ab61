/*
 * Decides whether a display can be expected, and swaps Qt's message handler while the application
 * object is being built. The handler is a plain function, so the held messages and the previous
 * handler live at file level; there is room for one previous handler, so guards may follow one
 * another but not nest.
 */
#include "app/start_up.h"

#include "app/command_line.h"
#include "app/options.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

namespace {

QStringList &heldMessages()
{
    static QStringList messages;
    return messages;
}

QtMessageHandler previousHandler = nullptr;

void holdOrFail(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fputs(qPrintable(noDisplayMessage()), stderr);
        std::fflush(stderr);
        // Leaves without running destructors or exit handlers, so the messages held so far are
        // dropped.
        std::_Exit(kExitNoDisplay);
    }
    heldMessages() << qFormatLogMessage(type, context, message);
}

} // namespace

QString noDisplayMessage()
{
    return kProgram
           + QStringLiteral(": impossibile aprire un display; avviare il programma in una sessione "
                            "grafica, oppure impostare DISPLAY (X11) o WAYLAND_DISPLAY, oppure usare "
                            "QT_QPA_PLATFORM=offscreen per lavorare senza schermo\n");
}

bool lacksDisplay(const QByteArray &platform, const QByteArray &display, const QByteArray &waylandDisplay)
{
    return platform.isEmpty() && display.isEmpty() && waylandDisplay.isEmpty();
}

PlatformStartGuard::PlatformStartGuard()
{
    previousHandler = qInstallMessageHandler(holdOrFail);
}

PlatformStartGuard::~PlatformStartGuard()
{
    qInstallMessageHandler(previousHandler);
    for (const QString &message : std::as_const(heldMessages()))
        std::fprintf(stderr, "%s\n", qPrintable(message));
    // main may start the application twice; without this the second guard would print the first
    // one's messages again.
    heldMessages().clear();
}
