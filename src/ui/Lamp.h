#pragma once

#include <QPixmap>

namespace kavrel {

enum class LampPicture { Receive, Transmit, Off };

// The status bar's activity lamps, rendered from the lamp pictures in :/icons.
QPixmap lampPixmap(LampPicture picture, int size = 12);

} // namespace kavrel
