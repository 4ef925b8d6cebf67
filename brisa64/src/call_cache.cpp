// Callsign table shared by all handles of one loaded library.
#include "call_cache.h"

#include <cstring>
#include <mutex>

namespace
{

constexpr uint32_t kHashMask = 0x3FFFFF; // bits 0..21 of a key
constexpr int kAgeShift = 24;            // bits 24..31: decode calls since the last save

struct Slot {
    char callsign[FTX_CALLSIGN_SIZE]; // "" marks a free slot
    uint32_t key;
};

struct CallCache {
    Slot slots[CALL_CACHE_SLOTS];
    int count;
};

CallCache g_cache; // zero at load

#if BRISA64_DEEP
// The deep build is driven from one thread at a time.
struct TableLock {
};
#else
std::mutex g_cache_mutex;
struct TableLock {
    std::lock_guard<std::mutex> guard{g_cache_mutex};
};
#endif

int start_slot(uint32_t top10)
{
    return static_cast<int>((top10 * 23) % CALL_CACHE_SLOTS);
}

bool lookup_hook(int kind, uint32_t hash, char *callsign)
{
    return call_cache_lookup(kind, hash, callsign);
}
void save_hook(const char *callsign, uint32_t hash22)
{
    call_cache_save(callsign, hash22);
}

} // namespace

const call_hash_hooks kCallCacheHooks = {lookup_hook, save_hook};

bool call_cache_lookup(int kind, uint32_t hash, char *callsign)
{
    const int shift = kind == CALL_HASH_22 ? 0 : kind == CALL_HASH_12 ? 10 : 12;
    [[maybe_unused]] TableLock lock;
    int idx = start_slot((hash << shift) >> 12);
    for (int probes = 0; probes < CALL_CACHE_SLOTS; ++probes, idx = (idx + 1) % CALL_CACHE_SLOTS) {
        const Slot &s = g_cache.slots[idx];
        if (s.callsign[0] == '\0')
            break;
        if (((s.key & kHashMask) >> shift) == hash) {
            std::memcpy(callsign, s.callsign, FTX_CALLSIGN_SIZE);
            return true;
        }
    }
    callsign[0] = '\0';
    return false;
}

void call_cache_save(const char *callsign, uint32_t hash22)
{
    hash22 &= kHashMask;
    [[maybe_unused]] TableLock lock;
    int idx = start_slot(hash22 >> 12);
    for (int probes = 0; probes < CALL_CACHE_SLOTS; ++probes, idx = (idx + 1) % CALL_CACHE_SLOTS) {
        Slot &s = g_cache.slots[idx];
        if (s.callsign[0] == '\0') {
            std::strncpy(s.callsign, callsign, FTX_CALLSIGN_SIZE - 1);
            s.callsign[FTX_CALLSIGN_SIZE - 1] = '\0';
            if (s.callsign[0] == '\0')
                return; // an empty callsign would read as a free slot
            ++g_cache.count;
            s.key = hash22;
            return;
        }
        if ((s.key & kHashMask) == hash22 && std::strncmp(s.callsign, callsign, FTX_CALLSIGN_SIZE - 1) == 0) {
            s.key = hash22;
            return;
        }
        // Same start, other callsign (or a colliding hash): keep probing.
    }
}

void call_cache_age()
{
    [[maybe_unused]] TableLock lock;
    for (Slot &s : g_cache.slots) {
        if (s.callsign[0] == '\0')
            continue;
        uint32_t age = s.key >> kAgeShift;
        if (age >= CALL_CACHE_MAX_AGE) {
            std::memset(&s, 0, sizeof s);
            --g_cache.count;
        } else {
            s.key = ((age + 1) << kAgeShift) | (s.key & kHashMask);
        }
    }
}

int call_cache_count()
{
    [[maybe_unused]] TableLock lock;
    return g_cache.count;
}
