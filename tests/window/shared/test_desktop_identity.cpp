/*
 * Checks that the identity set at run time agrees with the desktop entry and icon in the data
 * folder. The identity is set first; the entry is then found through desktopId() and its keys are
 * compared with what Qt reports. Last, the window icon is drawn and its solid pixels counted.
 */
#include "window/shared/desktop_identity.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString desktopEntry()
{
    QFile file(QStringLiteral(TERNA_DATA_DIR "/") + desktopId() + QStringLiteral(".desktop"));
    // A file that cannot be opened reads as empty, which the caller asserts against.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString entryKey(const QString &entry, const char *key)
{
    // Multiline matching lets ^ and $ stop at each line; a missing key captures nothing and gives
    // a null string.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QLatin1String(key)), QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

// The windows' class is the entry's StartupWMClass, the desktop-file name is the entry's own
// name, and the icon is the one it names, drawn at every usual size.
TEST(DesktopIdentity, MatchesTheDesktopEntryAndGivesEveryWindowTheIcon)
{
    setDesktopIdentity();
    const QString entry = desktopEntry();
    ASSERT_FALSE(entry.isEmpty()) << "the desktop entry is named after the id";
    EXPECT_EQ(QCoreApplication::applicationName(), entryKey(entry, "StartupWMClass"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), desktopId());
    EXPECT_EQ(entryKey(entry, "Icon"), desktopId());
    EXPECT_TRUE(QFile::exists(QStringLiteral(TERNA_DATA_DIR "/") + desktopId() + QStringLiteral(".svg")));
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (const int size : {16, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        // At size 16 more than 64 of the 256 pixels must be mostly opaque, so a blank picture
        // fails.
        EXPECT_GT(opaque, size * size / 4) << "the picture is drawn at " << size;
    }
}

} // namespace
