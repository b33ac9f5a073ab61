#pragma once

#include <QByteArray>
#include <QString>

// The one line on standard error when no display can be opened, with the ways to get one.
QString noDisplayMessage();

// Whether the default platform will find no display to open: no platform is named and neither an
// X nor a Wayland display is given. A named platform (offscreen, vnc, ...) is left to Qt.
bool lacksDisplay(const QByteArray &platform, const QByteArray &display, const QByteArray &waylandDisplay);

// While it lives, Qt's messages are held back; a fatal one (the platform plugin cannot start)
// prints noDisplayMessage() alone and ends the program with status 1 instead of an abort. When
// it ends, the held messages go to standard error as Qt would have written them.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard &) = delete;
    PlatformStartGuard &operator=(const PlatformStartGuard &) = delete;
};
