#include "app/command_line.h"
#include "app/curve_command.h"
#include "app/start_up.h"
#include "window/form1.h"
#include "window/main_menu.h"
#include "window/translations.h"

#include <QApplication>

#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The batch mode needs no display and no application object.
    if (isCurveCommand(arguments))
        return runCurveCommand(arguments);
    const CommandLine commandLine = parseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::fputs(qPrintable(commandLine.text), stdout);
        return 0;
    case CommandLine::Action::Fail:
        std::fputs(qPrintable(commandLine.text), stderr);
        return kExitUsage;
    case CommandLine::Action::Run:
        break;
    }
    const Options &options = commandLine.options;

    if (lacksDisplay(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"))) {
        std::fputs(qPrintable(noDisplayMessage()), stderr);
        return kExitNoDisplay;
    }
    // Qt scales every logical pixel by this factor, as the platform's own high-dpi scaling does.
    if (options.scale)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(*options.scale, 'g', 6));

    std::optional<QApplication> app;
    {
        PlatformStartGuard guard;
        app.emplace(argc, argv);
    }
    loadQtTranslations(*app);

    Form1 form(options.seed);
    installMainMenu(form);
    form.showMaximized();
    if (options.roc)
        form.showRocWindow();
    return app->exec();
}
