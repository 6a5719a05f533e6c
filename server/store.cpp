// quarx-hiscored: the store record, dispatching to the back end chosen at start.
#include "server/store.h"

#include "server/store_backends.h"

namespace hiscored {

bool StoreOpen(Store& store, const std::string& location, std::string& error) {
  if (location.rfind("sqlite:", 0) == 0) {
    store.sqlite = SqliteOpen(location.substr(7), error);
    return store.sqlite != nullptr;
  }
  if (location.rfind("postgresql:", 0) == 0) {
    store.postgres = PostgresOpen(location.substr(11), error);
    return store.postgres != nullptr;
  }
  error = "unknown store '" + location + "'";
  return false;
}

void StoreClose(Store& store) {
  if (store.sqlite) SqliteClose(store.sqlite);
  if (store.postgres) PostgresClose(store.postgres);
  store.sqlite = nullptr;
  store.postgres = nullptr;
}

int64_t StoreCountUpload(Store& store, const std::string& client, int64_t windowStart) {
  if (store.sqlite) return SqliteCountUpload(store.sqlite, client, windowStart);
  if (store.postgres) return PostgresCountUpload(store.postgres, client, windowStart);
  return -1;
}

StoreAnswer StoreAccept(Store& store, const TUpload& upload, const std::string& client, int64_t now,
                        int64_t duplicateSince) {
  if (store.sqlite) return SqliteAccept(store.sqlite, upload, client, now, duplicateSince);
  if (store.postgres) return PostgresAccept(store.postgres, upload, client, now, duplicateSince);
  return StoreAnswer::kDown;
}

bool StoreFetch(Store& store, int table, std::vector<TScoreRow>& rows) {
  if (store.sqlite) return SqliteFetch(store.sqlite, table, rows);
  if (store.postgres) return PostgresFetch(store.postgres, table, rows);
  return false;
}

bool StoreHealthy(Store& store) {
  if (store.sqlite) return SqliteHealthy(store.sqlite);
  if (store.postgres) return PostgresHealthy(store.postgres);
  return false;
}

void StorePurge(Store& store, int64_t seenBefore, int64_t rateBefore) {
  if (store.sqlite) SqlitePurge(store.sqlite, seenBefore, rateBefore);
  if (store.postgres) PostgresPurge(store.postgres, seenBefore, rateBefore);
}

}  // namespace hiscored
