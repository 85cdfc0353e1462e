// The cache of an open index's inner pages: ntx_cache_copy, ntx_cache_keep, ntx_cache_free, ntx_cache_forget_all.
//
// NOTES. A seek reads one page per level below the root, and the pages above
// the leaves are few (about one in fifty for ten-byte keys) while every seek
// passes through some of them. So a slot keeps a copy of each inner page it
// reads, up to NTX_CACHE_PAGES of them, and then reads only the leaves from
// the file. Pages come in as they are first read and stay until the slot
// closes: whatever the order of the moves, the levels nearest the root,
// passed by every path, are in first. A page is kept only after
// ntx_read_page checked it, and a copy is what a read of the unchanged file
// would give. The tree's pages change only when Ntx_creat writes an index
// file, which first empties the cache of every open slot. The cache's memory
// is taken at the first inner page below the root; when it cannot be had,
// the slot reads every page from the file, as without a cache.
#include <cstring>

#include "ntx/ntx_internal.h"

// Offsets of the kept pages by a hash of the page number, with linear
// probing; twice as many buckets as pages keep the probes short.
struct Ntx_cache {
    int32_t kept;                                 // pages in use
    int32_t offsets[2 * NTX_CACHE_PAGES];         // 0: an empty bucket
    int16_t page_of[2 * NTX_CACHE_PAGES];         // the page of each bucket
    char pages[NTX_CACHE_PAGES][NTX_PAGE];
};

namespace {

enum { BUCKETS = 2 * NTX_CACHE_PAGES };
static_assert(BUCKETS == 1 << NTX_CACHE_HASH_BITS, "the hash gives a bucket of the table");

int first_bucket(int32_t offset) {
    // Fibonacci hashing of the page number: neighbouring pages spread out.
    const uint32_t page = static_cast<uint32_t>(offset) / NTX_PAGE;
    return static_cast<int>((page * 2654435769u) >> (32 - NTX_CACHE_HASH_BITS));
}

// The bucket holding `offset`, or the empty one where it would go.
int bucket_of(const Ntx_cache *cache, int32_t offset) {
    int bucket = first_bucket(offset);
    while (cache->offsets[bucket] != 0 && cache->offsets[bucket] != offset) bucket = (bucket + 1) % BUCKETS;
    return bucket;
}

}  // namespace

bool ntx_cache_copy(Ntobl *slot, Uzel *node, int32_t offset) {
    const Ntx_cache *cache = slot->cache;
    if (cache == nullptr) return false;
    const int bucket = bucket_of(cache, offset);
    if (cache->offsets[bucket] == 0) return false;
    const char *page = cache->pages[cache->page_of[bucket]];
    std::memcpy(node->page, page, NTX_PAGE);
    node->count = ntx_get16(page);
    return true;
}

void ntx_cache_keep(Ntobl *slot, int32_t offset, const char *page) {
    if (slot->cache == nullptr) {
        slot->cache = static_cast<Ntx_cache *>(Heap_alloc(sizeof(Ntx_cache)));
        if (slot->cache == nullptr) return;
        slot->cache->kept = 0;
        std::memset(slot->cache->offsets, 0, sizeof slot->cache->offsets);
    }
    Ntx_cache *cache = slot->cache;
    if (cache->kept >= NTX_CACHE_PAGES) return;
    const int bucket = bucket_of(cache, offset);
    if (cache->offsets[bucket] != 0) return;
    cache->offsets[bucket] = offset;
    cache->page_of[bucket] = static_cast<int16_t>(cache->kept);
    std::memcpy(cache->pages[cache->kept++], page, NTX_PAGE);
}

void ntx_cache_free(Ntobl *slot) {
    Heap_free(slot->cache);
    slot->cache = nullptr;
}

void ntx_cache_forget_all(void) {
    if (Cur_obl == nullptr) return;
    for (T_obl *area = &Area0; area != nullptr; area = area->next) {
        for (Ntobl *slot = area->first_slot; slot != nullptr; slot = slot->Sled) ntx_cache_free(slot);
    }
}
