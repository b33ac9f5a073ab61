#pragma once

#include "core/runtime/control.h"

#include <QColor>
#include <QString>

#include <string_view>

// The core's UTF-8 texts and colour numbers (red in the low byte) as Qt takes them.
inline QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

inline QColor toQColor(terna::Colour colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}
