// The records' folder on disk. Names begin with the match's start time, so
// their byte order is their age order: listing, pruning and the newest-first
// list all sort by name and never need the files' times.
#include "game/data/record_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "game/data/setup.h"
#include "game/rules/match_record.h"
#include "runtime/core/files.h"

namespace quarx {
namespace {

// The ending that marks a record file; IsRecordName tests for it and NewRecordName appends it.
constexpr const char* kEnding = ".qrec";

bool IsRecordName(const std::string& name) {
  const size_t n = std::char_traits<char>::length(kEnding);
  // A name must be longer than the ending, end with it, and not start with a dot, so a bare
  // ".qrec" and hidden files such as ".x.qrec" are both rejected.
  return name.size() > n && name.compare(name.size() - n, n, kEnding) == 0 && name[0] != '.';
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symbolic link still counts as a taken name and
  // NewRecordName moves on to the next suffix.
  return ::lstat(path.c_str(), &st) == 0;
}

// The record names of the folder in byte order (oldest first).
std::vector<std::string> RecordNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsRecordName(name)) continue;
    struct stat st;
    // stat follows links; anything that is not a regular file after that (directories, broken
    // links) is left out of the list.
    if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  // Names begin with the start stamp, so sorting by bytes puts the oldest first.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string RecordsFolder(const TSetup& setup) {
  return std::string(setup.dataFolder.c_str()) + "/records";
}

std::string NewRecordName(const std::string& folder, const std::string& stamp,
                          const std::string& mode) {
  const std::string base = stamp + "_" + mode;
  for (int n = 1; n < 100; ++n) {
    // The first try is the bare name, then "_2" up to "_99" before the ending.
    const std::string name = n == 1 ? base + kEnding : base + "_" + std::to_string(n) + kEnding;
    if (!Exists(folder + "/" + name)) return name;
  }
  // WriteRecordFile refuses this empty name, so a full set of suffixes writes nothing.
  return "";
}

bool WriteRecordFile(const std::string& folder, const std::string& name, const std::string& text) {
  if (name.empty()) return false;
  // The result of creating the folder is not checked here; if it fails, BeginSafeWrite fails and
  // the call returns false.
  if (!vxl::IsDirectory(vxl::StringValue(folder.c_str()))) {
    vxl::CreateDirectory(vxl::StringValue(folder.c_str()));
  }
  const std::string path = folder + "/" + name;
  vxl::SafeWriter writer;
  if (!vxl::BeginSafeWrite(&writer, path.c_str())) return false;
  // On a short write the safe write is abandoned, so the incomplete text never replaces the file.
  if (std::fwrite(text.data(), 1, text.size(), writer.file) != text.size()) {
    vxl::AbandonSafeWrite(&writer);
    return false;
  }
  return vxl::FinishSafeWrite(&writer);
}

int PruneRecords(const std::string& folder, int keep) {
  const std::vector<std::string> names = RecordNames(folder);
  int removed = 0;
  // This removes the first size - keep names, which are the oldest: with 203 records and keep 200,
  // indices 0, 1 and 2 go. When keep is at least the count, nothing goes.
  for (size_t i = 0; i + static_cast<size_t>(keep) < names.size(); ++i) {
    // A removal that fails is not counted, and the loop carries on with the next name.
    if (std::remove((folder + "/" + names[i]).c_str()) == 0) ++removed;
  }
  return removed;
}

std::vector<std::string> ListRecordFiles(const std::string& folder) {
  std::vector<std::string> names = RecordNames(folder);
  // RecordNames gives oldest first; reversing it gives newest first.
  std::reverse(names.begin(), names.end());
  return names;
}

bool ReadRecordFile(const std::string& path, std::string* text, std::string* error,
                    RecordFault* fault) {
  text->clear();
  const auto refuse = [&](int kind, const char* reason) {
    *error = reason;
    if (fault != nullptr) *fault = RecordFault{kind, 0, ""};
    return false;
  };
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return refuse(kFaultUnreadable, "the file cannot be opened");
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // The check comes before the append, so the text never goes past kRecordMaxBytes; a file of
    // exactly that size is accepted.
    if (text->size() + got > static_cast<size_t>(kRecordMaxBytes)) {
      std::fclose(f);
      text->clear();
      // Called only to fill *fault; the empty reason is then replaced by the message that names
      // the limit.
      refuse(kFaultTooLarge, "");
      *error = "the file is larger than " + std::to_string(kRecordMaxBytes) + " bytes";
      return false;
    }
    text->append(buffer, got);
  }
  // fread returns 0 both at end of file and on error; ferror tells the two apart.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    text->clear();
    return refuse(kFaultUnreadable, "the file cannot be read");
  }
  return true;
}

}  // namespace quarx
