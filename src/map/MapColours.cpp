/*
 * Returns one of two fixed colour sets. Each is built on first use and lives for the rest of the
 * program, so callers may keep the returned reference.
 */
#include "MapColours.h"

namespace kavrel {

const MapColours &mapColours(bool night)
{
    // Values are positional and follow MapColours' field order, so reordering the fields there
    // reassigns these colours. By day tileDimming is fully transparent, so tiles are drawn
    // undimmed.
    static const MapColours day{
        QColor(0xaa, 0xd3, 0xdf), QColor(0xd8, 0xdc, 0xe0), QColor(0xf1, 0xee, 0xe4), QColor(0xb0, 0x8c, 0xa8),
        QColor(0x5f, 0x8c, 0xa6),
        QColor(90, 110, 130, 70), QColor(45, 58, 72),
        QColor(0, 0, 0, 0),
        QColor(255, 255, 255, 230), QColor(90, 90, 90), QColor(40, 40, 40),
        QColor(30, 30, 30),
        QColor(255, 255, 255, 200), QColor(120, 120, 120), QColor(40, 40, 40),
        QColor(255, 255, 255, 220), QColor(0, 0, 0), QColor(90, 90, 90),
    };
    static const MapColours dark{
        QColor(0x0e, 0x1c, 0x2a), QColor(0x0b, 0x0d, 0x10), QColor(0x24, 0x27, 0x2a), QColor(0x5a, 0x4a, 0x58),
        QColor(0x3a, 0x5a, 0x70),
        QColor(150, 170, 190, 40), QColor(170, 182, 196),
        QColor(0, 0, 0, 150),
        QColor(0x2c, 0x30, 0x34, 235), QColor(0x5a, 0x60, 0x66), QColor(0xdc, 0xdf, 0xe3),
        QColor(0xdc, 0xdf, 0xe3),
        QColor(0x20, 0x23, 0x26, 225), QColor(0x5a, 0x60, 0x66), QColor(0xdc, 0xdf, 0xe3),
        QColor(0x20, 0x23, 0x26, 225), QColor(0xe4, 0xe6, 0xea), QColor(0xa8, 0xad, 0xb3),
    };
    return night ? dark : day;
}

} // namespace kavrel
