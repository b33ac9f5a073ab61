#pragma once

#include "app/options.h"
#include "core/campaign/campaign.h"
#include "core/campaign/campaign_file.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The batch mode of the command line: `--curve FILE` runs a campaign of detection curves with
// no window and no display and writes it as CSV, and beside it, when asked, the family of ROC
// curves from the same campaign, the table of the required Si/Ni and the campaign file
// (`--salva-campagna`), which `--continua` (and the third window) reads again to go on with it.
struct CurveCommand {
    enum class Action { Run, ShowHelp, Fail };

    Action action = Action::Run;
    terna::campaign::CampaignSettings settings;
    bool seeded = false;   // --seme given; otherwise the seed comes from the clock
    int threads = 0;       // 0: every core
    QString file;          // "-" for standard output
    QString rocFile;       // --famiglia-roc: the family of ROC curves, none when empty
    std::vector<double> rocDb; // --sini-roc: the Si/Ni of its curves, every point when empty
    QString requiredFile;  // --sini-richiesta: the table of the required Si/Ni, none when empty
    QString text;          // the one-line error for standard error, ending with a newline
    // --salva-campagna: the campaign file written beside the CSV (or alone, when stopped).
    QString campaignFile;
    // --continua: the saved campaign this one goes on with, its settings and seed, the steps
    // raised by --passi and --passi-rumore.
    std::shared_ptr<const terna::campaign::SavedCampaign> continued;
};

// Exit statuses of the batch mode besides 0 and 2 (a wrong option or value).
inline constexpr int kExitNotWritten = 1;
inline constexpr int kExitInterrupted = 130;

// Whether the arguments ask for the batch mode: --curve among the options.
bool isCurveCommand(const QStringList &arguments);

CurveCommand parseCurveCommand(const QStringList &arguments);

// Parses, runs and writes; returns the exit status.
int runCurveCommand(const QStringList &arguments);
