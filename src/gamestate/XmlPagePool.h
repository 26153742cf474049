#pragma once
// XmlPagePool: where pugixml's memory pages come from once it is installed. The save document
// of a large scene is a few hundred pages of 32 kB, and a rollback point keeps its document:
// from the C library's heap, each new point's pages were fresh memory, faulted in 4 kB at a
// time, which cost more than building the document. The pool cuts pages out of 2 MB regions
// that the kernel may back with one huge page each, so a point costs a handful of faults, and
// keeps up to kSpareRegions empty regions ready: a thread of its own maps and faults in new
// ones as a save takes them, while the save goes on. Regions whose pages are all freed again
// become spares while there is room, and are unmapped past that, so the pool holds no more
// than kSpareRegions beyond the documents alive; spares that no save took for ten seconds
// are unmapped too. Every other size pugixml asks for (the copy
// of a parsed file, a long text) comes from the heap as before.

#include <cstddef>

namespace krw::XmlPagePool {

inline constexpr size_t kRegionBytes = size_t{2} << 20;
inline constexpr size_t kSpareRegions = 4;

// Makes the pool pugixml's allocator, once per process; later calls do nothing. Blocks
// pugixml took from the heap before stay valid: the pool hands what is not its own back to
// the heap.
void Install();

// What pugixml's allocation functions do once the pool is installed: a slot of a region for
// a page-sized block, the heap for any other size (and when no region can be mapped).
void* Allocate(size_t bytes);
void Deallocate(void* block);

// Unmaps the spare regions now (the pool's thread does so once no save took one for a while).
void ReleaseSpares();

struct Usage
{
    size_t regions = 0;       // regions mapped
    size_t spare_regions = 0; // of which hold no page
    size_t pages = 0;         // slots handed out
};
Usage CurrentUsage();

} // namespace krw::XmlPagePool
