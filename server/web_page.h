// quarx-hiscored: the public tables page, its stylesheet and the JSON API's
// bodies. Pure functions from table rows to text: no sockets, no store.
//
// A row is shown exactly as the game's fetch reply carries it (name cut to
// five Latin-1 bytes, separators blanked, unknown countries "--"), only in
// UTF-8, so the page, the JSON and the game never disagree about a name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/decoder.h"

namespace hiscored {

// The three internet tables, by the number the game's fetch uses.
constexpr int kWebTables = 3;
// "league", "single", "series" for 0, 1, 2; the path word of /tables/WORD.
const char* TableSlug(int table);
// The table for a path word, or -1.
int TableFromSlug(std::string_view slug);

// One row as the fetch reply has it, in UTF-8.
struct TWebRow {
  int rank = 0;
  std::string name;
  int64_t score = 0;
  std::string country;  // two capital letters or "--"
  std::string platform;
};
std::vector<TWebRow> WebRows(const std::vector<TScoreRow>& rows);

// The country's name from the game's country table, in UTF-8; "Unknown" for
// a code the table does not have.
std::string CountryName(std::string_view code);

std::string HtmlEscape(std::string_view text);
// A JSON string literal with its quotes; "<", ">" and "&" escaped too, so
// the text is inert wherever it is pasted.
std::string JsonString(std::string_view utf8);

// The page: every table of `tables` (a table number with its rows) under the
// game's header. `only` is the table of a one-table page, or -1 for all.
struct TWebTable {
  int table = 0;
  std::vector<TScoreRow> rows;
};
// `publicUrl` (no trailing slash), when not empty, gives the page og:url and
// og:image (the card at /og-image.png) for link previews.
std::string RenderTablesPage(const std::vector<TWebTable>& tables, int only,
                             std::string_view publicUrl = {});

// {"table": T, "rows": [{"rank", "name", "score", "country", "platform"}]}
std::string RenderTableJson(int table, const std::vector<TScoreRow>& rows);

// The page's stylesheet.
std::string_view TablesStylesheet();

}  // namespace hiscored
