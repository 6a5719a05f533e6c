// quarx-hiscored: the back ends behind store.h, one set of functions each.
// Only store.cpp and the back ends include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/store.h"

namespace hiscored {

TSqliteStore* SqliteOpen(const std::string& path, std::string& error);
void SqliteClose(TSqliteStore* s);
int64_t SqliteCountUpload(TSqliteStore* s, const std::string& client, int64_t windowStart);
StoreAnswer SqliteAccept(TSqliteStore* s, const TUpload& upload, const std::string& client,
                         int64_t now, int64_t since);
bool SqliteFetch(TSqliteStore* s, int table, std::vector<TScoreRow>& rows);
bool SqliteHealthy(TSqliteStore* s);
void SqlitePurge(TSqliteStore* s, int64_t seenBefore, int64_t rateBefore);

TPostgresStore* PostgresOpen(const std::string& connection, std::string& error);
void PostgresClose(TPostgresStore* s);
int64_t PostgresCountUpload(TPostgresStore* s, const std::string& client, int64_t windowStart);
StoreAnswer PostgresAccept(TPostgresStore* s, const TUpload& upload, const std::string& client,
                           int64_t now, int64_t since);
bool PostgresFetch(TPostgresStore* s, int table, std::vector<TScoreRow>& rows);
bool PostgresHealthy(TPostgresStore* s);
void PostgresPurge(TPostgresStore* s, int64_t seenBefore, int64_t rateBefore);

}  // namespace hiscored
