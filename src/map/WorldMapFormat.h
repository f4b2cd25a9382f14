#pragma once

// The compact world outline file (world-<level>.kmap) written by tools/mapdata at build time
// and memory-mapped by WorldMap. Points are pre-projected to Web Mercator and scaled to the
// unit square (x east from the antimeridian, y south from the northern Mercator limit), so
// drawing is a multiply-add per point. Written and read on the same machine: host byte order.

#include <QtGlobal>

namespace kavrel::mapdata {

inline constexpr char Magic[4] = {'K', 'M', 'A', 'P'};
inline constexpr quint32 FormatVersion = 1;

enum Layer : quint32 { Land = 0, Coast = 1, Border = 2, LayerCount = 3 };

struct FileHeader {
    char magic[4];
    quint32 version;
    quint32 layerCount;
    quint32 reserved;
};

// Offsets count bytes from the start of the file.
struct LayerHeader {
    quint32 partCount;
    quint32 pointCount;
    quint32 partsOffset;
    quint32 pointsOffset;
};

// A land ring (closed implicitly) or a coastline / border polyline, with its bounding box.
struct Part {
    float minX, minY, maxX, maxY;
    quint32 first;
    quint32 count;
};

struct Point {
    float x, y;
};

static_assert(sizeof(FileHeader) == 16 && sizeof(LayerHeader) == 16 && sizeof(Part) == 24
              && sizeof(Point) == 8);

} // namespace kavrel::mapdata
