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
//
// A document made and freed within one step (a save file read for its load, the document
// of a save to a slot) gives its regions back as spares at once: mapped again meanwhile,
// spares would exceed kSpareRegions and be unmapped as the document goes, and each such
// step would map, fault in and unmap regions for nothing. A ShortLivedDocuments scope around
// such a step defers the refill to its end.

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

// While one is alive on a thread, the spares that thread's documents take are not mapped
// again; the last one to end on the thread has the pool's thread map what is then missing.
// Nests.
class ShortLivedDocuments
{
public:
    ShortLivedDocuments();
    ~ShortLivedDocuments();
    ShortLivedDocuments(const ShortLivedDocuments&) = delete;
    ShortLivedDocuments& operator=(const ShortLivedDocuments&) = delete;
};

struct Usage
{
    size_t regions = 0;       // regions mapped
    size_t spare_regions = 0; // of which hold no page
    size_t pages = 0;         // slots handed out
    size_t mapped = 0;        // regions mapped since the start, those unmapped since included
};
Usage CurrentUsage();

} // namespace krw::XmlPagePool
