// quarx-hiscored: rendering the tables page and the JSON bodies.
#include "server/web_page.h"

#include <cstdio>
#include <map>

#include "game/front/flags.h"
#include "server/web_media.h"

namespace hiscored {
namespace {

// One entry per table, indexed by table number: the slug is the path word of /tables/WORD and the
// section's id, the caption heads the table and names it in the title, nav and footer, and the
// seat class colours the caption through the stylesheet.
struct TTableText {
  const char* slug;
  const char* caption;
  const char* seat;  // the seat colour class of its caption
};
// Indexed by the fetch's table number.
constexpr TTableText kTables[kWebTables] = {
    {"league", "League", "seat1"},
    {"single", "Single game", "seat2"},
    {"series", "First to three wins", "seat3"},
};

// code -> UTF-8 name, read once from the game's own table.
const std::map<std::string, std::string, std::less<>>& CountryNames() {
  // Built on first call by the lambda; C++ runs a function-local static's initialiser once, even
  // when several threads call at the same time.
  static const std::map<std::string, std::string, std::less<>> names = [] {
    std::map<std::string, std::string, std::less<>> out;
    const vxl::DataList list = quarx::CountryTableData();
    int i = 0;
    // The list is read as repeated groups of code, name, language codes, empty text. The loop ends
    // at the list's end, at an item that is not text, or at an empty text where a code should be.
    while (i < list.count && list.items[i].IsText() && list.items[i].text[0] != '\0') {
      const std::string code = list.items[i].text;
      // A code with no text after it keeps the code itself as its name; the game's names are
      // Latin-1 and are converted here.
      const std::string name = i + 1 < list.count && list.items[i + 1].IsText()
                                   ? Latin1ToUtf8(list.items[i + 1].text)
                                   : code;
      // emplace leaves an existing entry alone, so for a repeated code the first group wins.
      out.emplace(code, name);
      i += 2;
      // The language codes, up to the empty text that ends them.
      while (i < list.count && list.items[i].IsText() && list.items[i].text[0] != '\0') ++i;
      // Steps over the empty text that closes the group. Example: "DE", "Deutschland", "de", "",
      // "FR" gives DE at i=0, i=2 after the pair, i=3 after "de", and i=4 lands on "FR".
      ++i;
    }
    return out;
  }();
  return names;
}

// The flag path uses the cleaned code, so "--" asks for /flags/--.png. The full country name also
// goes into the title attribute because the stylesheet may clip the visible text with an ellipsis.
void AppendRow(std::string& html, const TWebRow& row) {
  const std::string country = CountryName(row.country);
  html += "<tr";
  // Ranks from WebRows start at 1, so only the first three rows get top1, top2 or top3, which
  // colour their rank and score.
  if (row.rank <= 3) html += " class=\"top" + std::to_string(row.rank) + "\"";
  html += "><td class=\"rank\">" + std::to_string(row.rank) + "</td><td class=\"name\">" +
          HtmlEscape(row.name) + "</td><td class=\"score\">" + std::to_string(row.score) +
          "</td><td class=\"country\"><img src=\"/flags/" + HtmlEscape(row.country) +
          ".png\" width=\"24\" height=\"18\" alt=\"\"> <span class=\"country-name\" title=\"" +
          HtmlEscape(country) + "\">" +
          HtmlEscape(country) + "</span></td><td class=\"platform\">" +
          HtmlEscape(row.platform) + "</td></tr>\n";
}

// kTables is indexed without a check, so t.table must be 0..kWebTables-1. RenderTablesPage skips
// any other table before calling here.
void AppendTable(std::string& html, const TWebTable& t) {
  const TTableText& text = kTables[t.table];
  html += "<section class=\"board\" id=\"" + std::string(text.slug) +
          "\">\n<table>\n<caption class=\"" + text.seat + "\"><a href=\"/tables/" + text.slug +
          "\">" + text.caption + "</a></caption>\n";
  html +=
      "<thead><tr><th scope=\"col\" class=\"rank\">#</th><th scope=\"col\" class=\"name\">Name</th>"
      "<th scope=\"col\" class=\"score\">Score</th><th scope=\"col\" class=\"country\">Country</th>"
      "<th scope=\"col\" class=\"platform\">Platform</th></tr></thead>\n<tbody>\n";
  // WebRows cleans the rows and cuts them to 25.
  const std::vector<TWebRow> rows = WebRows(t.rows);
  for (const TWebRow& row : rows) AppendRow(html, row);
  // A table with no rows still shows a single row that spans all five columns.
  if (rows.empty()) html += "<tr class=\"empty\"><td colspan=\"5\">No results yet.</td></tr>\n";
  html += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

// Any number outside 0..kWebTables-1 gives an empty word.
const char* TableSlug(int table) {
  return table >= 0 && table < kWebTables ? kTables[table].slug : "";
}

// The match is exact and case-sensitive: "series" gives 2, while "Series" or "" gives -1.
int TableFromSlug(std::string_view slug) {
  for (int t = 0; t < kWebTables; ++t) {
    if (slug == kTables[t].slug) return t;
  }
  return -1;
}

std::vector<TWebRow> WebRows(const std::vector<TScoreRow>& rows) {
  // The same cleaning as the fetch reply, then back to UTF-8.
  std::vector<TWebRow> out;
  for (const TScoreRow& row : rows) {
    // Only the first 25 rows are kept, in the order the store gave them. The rank is the row's
    // position plus one.
    if (out.size() == 25) break;
    TWebRow w;
    w.rank = static_cast<int>(out.size()) + 1;
    // The name goes to Latin-1 first so that the cut to kNameBytes counts the same bytes the
    // game's reply counts; it comes back to UTF-8 below.
    std::string name = CleanField(Utf8ToLatin1(row.name), kNameBytes);
    if (name.empty()) name = "?";
    std::string platform = CleanField(Utf8ToLatin1(row.platform), kPlatformBytes);
    if (platform.empty()) platform = "?";
    w.name = Latin1ToUtf8(name);
    w.platform = Latin1ToUtf8(platform);
    // A negative stored score is shown as 0.
    w.score = row.score < 0 ? 0 : row.score;
    w.country = CleanCountry(row.country);
    out.push_back(std::move(w));
  }
  return out;
}

std::string CountryName(std::string_view code) {
  const auto& names = CountryNames();
  // The map's std::less<> comparator lets find take the string_view without building a
  // std::string.
  const auto it = names.find(code);
  return it == names.end() ? "Unknown" : it->second;
}

// Escapes the five characters that matter in element text and in attribute values quoted with
// either ' or ". Every other byte, UTF-8 included, is copied unchanged.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    // Converted to unsigned so that UTF-8 bytes of 0x80 and above compare as large numbers instead
    // of negatives. Without it they would match c < 0x20 and be escaped byte by byte.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
  return out;
}

std::string RenderTablesPage(const std::vector<TWebTable>& tables, int only,
                             std::string_view publicUrl) {
  // -1 and any other out-of-range value give the all-tables page. kTables[only] is read only when
  // this is true.
  const bool one = only >= 0 && only < kWebTables;
  const std::string title =
      one ? std::string("Quarx internet hiscores: ") + kTables[only].caption
          : std::string("Quarx internet hiscores");
  const std::string description =
      one ? std::string("The best 25 results of Quarx's ") + kTables[only].caption +
                " table, uploaded by players from all over the world."
          : std::string("The best results of Quarx, the chain-reaction board game for two to four "
                        "players: league, single game and first to three wins.");
  std::string html;
  // Reserves 24 KiB up front to cut down on regrowth while the page is appended.
  html.reserve(24 * 1024);
  html +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + HtmlEscape(title) + "</title>\n"
      "<meta name=\"description\" content=\"" + HtmlEscape(description) + "\">\n"
      "<meta property=\"og:type\" content=\"website\">\n"
      "<meta property=\"og:site_name\" content=\"Quarx\">\n"
      "<meta property=\"og:title\" content=\"" + HtmlEscape(title) + "\">\n"
      "<meta property=\"og:description\" content=\"" + HtmlEscape(description) + "\">\n"
      "<meta name=\"color-scheme\" content=\"dark\">\n";
  // Without a public address there is no absolute URL to give, so there are no canonical, og:url
  // or og:image tags and the preview card is the small one.
  if (publicUrl.empty()) {
    html += "<meta name=\"twitter:card\" content=\"summary\">\n";
  } else {
    // Previews need absolute addresses: the page's own and its card's.
    const std::string base = HtmlEscape(publicUrl);
    // Example: for only=2 and base B, self is B/tables/series. For the all-tables page it is B/.
    const std::string self = base + (one ? std::string("/tables/") + kTables[only].slug : "/");
    html += "<link rel=\"canonical\" href=\"" + self + "\">\n"
            "<meta property=\"og:url\" content=\"" + self + "\">\n"
            "<meta property=\"og:image\" content=\"" + base + "/og-image.png\">\n"
            "<meta property=\"og:image:type\" content=\"image/png\">\n"
            "<meta property=\"og:image:width\" content=\"" + std::to_string(kCardWidth) + "\">\n"
            "<meta property=\"og:image:height\" content=\"" + std::to_string(kCardHeight) + "\">\n"
            "<meta property=\"og:image:alt\" content=\"A Quarx board with balls in the four "
            "players' colours\">\n"
            "<meta name=\"twitter:card\" content=\"summary_large_image\">\n";
  }
  html +=
      "<link rel=\"icon\" type=\"image/png\" href=\"/favicon.png\">\n"
      "<link rel=\"stylesheet\" href=\"/tables.css\">\n"
      "</head>\n<body>\n<header>\n<h1 class=\"logo\"><a href=\"/\">"
      "<span class=\"seat1\">Q</span><span class=\"seat2\">U</span><span class=\"seat3\">A</span>"
      "<span class=\"seat4\">R</span><span class=\"seat1\">X</span></a></h1>\n"
      "<p class=\"tagline\">Internet hiscores of the turn-based chain-reaction board game for two "
      "to four players.</p>\n"
      "<p class=\"get\">Get the game: build it from its source on any Debian machine with "
      "<code>make run</code>, then upload your results from the game's hiscore screen.</p>\n"
      "<nav aria-label=\"Tables\"><a href=\"/\"";
  // aria-current marks the link of the page being shown; the stylesheet gives that link a
  // highlighted border.
  if (!one) html += " aria-current=\"page\"";
  html += ">All tables</a>";
  for (int t = 0; t < kWebTables; ++t) {
    html += "<a href=\"/tables/" + std::string(kTables[t].slug) + "\"";
    // With only=-1 no table link matches, so only "All tables" is marked.
    if (t == only) html += " aria-current=\"page\"";
    html += ">" + std::string(kTables[t].caption) + "</a>";
  }
  html += "</nav>\n</header>\n<main";
  // The single class narrows the grid to one column of at most 820px.
  if (one) html += " class=\"single\"";
  html += ">\n";
  for (const TWebTable& t : tables) {
    // Tables appear in the order of the vector, not in table-number order. A table number out of
    // range is skipped.
    if (t.table >= 0 && t.table < kWebTables) AppendTable(html, t);
  }
  html += "</main>\n<footer>\n<p>The best 25 of each table. The same tables as JSON: ";
  for (int t = 0; t < kWebTables; ++t) {
    if (t > 0) html += ", ";
    // The JSON links use the table number, not the slug: /api/v1/tables/0 is the league.
    html += "<a href=\"/api/v1/tables/" + std::to_string(t) + "\">" + kTables[t].caption + "</a>";
  }
  html += ".</p>\n</footer>\n</body>\n</html>\n";
  return html;
}

// Rows pass through WebRows, so the JSON has the same cleaning and the same 25-row cut as the
// page.
std::string RenderTableJson(int table, const std::vector<TScoreRow>& rows) {
  std::string json = "{\"table\": " + std::to_string(table) + ", \"rows\": [";
  bool first = true;
  for (const TWebRow& row : WebRows(rows)) {
    // The first row is preceded by a newline and an indent, and each later row by a comma, a
    // newline and an indent.
    json += first ? "\n  " : ",\n  ";
    first = false;
    json += "{\"rank\": " + std::to_string(row.rank) + ", \"name\": " + JsonString(row.name) +
            ", \"score\": " + std::to_string(row.score) +
            ", \"country\": " + JsonString(row.country) +
            ", \"platform\": " + JsonString(row.platform) + "}";
  }
  // With no rows, first is still true and the body is {"table": T, "rows": []} on one line.
  json += first ? "]}\n" : "\n]}\n";
  return json;
}

// The names column uses white-space: pre so runs of spaces in a name stay visible. Below 600px the
// country name is shrunk to a 1px clipped box, leaving only the flag in view.
std::string_view TablesStylesheet() {
  return R"css(:root {
  --bg: #0b0e1a;
  --panel: #141a2e;
  --line: #262f4d;
  --text: #e8ecf5;
  --dim: #9aa3b8;
  --seat1: #ffff00;
  --seat2: #00ff00;
  --seat3: #ff4040;
  --seat4: #6464ff;
  color-scheme: dark;
}
* { box-sizing: border-box; }
html { background: var(--bg); }
body {
  margin: 0 auto;
  max-width: 1400px;
  padding: 24px 32px 40px;
  color: var(--text);
  background: var(--bg);
  font: 16px/1.45 "DejaVu Sans", Verdana, system-ui, sans-serif;
}
a { color: #b9c6ff; }
header { margin-bottom: 20px; }
.logo { margin: 0; font-size: 56px; font-weight: 800; letter-spacing: 0.12em; line-height: 1; }
.logo a { text-decoration: none; }
.seat1 { color: var(--seat1); }
.seat2 { color: var(--seat2); }
.seat3 { color: var(--seat3); }
.seat4 { color: var(--seat4); }
.logo span { text-shadow: 0 0 18px currentColor; }
.tagline { margin: 10px 0 4px; font-size: 18px; }
.get { margin: 0 0 16px; color: var(--dim); }
code { background: var(--panel); border: 1px solid var(--line); border-radius: 4px; padding: 0 5px; color: var(--text); }
nav { display: flex; flex-wrap: wrap; gap: 8px; }
nav a {
  padding: 6px 14px;
  border: 1px solid var(--line);
  border-radius: 999px;
  background: var(--panel);
  color: var(--text);
  text-decoration: none;
  font-weight: 600;
}
nav a[aria-current="page"] { border-color: #b9c6ff; color: #fff; }
main { display: grid; grid-template-columns: repeat(auto-fit, minmax(560px, 1fr)); gap: 24px; align-items: start; }
main.single { grid-template-columns: minmax(0, 820px); }
.board { background: var(--panel); border: 1px solid var(--line); border-radius: 12px; padding: 4px 16px 12px; overflow-x: auto; }
table { width: 100%; border-collapse: collapse; }
caption { text-align: left; font-size: 24px; font-weight: 800; padding: 12px 0 8px; }
caption a { color: inherit; text-decoration: none; }
th { text-align: left; color: var(--dim); font-size: 13px; font-weight: 600; text-transform: uppercase; letter-spacing: 0.06em; padding: 6px 8px; border-bottom: 1px solid var(--line); }
td { padding: 6px 8px; border-bottom: 1px solid var(--line); vertical-align: middle; }
tbody tr:last-child td { border-bottom: 0; }
.rank { width: 2.5em; text-align: right; color: var(--dim); font-variant-numeric: tabular-nums; }
.name { font-weight: 700; white-space: pre; }
.score { text-align: right; font-weight: 800; font-variant-numeric: tabular-nums; letter-spacing: 0.03em; }
th.score { text-align: right; }
.country { white-space: nowrap; }
.country-name { display: inline-block; max-width: 11em; overflow: hidden; text-overflow: ellipsis; vertical-align: bottom; }
.country img { vertical-align: -3px; border-radius: 2px; box-shadow: 0 0 0 1px rgba(255, 255, 255, 0.15); }
td.platform { color: var(--dim); font-size: 14px; min-width: 8.5em; }
tr.top1 .rank, tr.top1 .score { color: var(--seat1); }
tr.top2 .rank, tr.top2 .score { color: #d8dde8; }
tr.top3 .rank, tr.top3 .score { color: #e0a060; }
tr.empty td { color: var(--dim); font-style: italic; text-align: center; padding: 18px 8px; }
footer { margin-top: 28px; color: var(--dim); font-size: 14px; }
@media (max-width: 599px) {
  body { padding: 16px 10px 28px; font-size: 15px; }
  .logo { font-size: 40px; }
  .tagline { font-size: 16px; }
  main, main.single { grid-template-columns: minmax(0, 1fr); gap: 16px; }
  .board { padding: 2px 8px 8px; }
  caption { font-size: 20px; }
  th, td { padding: 5px 4px; }
  .rank { width: 1.8em; }
  .country-name { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
  td.platform { font-size: 12px; overflow-wrap: anywhere; min-width: 0; }
}
)css";
}

}  // namespace hiscored
