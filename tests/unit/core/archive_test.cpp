// The .sbx archive: round trips through the real sbxpack tool and the reader,
// the writer's refusals, archives appended to other files, and a table of
// corrupt archives that must fail cleanly at every layer (memory image, file,
// and the media lookup with its archive-enabled flag).
#include "runtime/core/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/files.h"
#include "tests/support/temp_folder.h"
#include "tools/sbxpack/sbx_writer.h"

namespace {

using quarx_test::Exists;
using quarx_test::ReadBytes;
using quarx_test::RunCommand;
using quarx_test::SampleBytes;
using quarx_test::WriteBytes;

// Reads one entry with ReadArchiveEntry and passes the result code back through result. Any result
// other than kArchiveOk gives the marker "<failed>", so a test can check the contents and, from r,
// the code. On success it copies exactly data.size bytes out of the shared buffer into a string.
std::string Unpack(const char* archive, const char* name, vxl::ArchiveResult* result) {
  vxl::ArchiveData data;
  *result = vxl::ReadArchiveEntry(archive, name, &data);
  if (*result != vxl::kArchiveOk) return "<failed>";
  return std::string(reinterpret_cast<const char*>(data.bytes.get()),
                     static_cast<size_t>(data.size));
}

// Gathers entry names in the order ListArchive reports them. The callback captures nothing, so the
// vector reaches it through the void* context argument.
std::vector<std::string> EntryNames(const char* archive) {
  std::vector<std::string> names;
  vxl::ListArchive(
      archive,
      [](const vxl::ArchiveEntry& e, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(e.name.c_str());
      },
      &names);
  return names;
}

class SbxpackTest : public quarx_test::TempFolderTest {};

TEST_F(SbxpackTest, FolderRoundTripsThroughTheReader) {
  ASSERT_EQ(mkdir("in", 0755), 0);
  ASSERT_EQ(mkdir("in/sub", 0755), 0);  // folders inside are not packed
  // 3 << 20 is 3,145,728 bytes, a large entry made entirely of one byte value.
  const std::string zeros(3 << 20, '\0');
  const std::string sample = SampleBytes(300000, 7);
  WriteBytes("in/zeros.bin", zeros);
  WriteBytes("in/Sample.PNG", sample);
  WriteBytes("in/empty.txt", "");
  WriteBytes("in/a.txt", "hello\r\nworld\n");
  WriteBytes("in/sub/hidden.txt", "not packed");

  ASSERT_EQ(RunCommand(std::string(QUARX_SBXPACK) + " out.sbx in"), 0);
  // Sample.PNG comes first because 'S' (0x53) sorts before 'a' (0x61) in byte order. Neither the
  // sub folder nor its file appears.
  EXPECT_EQ(EntryNames("out.sbx"),
            (std::vector<std::string>{"Sample.PNG", "a.txt", "empty.txt", "zeros.bin"}));

  vxl::ArchiveResult r;
  EXPECT_EQ(Unpack("out.sbx", "zeros.bin", &r), zeros);
  EXPECT_EQ(Unpack("out.sbx", "sample.png", &r), sample);  // letter case ignored
  EXPECT_EQ(Unpack("out.sbx", "EMPTY.TXT", &r), "");
  EXPECT_EQ(r, vxl::kArchiveOk);
  EXPECT_EQ(Unpack("out.sbx", "a.txt", &r), "hello\r\nworld\n");
  // hidden.txt exists only inside in/sub, and folders are not packed, so the lookup reports
  // kArchiveNoEntry rather than a read fault.
  EXPECT_EQ(Unpack("out.sbx", "hidden.txt", &r), "<failed>");
  EXPECT_EQ(r, vxl::kArchiveNoEntry);

  // Same inputs, same bytes: the build's archives are reproducible.
  ASSERT_EQ(RunCommand(std::string(QUARX_SBXPACK) + " again.sbx in"), 0);
  EXPECT_EQ(ReadBytes("out.sbx"), ReadBytes("again.sbx"));
}

// File arguments are not sorted the way a folder's contents are: z.txt stays before m.txt. Each
// entry keeps only the file name, so "d/" is dropped.
TEST_F(SbxpackTest, FileArgumentsKeepTheirOrderAndFileName) {
  ASSERT_EQ(mkdir("d", 0755), 0);
  WriteBytes("d/z.txt", "zzz");
  WriteBytes("m.txt", "mmm");
  ASSERT_EQ(RunCommand(std::string(QUARX_SBXPACK) + " out.sbx d/z.txt m.txt"), 0);
  EXPECT_EQ(EntryNames("out.sbx"), (std::vector<std::string>{"z.txt", "m.txt"}));
}

// Each refusal is checked for its exit status and for leaving no out.sbx behind. The last case
// shows the name clash is refused with the -e flag too.
TEST_F(SbxpackTest, RefusalsLeaveNoArchive) {
  ASSERT_EQ(mkdir("one", 0755), 0);
  ASSERT_EQ(mkdir("two", 0755), 0);
  WriteBytes("one/a.txt", "1");
  WriteBytes("two/A.TXT", "2");
  const std::string tool = QUARX_SBXPACK;
  struct Case {
    std::string arguments;
    int status;
  } cases[] = {
      {"", 2},                     // usage
      {"out.sbx", 2},              // no inputs
      {"out.sbx missing.txt", 1},  // unreadable input
      {"out.sbx one two", 1},      // a.txt and A.TXT would shadow each other
      {"-e out.sbx one/a.txt two/A.TXT", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCommand(tool + " " + c.arguments), c.status) << c.arguments;
    EXPECT_FALSE(Exists("out.sbx")) << c.arguments;
  }
  // This call runs through the shell so that 2> can capture the error text. std::system returns a
  // raw status, so only a nonzero value is checked.
  const int status = std::system((tool + " out.sbx one two 2>err.txt").c_str());
  EXPECT_NE(status, 0);
  EXPECT_NE(ReadBytes("err.txt").find("duplicate entry name"), std::string::npos);
}

// Backslash and an embedded NUL are refused under the same "contains '/'" message. Every refusal
// leaves the image empty.
TEST(SbxWriter, RefusesNamesTheReaderCouldNotFind) {
  const std::string longName(256, 'n');
  struct Case {
    std::string name;
    const char* reason;
  } cases[] = {
      {longName, "longer than 255 bytes"},      {"", "empty entry name"},
      {"dir/file.png", "contains '/'"},         {"dir\\file.png", "contains '/'"},
      {std::string("a\0b", 3), "contains '/'"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> image;
    std::string error;
    EXPECT_FALSE(sbxpack::BuildArchive({{c.name, {1, 2, 3}}}, false, &image, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(image.empty());
  }
  std::vector<unsigned char> image;
  std::string error;
  // 255 bytes is the longest name accepted, the most that the one-byte name length in a directory
  // entry can hold.
  EXPECT_TRUE(sbxpack::BuildArchive({{std::string(255, 'n'), {1}}}, false, &image, &error));
}

// With -e the archive can still be found after 100000 unrelated bytes are put in front of it. The
// same tail also reads as a file on its own.
TEST_F(SbxpackTest, FromEndArchiveWorksAppendedToAnotherFile) {
  WriteBytes("tune.ogg", SampleBytes(5000, 3));
  ASSERT_EQ(RunCommand(std::string(QUARX_SBXPACK) + " -e tail.sbx tune.ogg"), 0);
  // The executable with media packed onto its end.
  const std::string exe = SampleBytes(100000, 9) + ReadBytes("tail.sbx");
  WriteBytes("game.bin", exe);
  vxl::ArchiveResult r;
  EXPECT_EQ(Unpack("game.bin", "TUNE.OGG", &r), SampleBytes(5000, 3));
  EXPECT_EQ(Unpack("tail.sbx", "tune.ogg", &r), SampleBytes(5000, 3));
}

// ---- corrupt archives -------------------------------------------------------------

// A sound two-entry archive and the positions of the fields a case patches.
struct Fixture {
  // The whole archive built in memory. Each corrupt case patches it in place before it is read.
  std::vector<unsigned char> image;
  size_t trailer = 0;       // start of "sbX"
  size_t directory = 0;     // start of the directory
  size_t secondOffset = 0;  // the second entry's data-offset field
  size_t secondStored = 0;  // its stored-size field
  size_t secondData = 0;    // its data (the 32-bit uncompressed size first)
  size_t terminator = 0;    // the directory's closing 0
};

// The top byte is cast to uint32_t before the shift by 24, so a byte of 0x80 or more does not
// shift into the sign bit of int.
uint32_t Le32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Writes v low byte first, matching Le32.
void SetLe32(std::vector<unsigned char>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The trailer is the last 7 bytes: "sbX" then the 32-bit directory offset. Each directory entry is
// a length byte, the name, a 4-byte data offset and a 4-byte stored size. "first.txt" therefore
// takes 1 + 9 + 8 = 18 bytes. With the directory at 1000, the second entry starts at 1018, its
// offset field at 1029, its stored size at 1033 and the terminator at 1037.
Fixture MakeFixture() {
  Fixture f;
  std::string error;
  const std::string text = "hello hello hello hello archive";
  const std::string sample = SampleBytes(2000, 5);
  // EXPECT_TRUE is used because ASSERT_TRUE cannot appear in a function that returns a value.
  EXPECT_TRUE(sbxpack::BuildArchive(
      {{"first.txt", {text.begin(), text.end()}}, {"second.bin", {sample.begin(), sample.end()}}},
      false, &f.image, &error));
  f.trailer = f.image.size() - 7;
  f.directory = Le32(f.image, f.trailer + 3);
  const size_t second = f.directory + 1 + 9 + 8;  // past "first.txt"'s entry
  f.secondOffset = second + 1 + 10;
  f.secondStored = f.secondOffset + 4;
  // In a from-start archive (false above) the offset field holds the data's absolute position in
  // the image.
  f.secondData = Le32(f.image, f.secondOffset);
  f.terminator = f.secondStored + 4;
  return f;
}

struct CorruptCase {
  const char* what;
  void (*patch)(Fixture* f);
  vxl::ArchiveResult expected;  // for a lookup of "second.bin"
};

// The first row is the unpatched control. The two size rows of 1000 and 2001 sit on either side of
// the real 2000, so any mismatch between the declared and decoded size fails as kArchiveBadEntry.
const CorruptCase kCorruptCases[] = {
    {"sound archive", [](Fixture*) {}, vxl::kArchiveOk},
    {"zero-length file", [](Fixture* f) { f->image.clear(); }, vxl::kArchiveNoTrailer},
    {"shorter than a trailer",
     [](Fixture* f) {
       // Six bytes, one fewer than a whole trailer, even though the magic is present.
       f->image.assign({'s', 'b', 'X', 0, 0, 0});
     },
     vxl::kArchiveNoTrailer},
    {"truncated trailer", [](Fixture* f) { f->image.resize(f->image.size() - 3); },
     vxl::kArchiveNoTrailer},
    {"bad magic", [](Fixture* f) { f->image[f->trailer + 2] = 'x'; }, vxl::kArchiveNoTrailer},
    {"directory offset past end",
     [](Fixture* f) { SetLe32(&f->image, f->trailer + 3, f->image.size() + 100); },
     vxl::kArchiveBadDirectory},
    {"directory offset at the trailer",
     [](Fixture* f) { SetLe32(&f->image, f->trailer + 3, f->trailer); }, vxl::kArchiveBadDirectory},
    {"directory offset 0x7fffffff",
     [](Fixture* f) { SetLe32(&f->image, f->trailer + 3, 0x7fffffff); }, vxl::kArchiveBadDirectory},
    {"negative directory offset before the start",
     [](Fixture* f) {
       // The two's complement of size + 5: read as a signed offset, this points 5 bytes before the
       // image's start.
       SetLe32(&f->image, f->trailer + 3,
               static_cast<uint32_t>(-static_cast<int>(f->image.size()) - 5));
     },
     vxl::kArchiveBadDirectory},
    {"directory offset INT_MIN",
     [](Fixture* f) { SetLe32(&f->image, f->trailer + 3, 0x80000000u); },
     vxl::kArchiveBadDirectory},
    {"directory without its closing 0", [](Fixture* f) { f->image[f->terminator] = 200; },
     vxl::kArchiveBadDirectory},
    {"name running into the trailer", [](Fixture* f) { f->image[f->directory] = 255; },
     vxl::kArchiveBadDirectory},
    {"negative data offset in a from-start archive",
     [](Fixture* f) { SetLe32(&f->image, f->secondOffset, static_cast<uint32_t>(-20)); },
     vxl::kArchiveBadEntry},
    {"entry data past end",
     [](Fixture* f) { SetLe32(&f->image, f->secondOffset, f->image.size() - 2); },
     vxl::kArchiveBadEntry},
    {"stored size past end", [](Fixture* f) { SetLe32(&f->image, f->secondStored, 0xfffffff0u); },
     vxl::kArchiveBadEntry},
    {"stored size below 4", [](Fixture* f) { SetLe32(&f->image, f->secondStored, 3); },
     vxl::kArchiveBadEntry},
    {"absurd uncompressed size", [](Fixture* f) { SetLe32(&f->image, f->secondData, 0xffffffffu); },
     vxl::kArchiveBadEntry},
    {"uncompressed size above 256 MiB",
     [](Fixture* f) { SetLe32(&f->image, f->secondData, (256u << 20) + 1); },
     vxl::kArchiveBadEntry},
    {"uncompressed size beyond any LZO ratio",
     [](Fixture* f) { SetLe32(&f->image, f->secondData, 64u << 20); }, vxl::kArchiveBadEntry},
    {"uncompressed size too small", [](Fixture* f) { SetLe32(&f->image, f->secondData, 1000); },
     vxl::kArchiveBadEntry},
    {"uncompressed size too large", [](Fixture* f) { SetLe32(&f->image, f->secondData, 2001); },
     vxl::kArchiveBadEntry},
    {"garbage LZO data",
     [](Fixture* f) {
       // Overwrites the bytes just past the 4-byte uncompressed-size field, so the size stays
       // sound but the compressed stream does not.
       for (size_t i = f->secondData + 4; i < f->secondData + 60; ++i) f->image[i] = 0xff ^ i;
     },
     vxl::kArchiveBadEntry},
};

// Resets the file-request state that SetArchives changes in the test, before the temporary folder
// is removed.
class CorruptArchiveTest : public quarx_test::TempFolderTest {
 protected:
  void TearDown() override {
    vxl::InitFileRequests();
    quarx_test::TempFolderTest::TearDown();
  }
};

// Each case starts from a fresh fixture and is read three ways: from memory, from a file, and
// through the media lookup.
TEST_F(CorruptArchiveTest, FailsCleanlyAtEveryLayer) {
  for (const CorruptCase& c : kCorruptCases) {
    SCOPED_TRACE(c.what);
    Fixture f = MakeFixture();
    c.patch(&f);
    vxl::ArchiveData data;
    EXPECT_EQ(vxl::ReadArchiveEntryFromMemory(f.image.data(), f.image.size(), "second.bin", &data),
              c.expected);
    // Buffer ownership is handed over only on success; every failure leaves data.bytes null.
    EXPECT_EQ(data.bytes != nullptr, c.expected == vxl::kArchiveOk);

    WriteBytes("case.sbx", std::string(f.image.begin(), f.image.end()));
    EXPECT_EQ(vxl::ReadArchiveEntry("case.sbx", "second.bin", &data), c.expected);
    if (c.expected == vxl::kArchiveOk) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.bytes.get()), data.size),
                SampleBytes(2000, 5));
    }

    // Through the media lookup: a whole-archive fault switches the archive
    // off, an entry fault only loses that entry.
    vxl::SetArchives("case.sbx", "");
    // Each iteration calls SetArchives again, so the archive a case is judged on is that case's
    // file.
    const vxl::StringValue name = vxl::RequestFile(vxl::kMediaRequest, "Media/second.bin", true);
    EXPECT_EQ(name.empty(), c.expected != vxl::kArchiveOk);
    // Only results that ArchiveIsUnusable classes as whole-archive faults switch the archive off;
    // entry faults leave it enabled.
    EXPECT_EQ(vxl::ArchiveEnabled(vxl::kMediaRequest), vxl::ArchiveIsUnusable(c.expected) ? 0 : 1);
  }
}

// "second" is only a prefix of second.bin and does not match. "/" names a folder and cannot be
// read as an archive. A null image of size 0 fails like the zero-length file.
TEST(ArchiveReader, MissingNameAndUnreadableFile) {
  Fixture f = MakeFixture();
  vxl::ArchiveData data;
  EXPECT_EQ(vxl::ReadArchiveEntryFromMemory(f.image.data(), f.image.size(), "third.bin", &data),
            vxl::kArchiveNoEntry);
  // Only whole names match, ignoring case.
  EXPECT_EQ(vxl::ReadArchiveEntryFromMemory(f.image.data(), f.image.size(), "second", &data),
            vxl::kArchiveNoEntry);
  EXPECT_EQ(vxl::ReadArchiveEntryFromMemory(f.image.data(), f.image.size(), "FIRST.TXT", &data),
            vxl::kArchiveOk);
  EXPECT_EQ(vxl::ReadArchiveEntry("/nonexistent/x.sbx", "first.txt", &data),
            vxl::kArchiveCannotOpen);
  EXPECT_EQ(vxl::ReadArchiveEntry("/", "first.txt", &data), vxl::kArchiveCannotOpen);
  EXPECT_EQ(vxl::ReadArchiveEntryFromMemory(nullptr, 0, "first.txt", &data),
            vxl::kArchiveNoTrailer);
}

// The unpacked bytes live behind their own shared pointer. Zeroing the image and clearing data
// leaves kept still pointing at the decoded text.
TEST(ArchiveReader, UnpackedBytesOutliveTheLookup) {
  Fixture f = MakeFixture();
  vxl::ArchiveData data;
  ASSERT_EQ(vxl::ReadArchiveEntryFromMemory(f.image.data(), f.image.size(), "first.txt", &data),
            vxl::kArchiveOk);
  std::shared_ptr<const unsigned char> kept = data.bytes;
  f.image.assign(f.image.size(), 0);  // the image is gone; the unpacked copy is not
  data = vxl::ArchiveData();
  EXPECT_EQ(std::memcmp(kept.get(), "hello hello", 11), 0);
}

}  // namespace
