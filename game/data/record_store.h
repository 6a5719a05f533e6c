// The folder of match records (~/.vexel/quarx/records/): the file names, the
// safe write of one record, the cap on how many are kept, the listing and
// reading of what is there. The records' text itself is match_record.h.
#pragma once

#include <string>
#include <vector>

namespace quarx {

struct TSetup;

// At most this many records are kept; the oldest go first.
constexpr int kRecordsKept = 200;

// The records' folder beside OPTIONS.INI and HISCORE.INI.
std::string RecordsFolder(const TSetup& setup);

// "2026-12-13_14-05-09_single.qrec" for a match of mode `mode` begun at
// `stamp` ("2026-12-13_14-05-09"), with "_2", "_3" ... before the ending when
// a file of that name is already in `folder`. "" when every suffix up to 99
// is taken.
std::string NewRecordName(const std::string& folder, const std::string& stamp,
                          const std::string& mode);

// Writes `text` as `folder`/`name` through the runtime's safe write-back (a
// crash leaves the old file or the new one, never a torn one), creating the
// folder first when needed. False when anything failed; nothing is printed.
bool WriteRecordFile(const std::string& folder, const std::string& name, const std::string& text);

// Removes the oldest records (by name, which begins with the start time)
// until at most `keep` are left. Returns how many were removed.
int PruneRecords(const std::string& folder, int keep);

// The record files (*.qrec) of the folder, newest first (by name).
std::vector<std::string> ListRecordFiles(const std::string& folder);

struct RecordFault;
// The whole file, at most kRecordMaxBytes; false with a reason otherwise (and
// its kind in *fault when given).
bool ReadRecordFile(const std::string& path, std::string* text, std::string* error,
                    RecordFault* fault = nullptr);

}  // namespace quarx
