#include "window/detection/curves_export.h"
#include "window/detection/curves_plot.h"
#include "window/detection/curves_table.h"
#include "window/export/spreadsheet_csv.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

using namespace terna::campaign;

namespace {

// A small campaign, run here: what the window would show at its end.
std::shared_ptr<const CampaignResult> smallCampaign()
{
    CampaignSettings settings;
    settings.lengths = {100};
    settings.falseAlarms = {0.01};
    settings.dbFrom = -6;
    settings.dbTo = -4;
    settings.steps = 1000;
    settings.seed = 5;
    Campaign campaign(settings, exactModel());
    return std::make_shared<const CampaignResult>(campaign.run({1, {}}));
}

// The spreadsheet's file is the campaign shown, after a byte-order mark; with none shown it is
// not written, and the reason says so.
TEST(CurvesExport, WritesTheCampaignShownForASpreadsheet)
{
    std::shared_ptr<const CampaignResult> shown;
    const QList<ExportFormat> formats = curves_export::tableFormats([&shown] { return shown; });
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].filter, QStringLiteral("Testo CSV (*.csv)"));
    EXPECT_EQ(formats[0].suffix, QStringLiteral("csv"));
    QByteArray bytes;
    QString reason;
    EXPECT_FALSE(formats[0].makeBytes(bytes, reason));
    EXPECT_EQ(reason, QStringLiteral("nessuna campagna da esportare"));

    shown = smallCampaign();
    ASSERT_TRUE(formats[0].makeBytes(bytes, reason)) << reason.toStdString();
    EXPECT_EQ(bytes, spreadsheetCsvBytes(curvesCsv(*shown))) << "the campaign shown when the file is written";
}

// The plot in the picture formats of every window: PNG, SVG and PDF, the PNG at least 640 by 420,
// the SVG with the window's title and the plot's description.
TEST(CurvesExport, SavesThePlotInThePictureFormatsOfEveryWindow)
{
    CurvesPlot plot;
    plot.resize(500, 300);
    plot.setResult(*smallCampaign());
    const QList<ExportFormat> formats = curves_export::plotFormats(&plot, QStringLiteral("Curve di rivelazione"));
    const QList<ExportFormat> every = pictureFormats({}, {}, {}, {}, {});
    ASSERT_EQ(formats.size(), every.size());
    struct Case {
        const char *suffix;
        QByteArray start;
    };
    const Case cases[] = {{"png", "\x89PNG"}, {"svg", "<?xml"}, {"pdf", "%PDF"}};
    ASSERT_EQ(formats.size(), std::size(cases));
    for (qsizetype i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(formats[i].filter, every[i].filter);
        EXPECT_EQ(formats[i].suffix, QString::fromLatin1(cases[i].suffix));
        QByteArray bytes;
        QString reason;
        ASSERT_TRUE(formats[i].makeBytes(bytes, reason)) << cases[i].suffix << ": " << reason.toStdString();
        EXPECT_TRUE(bytes.startsWith(cases[i].start)) << cases[i].suffix;
        if (formats[i].suffix == QStringLiteral("png")) {
            const QImage picture = QImage::fromData(bytes);
            EXPECT_EQ(picture.size(), QSize(640, 420)) << "the plot's size, at least 640 by 420";
            EXPECT_EQ(picture.pixel(1, 1), qRgb(255, 255, 255)) << "on white";
        }
        if (formats[i].suffix == QStringLiteral("svg")) {
            EXPECT_TRUE(bytes.contains("<title>Curve di rivelazione</title>"));
            EXPECT_TRUE(bytes.contains(plot.summary().left(40).toUtf8())) << plot.summary().toStdString();
        }
    }
}

} // namespace
