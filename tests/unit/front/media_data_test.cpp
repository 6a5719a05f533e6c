// The shipped instructions and words, as the game finds them in the build
// folder's Media/: what the readers and the toolkit's lists rely on. Read
// here byte by byte, without the game's readers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "runtime/core/ini.h"
#include "runtime/core/string_value.h"

namespace quarx_test {
namespace {

namespace fs = std::filesystem;

const std::string kMedia = std::string(QUARX_BINARY_DIR) + "/Media/";
const std::string kRoot = kMedia + "Instructions/";

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The lines as the runtime reads them: up to each line feed, a last piece
// without one counting as a line.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < bytes.size()) {
    const size_t lf = bytes.find('\n', from);
    if (lf == std::string::npos) {
      lines.push_back(bytes.substr(from));
      break;
    }
    lines.push_back(bytes.substr(from, lf - from));
    from = lf + 1;
  }
  return lines;
}

std::string Trim(const std::string& s) {
  const char* blanks = " \t\r\n\f\v";
  const size_t a = s.find_first_not_of(blanks);
  return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

std::vector<std::string> Split(const std::string& s, char at) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t i = s.find(at, from);
    out.push_back(s.substr(from, i == std::string::npos ? std::string::npos : i - from));
    if (i == std::string::npos) return out;
    from = i + 1;
  }
}

std::vector<std::string> SupportedLanguages() {
  vxl::OpenIni((kMedia + "Language.INI").c_str());
  const int count = vxl::ToInt(vxl::GetIni("SUPPORTED", "COUNT", "0"));
  std::vector<std::string> codes;
  for (int i = 0; i < count; ++i) {
    codes.push_back(std::string(vxl::GetIni("SUPPORTED", vxl::StringValue(i), "").view()));
  }
  vxl::CloseIni();
  return codes;
}

TEST(InstructionMedia, EveryLanguageHasItsFilesInShape) {
  const std::vector<std::string> codes = SupportedLanguages();
  ASSERT_EQ(codes.size(), 5u);
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    const std::string folder = kRoot + code + "/";
    ASSERT_TRUE(fs::is_regular_file(folder + "chapters.txt"));
    int chapters = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      SCOPED_TRACE(name);
      const std::vector<std::string> lines = Lines(Bytes(entry.path().string()));
      ASSERT_GE(lines.size(), 2u);
      // The readers never use the last line: it must hold nothing.
      EXPECT_EQ(Trim(lines.back()), "") << "the last line carries content";
      for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // The runtime hands longer lines over in pieces.
        EXPECT_LT(line.size(), 1023u) << "line " << i + 1;
        if (name == "chapters.txt") {
          std::vector<std::string> fields;
          for (const std::string& f : Split(line, ',')) {
            if (!f.empty()) fields.push_back(f);
          }
          ASSERT_EQ(fields.size(), 2u) << "line " << i + 1 << ": " << line;
          EXPECT_EQ(fields[0].find('|'), std::string::npos) << fields[0];
          EXPECT_TRUE(fs::is_regular_file(folder + fields[1])) << fields[1];
          ++chapters;
          continue;
        }
        const std::string t = Trim(line);
        if (t.rfind("<-", 0) != 0) continue;
        ASSERT_GE(t.size(), 4u) << line;
        ASSERT_EQ(t.substr(t.size() - 2), "->") << line;
        const std::vector<std::string> fields = Split(t.substr(2, t.size() - 4), ',');
        ASSERT_EQ(fields.size(), 3u) << line;
        EXPECT_EQ(fields[0].find('|'), std::string::npos) << fields[0];
        EXPECT_TRUE(fs::is_regular_file(kRoot + fields[2])) << fields[2];
      }
    }
    EXPECT_GE(chapters, 7);
  }
}

TEST(InstructionMedia, TabCaptionsAndRadioWordsHoldNoSeparators) {
  // The tab strip splits its text at "|" and ",", the radio group at "|".
  for (const std::string& code : SupportedLanguages()) {
    quarx::TLocalisation loc;
    quarx::InitLocalisation(loc, 1);
    ASSERT_EQ(quarx::LoadLanguage(loc, (kMedia + "Language.INI").c_str(), code.c_str()), 1) << code;
    for (const char* word : {"{{general}}", "{{game}}", "{{names}}", "{{save}}", "{{original}}",
                             "{{diagonal}}", "{{extended}}"}) {
      const std::string shown(quarx::Localise(loc, word).view());
      EXPECT_NE(shown, "NOT_FOUND") << code << " " << word;
      EXPECT_EQ(shown.find_first_of(",|"), std::string::npos)
          << code << " " << word << ": " << shown;
    }
  }
}

}  // namespace
}  // namespace quarx_test
