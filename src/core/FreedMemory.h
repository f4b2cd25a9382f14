#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kavrel {

// A file dialog builds and drops about a megabyte of icons and folder-model nodes each time
// it opens. glibc keeps those freed pages in the heap, where the small allocations made
// meanwhile pin them, so resident memory creeps up with every file sent. Hand them back
// once the dialog has closed.
inline void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace kavrel
