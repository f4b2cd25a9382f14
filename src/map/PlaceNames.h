#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace kavrel {

// The form place names are searched by, the same when the file is built and when the crew
// types: accents dropped (Zürich, Zurich and ZURICH all give "zurich"), case folded, letters
// with no decomposition spelled out (ß "ss", Ł "l", Æ "ae"), dashes and underscores as
// spaces, apostrophes and dots dropped, runs of spaces as one and leading spaces gone. A
// trailing space stays, so "san " finds San José and not Sandakan. UTF-8.
QByteArray placeSearchKey(QStringView text);

// The name in plain ASCII, case kept: accents dropped, special letters spelled out, typographic
// quotes made plain, anything else beyond ASCII left out.
QString asciiPlaceName(QStringView text);

} // namespace kavrel
