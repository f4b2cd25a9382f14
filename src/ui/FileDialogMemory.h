#pragma once

#include <QPixmapCache>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kavrel {

// A file dialog draws the icon of every file it lists at several sizes. Those drawings stay
// in the pixmap cache under keys that no later dialog asks for again (each opening makes its
// icons anew), so they would pile up towards the cache's 10 MB limit over hours. Dropped as
// the dialog closes; anything else cached is drawn again when next painted. The dialog also
// builds and drops about a megabyte at once, and glibc keeps those pages in the heap where
// the small allocations made meanwhile pin them: they are handed back to the system.
inline void releaseFileDialogMemory()
{
    QPixmapCache::clear();
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace kavrel
