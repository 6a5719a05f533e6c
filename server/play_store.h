// quarx-hiscored: where online rooms live. The rooms, their seats and move
// lists and the finished matches' records are tables beside the scores, in
// the same SQLite file or PostgreSQL database, so a restarted service or a
// second instance on the same database finds every running match.
//
// The play code speaks one small SQL dialect both back ends understand
// (parameters $1, $2 ...; CAST; ON CONFLICT; RETURNING). A write runs in
// one transaction: on SQLite every play write of this process takes one
// lock first, so they never wait on each other inside the database.
// On PostgreSQL every committed change to a room is announced on the channel
// "quarx_play" with the room's code, and each instance listens there.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace hiscored {

struct TPlayDb;

// A parameter: a whole number or a text.
struct TParam {
  bool isText = false;
  int64_t number = 0;
  std::string text;
  TParam(int64_t v) : number(v) {}                         // NOLINT: parameters are written inline
  TParam(int v) : number(v) {}                             // NOLINT
  TParam(const std::string& s) : isText(true), text(s) {}  // NOLINT
  TParam(const char* s) : isText(true), text(s) {}         // NOLINT
};
using TRows = std::vector<std::vector<std::string>>;  // NULL reads as ""

// One connection inside a transaction.
class TPlaySql {
 public:
  virtual ~TPlaySql() = default;
  // Runs a statement; its rows (if any) into *rows. False on an error
  // (the transaction is then rolled back by the caller's helper).
  virtual bool Run(const char* sql, std::initializer_list<TParam> params,
                   TRows* rows = nullptr) = 0;
  // The error of the last failed Run, and whether it was a unique-key
  // conflict (someone else stored that key first).
  virtual bool Conflict() const = 0;
  virtual std::string Error() const = 0;
};

// Opens the play tables at the store's location ("sqlite:PATH" or
// "postgresql:..."), creating them when absent.
TPlayDb* PlayDbOpen(const std::string& location, std::string& error);
void PlayDbClose(TPlayDb* db);
bool PlayDbPostgres(const TPlayDb* db);

// Runs `work` in a transaction (a write one when `write`), committing when
// it returns true. False when it returned false or the store failed;
// *conflict tells a unique-key conflict apart.
bool PlayTransaction(TPlayDb* db, bool write, const std::function<bool(TPlaySql&)>& work,
                     bool* conflict = nullptr);

// Announces a change to the room to every instance's listener (PostgreSQL;
// nothing on SQLite, where only this process serves the rooms). Called
// inside the write transaction, so the note goes out with the commit.
bool PlayAnnounce(TPlayDb* db, TPlaySql& sql, const std::string& code);

// Starts the listener: `heard` runs on its thread with every code announced
// by any instance (this one included). Nothing on SQLite.
void PlayListen(TPlayDb* db, std::function<void(const std::string&)> heard);

}  // namespace hiscored
