#pragma once

#include <QPixmap>
#include <QString>

namespace kavrel {

enum class LampPicture { Receive, Transmit, Off };

// The status bar's activity lamps, rendered from the lamp pictures in :/icons.
QPixmap lampPixmap(LampPicture picture, int size = 12);

// What a screen reader says of a lamp.
inline QString lampState(bool on)
{
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

} // namespace kavrel
