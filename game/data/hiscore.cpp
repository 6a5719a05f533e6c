// The hiscore tables: reading and writing HISCORE.INI, the service's tables
// in the same row format, and entering a match's results.
//
// The INI document is process-wide, so every routine here opens the file and
// closes it again before returning. The write goes through the INI write-back,
// which replaces the file whole (temporary file and rename): a crash or a kill
// in the middle leaves the previous file, never a truncated one.
#include "game/data/hiscore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "game/data/hiscore_service.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/core/text.h"

namespace quarx {
namespace {

bool ValidTable(int table) {
  return table >= 0 && table < kHiscoreTables;
}

HiscoreRow EmptyRow(const THiscore& hiscore, const TSetup& setup) {
  HiscoreRow row;
  row.name = hiscore.emptyName;
  row.score = 0;
  row.platform = setup.platformName;
  row.country = setup.countryCode;
  return row;
}

// ---- the file -------------------------------------------------------------------------

enum class FileState { kMissing, kReadable, kUnreadable };

// Looks at the hiscore file the way the INI reader will find it (with the
// letter-case fallback). A file that exists but cannot be read through to its
// end must not be written: the INI reader would see an empty document and
// the write-back would replace every table with the one being written.
FileState HiscoreFileState(const vxl::StringValue& path) {
  vxl::StringValue target = path;
  vxl::StringValue resolved;
  if (vxl::ResolveFileCase(path.c_str(), &resolved)) target = resolved;
  struct stat st;
  if (stat(target.c_str(), &st) != 0) {
    // Missing is fine; anything else (a folder on the way we may not search)
    // means we cannot tell what is there.
    return errno == ENOENT || errno == ENOTDIR ? FileState::kMissing : FileState::kUnreadable;
  }
  FILE* f = std::fopen(target.c_str(), "rb");
  if (!f) return FileState::kUnreadable;
  char chunk[4096];
  while (std::fread(chunk, 1, sizeof chunk, f) == sizeof chunk) {
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? FileState::kUnreadable : FileState::kReadable;
}

vxl::StringValue Key(const char* word, int row) {
  return vxl::StringValue(word) + row;
}

void ReadLocal(const THiscore& hiscore, const TSetup& setup, int table,
               vxl::ArrayValue<HiscoreRow>& rows) {
  rows = vxl::ArrayValue<HiscoreRow>();
  const vxl::StringValue& path = setup.hiscorePath;
  // Missing and unreadable files both show as empty tables; neither is
  // opened, so the INI layer prints nothing and holds nothing for them.
  if (path.empty() || HiscoreFileState(path) != FileState::kReadable) return;
  vxl::OpenIni(path);
  const vxl::StringValue section(table);
  const vxl::StringValue noScore("0");
  for (int i = 0; i < hiscore.rowCount; ++i) {
    HiscoreRow row;
    row.name = vxl::GetIni(section, Key("NAME", i), hiscore.emptyName);
    row.score = vxl::ToInt(vxl::GetIni(section, Key("SCORE", i), noScore));
    row.platform = vxl::GetIni(section, Key("PLATFORM", i), setup.platformName);
    row.country = vxl::GetIni(section, Key("COUNTRY", i), setup.countryCode);
    rows.Push(std::move(row));
  }
  vxl::CloseIni();
}

int WriteLocal(const THiscore& hiscore, const TSetup& setup, int table,
               const vxl::ArrayValue<HiscoreRow>& rows) {
  const vxl::StringValue& path = setup.hiscorePath;
  if (path.empty()) return 0;  // no data folder: nowhere to keep hiscores
  if (HiscoreFileState(path) == FileState::kUnreadable) {
    std::printf("hiscore: \"%s\" exists but cannot be read; left unchanged\n", path.c_str());
    return 0;
  }
  vxl::OpenIni(path);
  const vxl::StringValue section(table);
  const HiscoreRow empty = EmptyRow(hiscore, setup);
  int changed = 0;
  for (int i = 0; i < hiscore.rowCount; ++i) {
    const HiscoreRow& row = i < rows.Size() ? rows[i] : empty;
    // An empty value removes the key, which reads back as the default: an
    // unknown country stays unknown rather than being stored as "".
    vxl::PutIni(section, Key("NAME", i), CleanHiscoreText(row.name, hiscore.maxNameLength));
    vxl::PutIni(section, Key("SCORE", i), vxl::StringValue(row.score));
    vxl::PutIni(section, Key("PLATFORM", i), CleanHiscoreText(row.platform, -1));
    vxl::PutIni(section, Key("COUNTRY", i), CleanHiscoreText(row.country, -1));
  }
  changed = vxl::IniChanged();
  vxl::CloseIni();
  // A table that came back unchanged needs no write and is stored already.
  return changed && vxl::IniLastWriteFailed() ? 0 : 1;
}

// The files the player was told about this run: one message per file, not
// one per match.
vxl::StringValue g_toldUnsaved;

void TellResultsNotSaved(const TSetup& setup) {
  const vxl::StringValue where = setup.hiscorePath.empty() ? setup.dataFolder : setup.hiscorePath;
  const vxl::StringValue mark = "|" + where + "|";
  if (vxl::FindText(g_toldUnsaved, mark) >= 0) return;
  g_toldUnsaved += mark;
  ShowServiceMessage("{{resultsnotsaved}} " + where);
}

// ---- the shape every read ends with ---------------------------------------------------

void SortByScore(vxl::ArrayValue<HiscoreRow>& rows) {
  // Stable, so a result that ties with older rows stays below them.
  std::stable_sort(rows.Data(), rows.Data() + rows.Size(),
                   [](const HiscoreRow& a, const HiscoreRow& b) { return a.score > b.score; });
}

// Clean, fill up, sort, cut: whatever the file or the service held, the
// table is rowCount rows and "the last row" exists.
void Normalise(const THiscore& hiscore, const TSetup& setup, vxl::ArrayValue<HiscoreRow>& rows) {
  for (int i = 0; i < rows.Size(); ++i) {
    HiscoreRow& row = rows[i];
    row.name = CleanHiscoreText(row.name, hiscore.maxNameLength);
    row.platform = CleanHiscoreText(row.platform, -1);
    row.country = CleanHiscoreText(row.country, -1);
  }
  const int count = std::max(hiscore.rowCount, 1);
  while (rows.Size() < count) rows.Push(EmptyRow(hiscore, setup));
  SortByScore(rows);
  if (rows.Size() > count) rows.Redimension(count);
}

}  // namespace

// ---- life cycle -----------------------------------------------------------------------

int InitHiscore(THiscore& hiscore, const TSetup& /*setup*/, const TUserOptions& options) {
  // Not a fresh record: the words fetched with the language must survive.
  hiscore.rowCount = THiscore().rowCount;
  ReleaseHiscoreTables(hiscore);
  hiscore.maxNameLength = std::max(options.maxNameLength, 1);
  hiscore.emptyName.Clear();
  for (int i = 0; i < hiscore.maxNameLength; ++i) hiscore.emptyName.AppendChar('-');
  return 1;
}

void LoadHiscoreTexts(THiscore& hiscore, TLocalisation& loc) {
  static const char* const kMatchNames[kHiscoreTables] = {"{{leaguegame}}", "{{singlegame}}",
                                                          "{{upto3}}"};
  static const char* const kSourceNames[kHiscoreSources] = {"{{local}}", "{{internet}}"};
  for (int i = 0; i < kHiscoreTables; ++i) hiscore.matchNames[i] = Localise(loc, kMatchNames[i]);
  for (int i = 0; i < kHiscoreSources; ++i) hiscore.sourceNames[i] = Localise(loc, kSourceNames[i]);
}

void ReleaseHiscoreTables(THiscore& hiscore) {
  for (vxl::ArrayValue<HiscoreRow>& table : hiscore.tables) table = vxl::ArrayValue<HiscoreRow>();
}

// ---- tables ---------------------------------------------------------------------------

int TransferTable(THiscore& hiscore, const TSetup& setup, TableTransfer direction,
                  HiscoreSource source, int table, vxl::ArrayValue<HiscoreRow>& rows) {
  if (direction == TableTransfer::kRead) {
    int done = 0;
    if (!ValidTable(table)) {
      rows = vxl::ArrayValue<HiscoreRow>();
    } else if (source == kHiscoreLocal) {
      ReadLocal(hiscore, setup, table, rows);
      done = 1;
    } else if (source == kHiscoreInternet) {
      TalkToService(setup, kServiceFetch, table, 0, vxl::StringValue(), rows);
      done = 1;
    } else {
      rows = vxl::ArrayValue<HiscoreRow>();
    }
    Normalise(hiscore, setup, rows);
    return done;
  }
  if (direction == TableTransfer::kWrite && source == kHiscoreLocal && ValidTable(table)) {
    return WriteLocal(hiscore, setup, table, rows);
  }
  return 0;
}

void AddResults(THiscore& hiscore, const TSetup& setup, int table,
                vxl::ArrayValue<HiscoreResult>& results, bool upload) {
  for (int i = 0; i < results.Size(); ++i) {
    results[i].id = i;
    results[i].rank = -1;
  }
  if (!ValidTable(table)) return;

  vxl::ArrayValue<HiscoreRow>& rows = hiscore.tables[table];
  TransferTable(hiscore, setup, TableTransfer::kRead, kHiscoreLocal, table, rows);
  const int last = rows.Size() - 1;
  for (int i = 0; i < results.Size(); ++i) {
    const HiscoreResult& result = results[i];
    if (result.score <= rows[last].score) continue;
    HiscoreRow& row = rows[last];
    row.name = CleanHiscoreText(result.name, hiscore.maxNameLength);
    row.score = result.score;
    row.platform = CleanHiscoreText(setup.platformName, -1);
    row.country = CleanHiscoreText(setup.countryCode, -1);
    row.resultId = result.id;
    row.spare = -1;
    SortByScore(rows);
  }
  for (int i = 0; i < results.Size(); ++i) {
    for (int r = 0; r < rows.Size(); ++r) {
      if (rows[r].resultId == results[i].id) {
        results[i].rank = r + 1;
        break;
      }
    }
  }
  // The local table first: the upload may show a message with a frame loop of
  // its own, and a window closed there must not cost this match its results.
  if (!TransferTable(hiscore, setup, TableTransfer::kWrite, kHiscoreLocal, table, rows)) {
    // Ranks that were never stored would be a promise the table cannot keep:
    // the next read shows the old table.
    for (int i = 0; i < results.Size(); ++i) results[i].rank = -1;
    TellResultsNotSaved(setup);
  }

  if (setup.webUpload != 1 || !upload) return;
  int failed = 0;
  for (int i = 0; i < results.Size(); ++i) {
    const HiscoreResult& result = results[i];
    if (result.seatKind != 1) continue;
    if (!SendQuietly(setup, table, result.score,
                     CleanHiscoreText(result.name, hiscore.maxNameLength))) {
      failed = 1;
    }
  }
  // One message for the match, however many of its results were refused.
  if (failed) ShowServiceMessage("{{unabletouploaddata}}");
}

// ---- names ----------------------------------------------------------------------------

vxl::StringValue CleanHiscoreText(const vxl::StringValue& text, int maxLength) {
  const int length = maxLength >= 0 ? std::min(text.length(), maxLength) : text.length();
  vxl::StringValue out(text.c_str(), length);
  char* p = out.data();
  for (int i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(p[i]) < 32) p[i] = ' ';
  }
  return out;
}

}  // namespace quarx
