#pragma once

#include "FreedMemory.h"

#include <QPixmapCache>

namespace kavrel {

// A file dialog draws the icon of every file it lists at several sizes. Those drawings stay
// in the pixmap cache under keys that no later dialog asks for again (each opening makes its
// icons anew), so they would pile up towards the cache's 10 MB limit over hours. Dropped as
// the dialog closes, with the pages freed meanwhile; anything else cached is drawn again
// when next painted.
inline void releaseFileDialogMemory()
{
    QPixmapCache::clear();
    returnFreedMemory();
}

} // namespace kavrel
