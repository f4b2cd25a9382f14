#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kavrel {

// Windows that come and go build and drop a lot at once (a file dialog about a megabyte of
// icons and folder-model nodes each time it opens). glibc keeps those freed pages in the
// heap, where the small allocations made meanwhile pin them, so resident memory creeps up
// over hours. This hands the free pages back to the system.
inline void returnFreedMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace kavrel
