// The process-wide callsign table: every callsign packed or unpacked, kept
// under its 22-bit hash so that callsigns sent only as 22-, 12- or 10-bit
// hashes can be shown in full. 256 slots, open addressing; an entry not saved
// again within 11 decode calls is dropped. In Brisa64 one lock guards every
// operation; Brisa64x has none and must be used from one thread at a time.
#pragma once

#include <cstdint>

#include "message.h"

constexpr int CALL_CACHE_SLOTS = 256;
constexpr uint32_t CALL_CACHE_MAX_AGE = 11;

// Finds the callsign of a hash of the given kind (call_hash_kind); copies it
// into callsign (FTX_CALLSIGN_SIZE bytes) and returns true, else writes "".
bool call_cache_lookup(int kind, uint32_t hash, char *callsign);
// Records a callsign (its first 11 characters) under its 22-bit hash and
// resets its age. When all 256 slots hold other callsigns it is dropped.
void call_cache_save(const char *callsign, uint32_t hash22);
// One ageing step, run at the end of every decode call.
void call_cache_age();
// Occupied slots.
int call_cache_count();

// The hooks through which the packers and unpackers reach this table.
extern const call_hash_hooks kCallCacheHooks;
