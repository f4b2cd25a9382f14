#pragma once

// The place-name file (places.kgaz) written by tools/mapdata at build time and memory-mapped
// by Gazetteer. Like the outline files it is written and read on the same machine: host byte
// order; a file from a machine of the other order fails the version check.
//
//   Header
//   TreePoint[placeCount]     unit vector and weight of each place, in tree order
//   PlaceRecord[placeCount]   the rest of each place, same order
//   TreeNode[2^(depth+1)-1]   implicit k-d tree over the unit vectors (heap numbering)
//   CountryRecord[countryCount], sorted by code
//   NameEntry[nameCount]      search keys, sorted by key bytes, then largest first
//   text                      UTF-8 strings, each ending in NUL; offset 0 is ""
//
// The tree: node 0 covers places [0, placeCount); a node covering [lo, hi) splits at
// lo + (hi - lo) / 2 into children 2i+1 and 2i+2; the nodes at level `depth` are leaves.
// Each node keeps the box around its unit vectors and the largest weight and population
// below it, so a search can skip a node that cannot hold a better answer.

#include <QtGlobal>

namespace kavrel::gazetteer {

inline constexpr char Magic[4] = {'K', 'G', 'A', 'Z'};
inline constexpr quint32 FormatVersion = 1;
inline constexpr quint32 MaxDepth = 24;

struct Header {
    char magic[4];
    quint32 version;
    quint32 fileSize; // a truncated or extended copy fails
    quint32 placeCount;
    quint32 depth;
    quint32 countryCount;
    quint32 nameCount;
    quint32 pointsOffset; // offsets count bytes from the start of the file
    quint32 placesOffset;
    quint32 nodesOffset;
    quint32 countriesOffset;
    quint32 namesOffset;
    quint32 textOffset;
    quint32 textSize;
    quint32 reserved[2];
};

struct TreePoint {
    float x, y, z; // on the unit sphere: x towards 0 N 0 E, z towards the North Pole
    float weight;  // Gazetteer::weight(population)
};

enum PlaceFlag : quint16 { Capital = 1 };

struct PlaceRecord {
    qint32 latitude; // 1e-5 degrees
    qint32 longitude;
    quint32 population; // 0 where the source gives none
    quint32 name;       // text offsets
    quint32 asciiName;
    quint16 country; // index into the country records
    quint16 flags;
};

struct TreeNode {
    float min[3], max[3];
    float maxWeight;
    quint32 maxPopulation;
    quint32 capitals;
};

struct CountryRecord {
    char code[2]; // ISO 3166-1 alpha-2 as the place data uses it ("XK" included)
    quint16 reserved;
    quint32 name;
};

// A place is listed under its name's key and, when that differs, its ASCII name's key. The
// population is repeated here so that ranking a completion reads only its own run of entries.
struct NameEntry {
    quint32 key; // text offset of the folded key (placeSearchKey)
    quint32 place;
    quint32 population;
};

static_assert(sizeof(Header) == 64 && sizeof(TreePoint) == 16 && sizeof(PlaceRecord) == 24
              && sizeof(TreeNode) == 36 && sizeof(CountryRecord) == 8 && sizeof(NameEntry) == 12);

} // namespace kavrel::gazetteer
