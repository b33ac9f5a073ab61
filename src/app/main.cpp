#include "app/command_line.h"
#include "app/curve_command.h"
#include "app/options.h"
#include "app/standard_output.h"
#include "app/start_up.h"
#include "window/shared/desktop_identity.h"
#include "window/main/campaign_guard.h"
#include "window/main/form1.h"
#include "window/main/main_menu.h"
#include "window/main/screen_fit.h"
#include "window/shared/kept_settings.h"
#include "window/shared/translations.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <optional>

namespace {

// The help or the version, all of it or a line on standard error saying why not (a full disk,
// a closed pipe), so that a script sees the failure.
int printText(const QString &text)
{
    return writeStandardOutput(text.toLocal8Bit()) ? 0 : kExitNoOutput;
}

} // namespace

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
        return printText(commandLine.text);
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
    std::optional<QApplication> app;
    const auto start = [&](std::optional<double> scale) {
        // Qt scales every logical pixel by this factor, as the platform's own high-dpi scaling
        // does; it reads it when the application starts.
        if (scale)
            qputenv("QT_SCALE_FACTOR", QByteArray::number(*scale, 'g', 6));
        PlatformStartGuard guard;
        app.emplace(argc, argv);
    };
    // What the program keeps from one start to the next; the scale, which Qt takes at the
    // application's start, is read before there is one. Given on the command line it is kept.
    KeptSettings kept(KeptSettings::defaultFileName());
    const std::optional<double> scale = options.scale ? options.scale : keptScale(kept, kMinimumScale, kMaximumScale);
    if (options.scale)
        keepScale(kept, *options.scale);
    start(scale);
    if (scale) {
        // A factor at which the window would not fit the screen is lowered until it does; the
        // application starts again, since Qt takes the factor only at its start.
        const double fitting = scaleThatFitsScreen(*scale);
        if (fitting < *scale) {
            std::fprintf(stderr, "%s: con --scala %s la finestra non entra nello schermo, si usa %s\n",
                         qPrintable(kProgram), qPrintable(QLocale::c().toString(*scale, 'g', 6)),
                         qPrintable(QLocale::c().toString(fitting, 'g', 6)));
            app.reset();
            start(fitting);
        }
    }
    const ScopedKeptSettings keeping(&kept);
    setDesktopIdentity();
    loadQtTranslations(*app);

    Form1 form(options.seed);
    installMainMenu(form);
    installCampaignGuard(form);
    form.showMaximized();
    if (options.roc)
        form.showRocWindow();
    return app->exec();
}
