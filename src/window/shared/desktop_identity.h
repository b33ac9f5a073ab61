#pragma once

#include <QIcon>

// The program as the desktop knows it: the class of its windows (WM_CLASS "simulatore-terna",
// the desktop entry's StartupWMClass), the desktop-file name (its id, also the AppStream
// component's and the icon's) and the icon, which every window of the program carries. Called
// once the application exists, before any window is made.
void setDesktopIdentity();

// The program's icon, drawn from the same picture as the installed one.
QIcon programIcon();

// The id the desktop entry, the icon and the AppStream component are named after.
QString desktopId();
