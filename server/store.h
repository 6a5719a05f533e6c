// quarx-hiscored: the store. One record, two back ends chosen at start from
// the "store" setting: SQLite (embedded, one machine) or PostgreSQL (several
// stateless instances sharing one database). Both keep the scores, the cipher
// texts already seen (duplicates) and the per-address upload counts (rate
// limit), so every instance sees the same state.
//
// Every call is safe from any worker thread. A call that cannot reach the
// store says so (kDown, -1, false); the caller answers 503.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/decoder.h"

namespace hiscored {

struct TSqliteStore;
struct TPostgresStore;

struct Store {
  TSqliteStore* sqlite = nullptr;  // one of these two is set while open
  TPostgresStore* postgres = nullptr;
};

enum class StoreAnswer { kStored, kDuplicate, kDown };

// Opens "sqlite:PATH" or "postgresql:CONNECTION" and creates the schema when
// absent. False with a message when the store cannot be opened or holds an
// unknown schema version.
bool StoreOpen(Store& store, const std::string& location, std::string& error);
void StoreClose(Store& store);

// Raises the upload count of `client` for the window starting at
// `windowStart` and returns the new count; -1 when the store is down.
int64_t StoreCountUpload(Store& store, const std::string& client, int64_t windowStart);

// In one transaction: unless the cipher text was seen at or after
// `duplicateSince`, records it as seen at `now` and inserts the row. Returns
// only after the commit.
StoreAnswer StoreAccept(Store& store, const TUpload& upload, const std::string& client, int64_t now,
                        int64_t duplicateSince);

// The table's best 25 rows, highest score first, equal scores in the order
// accepted. False when the store is down.
bool StoreFetch(Store& store, int table, std::vector<TScoreRow>& rows);

// True while the store answers a trivial query.
bool StoreHealthy(Store& store);

// Drops seen cipher texts older than `seenBefore` and rate windows that
// started before `rateBefore`.
void StorePurge(Store& store, int64_t seenBefore, int64_t rateBefore);

}  // namespace hiscored
