// Every file the build puts into Media/ read back with the runtime's own
// readers and loaders: the archives, every manifest picture at the size the
// layout relies on, the fonts, the samples and tunes through SDL_mixer, the
// models, the flags, the logos, and the language file through the INI reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/data/proportional_font.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/archive.h"
#include "runtime/core/error.h"
#include "runtime/core/files.h"
#include "runtime/core/ini.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/model.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "tests/support/game_keys.h"
#include "tests/support/window_environment.h"

namespace {

// The build's Media folder with a trailing slash; names built from it are files on disk, while
// names starting with "Media/" or bare file names are handed to the loaders after SetArchives has
// named an archive.
const std::string kMedia = std::string(QUARX_BINARY_DIR) + "/Media/";

// Registered during static initialisation, so the window environment is in place before any test
// in this file runs.
const auto* const g_env =
    quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOn, {}, "Quarx media");

// Collects every entry name of one archive; the callback's context pointer carries the vector, so
// the lambda can stay capture-free. A listing failure is a non-fatal expectation, and whatever
// names were gathered, possibly none, are still returned.
std::vector<std::string> EntryNames(const std::string& archive) {
  std::vector<std::string> names;
  const vxl::ArchiveResult r = vxl::ListArchive(
      archive.c_str(),
      [](const vxl::ArchiveEntry& e, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(e.name.c_str());
      },
      &names);
  EXPECT_EQ(r, vxl::kArchiveOk) << archive << ": " << vxl::ArchiveResultText(r);
  return names;
}

// One picture to load and the strip layout it must have.
struct SpriteCase {
  const char* path;  // as the manifest names it below Media/2DGraphics/
  int frameWidth;    // 0: a plain picture
  int frameHeight;
  // Only checked when frameWidth is non-zero.
  int frames;  // expected frame count along the strip (0: any)
};

TEST(MediaRoundTrip, EveryManifestPictureLoadsAtItsSize) {
  vxl::SetArchives((kMedia + "ProgramData.sbx").c_str(), "");
  std::vector<SpriteCase> cases = {
      {"Tile.png", 42, 42, 0},         {"Podium.png", 213, 150, 3},
      {"GameOptions.png", 63, 63, 8},  {"Disintegrator.png", 0, 0, 0},
      {"Exploder.png", 0, 0, 0},       {"Protector.png", 0, 0, 0},
      {"Title.png", 0, 0, 0},          {"3DTitleTexture.png", 0, 0, 0},
      {"GeneralPointer.png", 0, 0, 0},
  };
  // Four seats times six kinds gives 24 names, so cases ends with 33 entries.
  std::vector<std::string> seatPictures;
  for (int p = 1; p <= 4; ++p) {
    for (const char* kind :
         {"_1Ball", "_2Ball", "_3Ball", "_Pointer", "_Protector", "_WeaponSelection"}) {
      seatPictures.push_back("Players/Player_" + std::to_string(p) + "/P" + std::to_string(p) +
                             kind + ".png");
    }
  }
  // The c_str pointers stay valid because seatPictures is complete and left untouched from here to
  // the end of the test.
  for (const std::string& s : seatPictures) cases.push_back({s.c_str(), 0, 0, 0});

  // Every picture is loaded into the same slot, which is emptied once after the loop.
  const int slot = 100;
  for (const SpriteCase& c : cases) {
    const std::string name = std::string("Media/2DGraphics/") + c.path;
    vxl::LoadSprite(name.c_str(), slot);
    EXPECT_EQ(vxl::LastError(), 0) << name;
    int w = 0, h = 0;
    vxl::SpriteSize(slot, &w, &h);
    EXPECT_GT(w, 0) << name;
    EXPECT_GT(h, 0) << name;
    if (c.frameWidth) {
      EXPECT_EQ(h, c.frameHeight) << name;
      // A strip must be a whole number of frames: Podium.png at 639 wide gives 639 % 213 = 0 and
      // 639 / 213 = 3 frames.
      EXPECT_EQ(w % c.frameWidth, 0) << name << " is " << w << " wide";
      if (c.frames) {
        EXPECT_EQ(w / c.frameWidth, c.frames) << name;
      }
    }
    const std::string file(c.path);
    // Matches only the _1Ball, _2Ball and _3Ball seat pictures; the pointer, protector and weapon
    // pictures skip this bound.
    if (file.find("Ball") != std::string::npos) {
      // Balls are drawn inside a 42 x 42 cell.
      EXPECT_LE(w, 42) << name;
      EXPECT_LE(h, 42) << name;
    }
    if (file == "Title.png") {
      // For example, 1024 x 256 passes, since 1024 = 4 * 256.
      EXPECT_EQ(w, 4 * h) << "the banner is 4 : 1";
    }
  }
  vxl::EmptySlot(slot);
}

TEST(MediaRoundTrip, FontsLoadWithTheirLayouts) {
  vxl::SetArchives((kMedia + "ProgramData.sbx").c_str(), "");
  const int fontSlot = 3;
  // Loaded by its full path from disk, whereas TitleFont.png below is named inside the archive;
  // both use the same slot.
  vxl::LoadFont((kMedia + "smalfont.png").c_str(), fontSlot);
  EXPECT_EQ(vxl::LastError(), 0);
  EXPECT_EQ(vxl::FontGlyphCount(fontSlot), 256) << "dialogs show accented letters";
  vxl::LoadFont("Media/Fonts/TitleFont.png", fontSlot);
  EXPECT_EQ(vxl::LastError(), 0);
  EXPECT_GE(vxl::FontGlyphCount(fontSlot), 128);
  vxl::FreeFont(fontSlot);

  // The printer numbers fonts from 0 in load order, which the ASSERT on each load relies on.
  quarx::TextPrinter printer;
  int previousHeight = 0;
  int index = 0;
  for (const char* name :
       {"Small_Ingame.png", "Medium_Ingame.png", "Large_Ingame.png", "HiscoreFont.png"}) {
    const std::string path = std::string("Media/Fonts/") + name;
    const int font = quarx::LoadProportionalFont(printer, path.c_str(), 2, -1, -1, 0, 0, 0);
    ASSERT_EQ(font, index++) << name;
    const int height = quarx::FontHeight(printer, font);
    // previousHeight starts at 0, so the first font only needs a positive height and each later
    // one must be strictly taller.
    EXPECT_GT(height, previousHeight) << name << ": the fonts grow in size";
    previousHeight = height;
    // The accented letters have ink of their own.
    EXPECT_GT(quarx::TextWidth(printer, "\xc4\xe9", 1, font),
              quarx::TextWidth(printer, "", 1, font));
  }
  quarx::ClearTextPrinter(printer);
}

TEST(MediaRoundTrip, SamplesAndTunesPlayThroughTheMixer) {
  // Opening audio must succeed before any sample or tune can be tried.
  ASSERT_EQ(vxl::AudioOpen(), 1) << "tests run with SDL_AUDIODRIVER=dummy";
  vxl::SetArchives((kMedia + "ProgramData.sbx").c_str(), "");
  int slot = 10;
  for (const char* name :
       {"sound110.wav", "sound117.wav", "sound113.wav", "sound118.wav", "refused.wav"}) {
    const std::string path = std::string("Media/Samples/") + name;
    vxl::LoadSound(path.c_str(), slot);
    const int handle = vxl::PlaySound(slot, 0, 0.5);
    EXPECT_GE(handle, 0) << name << " did not load";
    // A handle carries its slot in its upper part: for slot 10 it must lie in 2560..2815.
    EXPECT_EQ(handle / 256, slot);
    vxl::StopSound(handle);
    // The five samples take slots 10 to 14.
    ++slot;
  }
  for (const char* track :
       {"Quarx Theme", "Latin Industries", "Sneaky Snitch", "Machinations", "Glee Club Polka"}) {
    // Music is read from disk, beside the archive, not out of it.
    const std::string path = kMedia + "Music/" + track + ".ogg";
    vxl::PlayMusic(path.c_str(), 1);
    EXPECT_EQ(vxl::LastError(), 0) << track;
    // Checked straight after the start, before StopMusic ends the tune.
    EXPECT_EQ(vxl::MusicPlaying(), 1) << track;
    vxl::StopMusic();
  }
}

TEST(MediaRoundTrip, ModelsHaveFaces) {
  vxl::SetArchives((kMedia + "ProgramData.sbx").c_str(), "");
  for (const char* name : {"Title.kvd", "SkySphere.kvd"}) {
    const std::string path = std::string("Media/3DGraphics/") + name;
    // Each model uses slot 1 and is freed before the next is loaded.
    vxl::LoadObject(path.c_str(), 1);
    EXPECT_EQ(vxl::ObjectLoaded(1), 1) << name;
    EXPECT_GT(vxl::FaceCount(1), 0) << name;
    vxl::FreeObject(1);
  }
}

TEST(MediaRoundTrip, EveryArchiveEntryIsUsable) {
  // Nothing in the media archive is there for nothing: every entry is a
  // picture, a font, a sample or a model, and each one loads.
  const std::vector<std::string> names = EntryNames(kMedia + "ProgramData.sbx");
  // A lower bound only, so adding entries never breaks this test.
  EXPECT_GE(names.size(), 40u);
  vxl::SetArchives((kMedia + "ProgramData.sbx").c_str(), "");
  for (const std::string& n : names) {
    // With no dot, find_last_of gives npos and npos + 1 wraps to 0, so ext is the whole name and
    // the entry is reported as unexpected. Extensions are compared case-sensitively.
    const std::string ext = n.substr(n.find_last_of('.') + 1);
    if (ext == "png") {
      vxl::LoadSprite(n.c_str(), 200);
      EXPECT_EQ(vxl::LastError(), 0) << n;
    } else if (ext == "wav") {
      vxl::LoadSound(n.c_str(), 200);
      // Played at volume 0; a negative handle means the sample did not load.
      EXPECT_GE(vxl::PlaySound(200, 0, 0), 0) << n;
      vxl::StopAllSounds();
    } else if (ext == "kvd") {
      vxl::LoadObject(n.c_str(), 2);
      EXPECT_EQ(vxl::ObjectLoaded(2), 1) << n;
    } else {
      ADD_FAILURE() << "unexpected entry " << n;
    }
  }
}

TEST(MediaRoundTrip, FlagsAndLogos) {
  const std::vector<std::string> flags = EntryNames(kMedia + "flags.sbx");
  // Must agree with the 272 country codes checked in media_set_test.cpp.
  EXPECT_EQ(flags.size(), 272u);
  vxl::SetArchives((kMedia + "flags.sbx").c_str(), "");
  int width = -1, height = -1;
  for (const std::string& f : flags) {
    vxl::LoadSprite(f.c_str(), 300);
    ASSERT_EQ(vxl::LastError(), 0) << f;
    int w = 0, h = 0;
    vxl::SpriteSize(300, &w, &h);
    // The first flag fixes the reference size; every flag, including the first, is then compared
    // with it.
    if (width < 0) width = w, height = h;
    EXPECT_EQ(w, width) << f;
    EXPECT_EQ(h, height) << f;
  }
  // Country flags are named "<code>.png" at the top of the flags archive.
  for (const char* code : {"UK", "DE", "FR", "IT", "ES", "US"}) {
    vxl::LoadSprite((std::string(code) + ".png").c_str(), 300);
    EXPECT_EQ(vxl::LastError(), 0) << code;
  }

  // Switching archives makes the flag names unreachable and the logo names reachable.
  vxl::SetArchives((kMedia + "Logos.sbx").c_str(), "");
  for (const char* logo : {"BrelmLogo.png", "Pavonia.png", "Vexel.png"}) {
    vxl::LoadSprite(logo, 301);
    EXPECT_EQ(vxl::LastError(), 0) << logo;
    int w = 0, h = 0;
    vxl::SpriteSize(301, &w, &h);
    EXPECT_GE(w, 320) << logo << ": shown stretched over the whole screen";
  }
  vxl::EmptySlot(300);
  vxl::EmptySlot(301);
}

TEST(MediaRoundTrip, LanguageFileThroughTheIniReader) {
  vxl::OpenIni((kMedia + "Language.INI").c_str());
  // A missing COUNT falls back to "0", which lists no keys, so every template key check below then
  // fails.
  const int count = vxl::ToInt(vxl::GetIni("KEYS", "COUNT", "0"));
  std::vector<std::string> listed;
  for (int i = 0; i < count; ++i) {
    // Keys are listed under KEYS by index from 0 to COUNT - 1.
    listed.push_back(vxl::GetIni("KEYS", vxl::StringValue(i), "").c_str());
  }
  for (const char* key : quarx_test::kGameTemplateKeys) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), key), listed.end()) << key;
  }
  const int languages = vxl::ToInt(vxl::GetIni("SUPPORTED", "COUNT", "0"));
  std::vector<std::string> codes;
  for (int i = 0; i < languages; ++i) {
    codes.push_back(vxl::GetIni("SUPPORTED", vxl::StringValue(i), "").c_str());
  }
  for (const char* code : {"en", "de", "it", "fr", "es"}) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
  }
  EXPECT_FALSE(vxl::GetIni("SUPPORTED", "VERSION", "").empty());
  EXPECT_FALSE(vxl::GetIni("SUPPORTED", "AUTHOR", "").empty());
  for (const std::string& code : codes) {
    for (const std::string& key : listed) {
      // Every listed key needs a non-empty word in the section of every supported language code.
      EXPECT_FALSE(vxl::GetIni(code.c_str(), key.c_str(), "").empty()) << code << "/" << key;
    }
  }
  // Only reads happened, so the reader must report no changes.
  EXPECT_EQ(vxl::IniChanged(), 0);
  vxl::CloseIni();
}

}  // namespace
