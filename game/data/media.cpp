// The media manifest and the loader that walks it.
//
// Each manifest entry is loaded through the runtime and filed in one of the
// six lists of TSetup. The walk stops at the first error and says what went
// wrong; what loaded before stays loaded. The busy indicator keeps the screen
// alive in between when the walk takes a noticeable moment.
#include "game/data/media.h"

#include <cmath>

#include "game/data/localisation.h"
#include "game/data/media_access.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"
#include "runtime/core/files.h"
#include "runtime/core/text.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/model.h"
#include "runtime/gfx/sprite.h"

namespace quarx {
namespace {

#define QUARX_PLAYER_SPRITES(n)                          \
  "2D", "Players/Player_" #n "/P" #n "_1Ball.png", "2D", \
      "Players/Player_" #n "/P" #n "_2Ball.png", "2D", "Players/Player_" #n "/P" #n "_3Ball.png"

constexpr vxl::DataItem kManifestItems[] = {
    "2D",
    "ANIM:42,42,Tile.png",
    QUARX_PLAYER_SPRITES(1),
    QUARX_PLAYER_SPRITES(2),
    QUARX_PLAYER_SPRITES(3),
    QUARX_PLAYER_SPRITES(4),
    "2D",
    "Players/Player_1/P1_Pointer.png",
    "2D",
    "Players/Player_2/P2_Pointer.png",
    "2D",
    "Players/Player_3/P3_Pointer.png",
    "2D",
    "Players/Player_4/P4_Pointer.png",
    "2D",
    "Players/Player_1/P1_Protector.png",
    "2D",
    "Players/Player_2/P2_Protector.png",
    "2D",
    "Players/Player_3/P3_Protector.png",
    "2D",
    "Players/Player_4/P4_Protector.png",
    "2D",
    "Players/Player_1/P1_WeaponSelection.png",
    "2D",
    "Players/Player_2/P2_WeaponSelection.png",
    "2D",
    "Players/Player_3/P3_WeaponSelection.png",
    "2D",
    "Players/Player_4/P4_WeaponSelection.png",
    "2D",
    "Disintegrator.png",
    "2D",
    "Exploder.png",
    "2D",
    "Protector.png",
    "2D",
    "ANIM:213,150,Podium.png",
    "2D",
    "Title.png",
    "2D",
    "ANIM:63,63,GameOptions.png",
    "2D",
    "3DTitleTexture.png",
    "2D",
    "GeneralPointer.png",
    "FIXEDFONT",
    "TitleFont.png",
    "PROFONT",
    "Small_Ingame.png",
    "PROFONT",
    "Medium_Ingame.png",
    "PROFONT",
    "Large_Ingame.png",
    "PROFONT",
    "HiscoreFont.png",
    "MUSIC",
    "Quarx Theme",
    "MUSIC",
    "Latin Industries",
    "MUSIC",
    "Sneaky Snitch",
    "MUSIC",
    "Machinations",
    "MUSIC",
    "Glee Club Polka",
    "SAMPLE",
    "sound110.wav",
    "SAMPLE",
    "sound117.wav",
    "SAMPLE",
    "sound113.wav",
    "SAMPLE",
    "sound118.wav",
    "SAMPLE",
    "refused.wav",
    "3D",
    "Title.kvd",
    "3D",
    "SkySphere.kvd",
    "",
};
#undef QUARX_PLAYER_SPRITES

// ---- the manifest order against the named positions ------------------------------------

constexpr bool SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

constexpr bool StartsWithText(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++prefix, ++text) {
    if (*text != *prefix) return false;
  }
  return true;
}

// The value of the n-th (0-based) entry of `kind` that fills a list slot
// ("2D" colour changes load nothing), or nullptr when there is none.
constexpr const char* ManifestValue(const char* kind, int n) {
  constexpr int kItems = sizeof(kManifestItems) / sizeof(kManifestItems[0]);
  for (int i = 0; i + 1 < kItems; i += 2) {
    const vxl::DataItem& k = kManifestItems[i];
    const vxl::DataItem& v = kManifestItems[i + 1];
    if (!k.IsText() || !v.IsText() || !SameText(k.text, kind)) continue;
    if (SameText(kind, "2D") && StartsWithText(v.text, "RGB:")) continue;
    if (n-- == 0) return v.text;
  }
  return nullptr;
}

constexpr bool ManifestHas(const char* kind, int n, const char* value) {
  const char* found = ManifestValue(kind, n);
  return found != nullptr && SameText(found, value);
}

constexpr const char* kSeatFolders[] = {"Players/Player_1/P1_", "Players/Player_2/P2_",
                                        "Players/Player_3/P3_", "Players/Player_4/P4_"};
constexpr int kSeatFolderLength = 20;

// The picture `tail` of each seat, seat by seat from `first` on, `stride` apart.
constexpr bool SeatSpritesInOrder(int first, int stride, const char* tail) {
  for (int seat = 0; seat < 4; ++seat) {
    const char* found = ManifestValue("2D", first + stride * seat);
    if (found == nullptr || !StartsWithText(found, kSeatFolders[seat]) ||
        !SameText(found + kSeatFolderLength, tail)) {
      return false;
    }
  }
  return true;
}

static_assert(ManifestHas("2D", kSpriteTile, "ANIM:42,42,Tile.png"));
static_assert(SeatSpritesInOrder(kSpriteFirstBall, 3, "1Ball.png"));
static_assert(SeatSpritesInOrder(kSpriteFirstBall + 1, 3, "2Ball.png"));
static_assert(SeatSpritesInOrder(kSpriteFirstBall + 2, 3, "3Ball.png"));
static_assert(SeatSpritesInOrder(kSpriteFirstPointer, 1, "Pointer.png"));
static_assert(SeatSpritesInOrder(kSpriteFirstProtector, 1, "Protector.png"));
static_assert(SeatSpritesInOrder(kSpriteFirstWeaponSelection, 1, "WeaponSelection.png"));
static_assert(ManifestHas("2D", kSpriteDisintegrator, "Disintegrator.png"));
static_assert(ManifestHas("2D", kSpriteExploder, "Exploder.png"));
static_assert(ManifestHas("2D", kSpriteProtector, "Protector.png"));
static_assert(ManifestHas("2D", kSpritePodium, "ANIM:213,150,Podium.png"));
static_assert(ManifestHas("2D", kSpriteTitle, "Title.png"));
static_assert(ManifestHas("2D", kSpriteGameOptions, "ANIM:63,63,GameOptions.png"));
static_assert(ManifestHas("2D", kSprite3DTitleTexture, "3DTitleTexture.png"));
static_assert(ManifestHas("2D", kSpriteGeneralPointer, "GeneralPointer.png"));
static_assert(ManifestValue("2D", kSpriteCount) == nullptr);

static_assert(ManifestHas("MUSIC", kMusicTitle, "Quarx Theme"));
static_assert(ManifestHas("MUSIC", kMusicPlayerSetup, "Latin Industries"));
static_assert(ManifestHas("MUSIC", kMusicLeague, "Sneaky Snitch"));
static_assert(ManifestHas("MUSIC", kMusicSeries, "Machinations"));
static_assert(ManifestHas("MUSIC", kMusicPodium, "Glee Club Polka"));
static_assert(ManifestValue("MUSIC", kMusicCount) == nullptr);

static_assert(ManifestHas("SAMPLE", kEffectFirstBall, "sound110.wav"));
static_assert(ManifestHas("SAMPLE", kEffectSecondBall, "sound117.wav"));
static_assert(ManifestHas("SAMPLE", kEffectThirdBall, "sound113.wav"));
static_assert(ManifestHas("SAMPLE", kEffectBurst, "sound118.wav"));
static_assert(ManifestHas("SAMPLE", kEffectRefused, "refused.wav"));
static_assert(ManifestValue("SAMPLE", kEffectCount) == nullptr);

// The busy indicator shows once the walk has taken this long. A quick load
// is over before a player could miss the screen's life; and drawing the
// indicator (a grab of the screen, then a darkened full-screen frame every
// sixtieth of a second) took the software renderer longer than the load
// itself, up to ten times longer on a busy machine.
constexpr double kBusyAfterMs = 250;

// The pictures the title screen shows are loaded with the walk; every other
// one waits, encoded, until a screen first draws it (with the runtime's
// loading at the first use switched on): a start that only looks at the title
// or the options never pays for the board's, the podium's or the hiscore
// font's textures. The proportional fonts are all measured at once (their
// glyph widths lay the screens out); only the title's label font keeps its
// texture from there.
constexpr bool ShownByTitle(int spritePosition) {
  return spritePosition == kSpriteTitle || spritePosition == kSpriteGameOptions ||
         spritePosition == kSpriteGeneralPointer;
}

// Proportional fonts of the game: 2 pixels between glyphs, the image's own
// size, 16 x 16 cells, black made transparent.
constexpr int kProportionalSpacing = 2;

const char* FolderOf(const vxl::StringValue& kind) {
  if (kind == "2D") return "2DGraphics";
  if (kind == "3D") return "3DGraphics";
  if (kind == "SAMPLE") return "Samples";
  if (kind == "MUSIC") return "Music";
  if (kind == "FIXEDFONT" || kind == "PROFONT") return "Fonts";
  return nullptr;
}

bool StartsWith(const vxl::StringValue& text, const char* prefix) {
  return vxl::FindText(text, prefix) == 0;
}

// The largest |x|, |y| and |z| over the corners of frame 0. (Each axis is
// measured on its own, so the three values bound the model like a box.)
void ModelExtents(int object, double extents[3]) {
  const int faces = vxl::FaceCount(object);
  if (faces == 0) {
    extents[0] = extents[1] = extents[2] = 0;
    return;
  }
  extents[0] = extents[1] = extents[2] = -1.0;
  vxl::ArrayValue<double> face;
  for (int f = 0; f < faces; ++f) {
    vxl::GetFace(object, 0, f, face);
    for (int corner = 0; corner < 3; ++corner) {
      for (int k = 0; k < 3; ++k) {
        extents[k] = std::fmax(extents[k], std::fabs(face(corner, k)));
      }
    }
  }
}

// One "2D" value after its prefix was looked at.
struct SpriteRequest {
  vxl::StringValue file;
  int bump = 0;
  int animated = 0;
  int frameWidth = 0;
  int frameHeight = 0;
};

}  // namespace

const vxl::DataList kMediaManifest(kManifestItems);

vxl::StringValue MediaPath(const TSetup& setup, const vxl::StringValue& value,
                           const vxl::StringValue& folder) {
  if (vxl::Mid(value, 0, 1) == "!") {
    return setup.mediaFolder + setup.languageCode + "/" + setup.mediaFolder + folder + "/" +
           vxl::Mid(value, 1, -1);
  }
  return setup.mediaFolder + folder + "/" + value;
}

vxl::StringValue WalkManifest(TSetup& setup, int fromArchive, const vxl::DataList& manifest) {
  const MediaErrorTexts& texts = setup.mediaErrors;
  if (setup.fixedFonts.Count() == 0) {
    vxl::LoadFont(setup.mediaFolder + "smalfont.png", 0);
    MediaEntry font;
    font.id = 0;
    vxl::GlyphSize(&font.width, &font.height);
    setup.fixedFonts.Push(font);
  }

  vxl::Restore(manifest);
  vxl::StringValue error;
  const double began = vxl::PreciseMs();
  // The indicator's snapshot slot is taken after the first item whether the
  // indicator shows or not (a 1 x 1 picture holds it meanwhile): the media's
  // slots then lie the same way however long the load takes, and a
  // re-initialisation puts them where the first did.
  int busySlot = -1;
  bool busySlotTaken = false;
  // A manifest that lacks its empty end marker simply ends with its items.
  while (error.empty() && vxl::DataRemaining() > 0) {
    const vxl::StringValue kind = vxl::ReadString();
    if (kind.empty()) break;
    vxl::StringValue value = vxl::DataRemaining() > 0 ? vxl::ReadString() : vxl::StringValue();

    const char* folder = FolderOf(kind);
    SpriteRequest sprite;
    if (!folder) {
      error = "Unknown data code : " + kind;
    } else if (kind == "2D") {
      if (StartsWith(value, "RGB:")) {
        vxl::ArrayValue<vxl::StringValue> parts;
        if (vxl::SplitText(vxl::Mid(value, 4, -1), parts, ",", false) == 3) {
          vxl::SetTransparencyColour((vxl::ToInt(parts[0]) & 255) +
                                     256 * (vxl::ToInt(parts[1]) & 255) +
                                     65536 * (vxl::ToInt(parts[2]) & 255));
          continue;  // loads nothing, and the busy indicator does not move
        }
        error = texts.invalidColourValues;
      } else if (StartsWith(value, "BUMP:")) {
        value = vxl::Mid(value, 5, -1);
        sprite.bump = 1;
      } else if (StartsWith(value, "ANIM:")) {
        vxl::ArrayValue<vxl::StringValue> parts;
        if (vxl::SplitText(vxl::Mid(value, 5, -1), parts, ",", false) == 3) {
          sprite.frameWidth = vxl::ToInt(parts[0]);
          sprite.frameHeight = vxl::ToInt(parts[1]);
          value = parts[2];
          sprite.animated = 1;
        } else {
          error = texts.invalidAnimatedSpriteValues;
        }
      }
    } else if (kind == "MUSIC") {
      const int dot = vxl::FindTextReverse(value, ".");
      if (dot >= 0) value = vxl::Mid(value, 0, dot);
      value += ".ogg";
    }

    vxl::StringValue path;
    if (error.empty()) {
      path = MediaPath(setup, value, folder);
      if (!fromArchive && !vxl::FileExists(path)) error = texts.fileNotFound + path;
    }

    if (error.empty()) {
      MediaEntry entry;
      if (kind == "SAMPLE") {
        entry.id = vxl::FreeSoundSlot();
        if (entry.id < 0) {
          error = texts.noSoundId;
        } else {
          vxl::LoadSound(path, entry.id);
          entry.lastChannel = -1;  // never started
          setup.samples.Push(entry);
        }
      } else if (kind == "MUSIC") {
        entry.path = path;
        setup.musicTracks.Push(entry);
      } else if (kind == "FIXEDFONT") {
        entry.id = vxl::FreeFontSlot();
        if (entry.id < 0) {
          error = texts.noFontId;
        } else {
          vxl::LoadFont(path, entry.id);
          vxl::GlyphSize(&entry.width, &entry.height);
          setup.fixedFonts.Push(entry);
        }
      } else if (kind == "PROFONT") {
        entry.id =
            LoadProportionalFont(setup.printer, path, kProportionalSpacing, -1, -1, 0, 0, 0x000000);
        if (entry.id < 0) {
          error = texts.fileNotFound + path;
        } else {
          if (setup.proportionalFonts.Count() != TitleLabelFont(setup)) {
            // Measured; the texture is made again when the font is first printed.
            vxl::LoadSpriteLater(path, setup.printer.fonts[entry.id].spriteSlot);
          }
          setup.proportionalFonts.Push(entry);
        }
      } else if (kind == "3D") {
        entry.id = vxl::FreeObjectSlot();
        if (entry.id < 0) {
          error = texts.no3dObjectId;
        } else {
          vxl::LoadObject(path, entry.id);
          ModelExtents(entry.id, entry.extents);
          setup.models.Push(entry);
        }
      } else {  // "2D"
        entry.id = vxl::FreeSpriteSlot();
        if (entry.id < 0) {
          error = texts.no2dObjectId;
        } else {
          int w = 0, h = 0;
          const bool later = !ShownByTitle(setup.sprites.Count());
          if (sprite.bump) {
            vxl::LoadBumpTexture(path, entry.id);
            vxl::SpriteSize(entry.id, &w, &h);
          } else if (sprite.animated) {
            if (later) {
              vxl::LoadAnimationLater(path, entry.id, sprite.frameWidth, sprite.frameHeight);
            } else {
              vxl::LoadAnimation(path, entry.id, sprite.frameWidth, sprite.frameHeight);
            }
            vxl::SpriteSize(entry.id, &w, &h);
            if (w != 0 && h != 0) {
              w = sprite.frameWidth;
              h = sprite.frameHeight;
            } else {
              error = texts.fileNotFound + path;
            }
          } else {
            if (later) {
              vxl::LoadSpriteLater(path, entry.id);
            } else {
              vxl::LoadSprite(path, entry.id);
            }
            vxl::SpriteSize(entry.id, &w, &h);
            if (w == 0 || h == 0) error = texts.fileNotFound + path;
          }
          if (error.empty()) {
            entry.bump = sprite.bump;
            entry.animated = sprite.animated;
            entry.width = w;
            entry.height = h;
            entry.hotspotX = HandlePoint(setup.hotspotModeX, w);
            entry.hotspotY = HandlePoint(setup.hotspotModeY, h);
            setup.sprites.Push(entry);
          }
        }
      }
    }
    if (!busySlotTaken) {
      busySlotTaken = true;
      busySlot = vxl::FreeSpriteSlot();
      vxl::ArrayValue<int> onePixel;
      onePixel.Dimension(1);
      onePixel[0] = 0;
      if (busySlot >= 0 && !vxl::MemoryToSprite(onePixel, busySlot, 1, 1)) busySlot = -1;
    }
    // Behind the start-up's last logo the indicator waits for the logo's
    // second to end: its first frame would hold the load until then.
    const double now = vxl::PreciseMs();
    if (now - began >= kBusyAfterMs && now >= vxl::StepBeforeShowOverAt()) {
      pebbl_busy(1, busySlot);
    }
  }
  pebbl_busy(0, -1);
  if (busySlot >= 0) vxl::EmptySlot(busySlot);
  vxl::SetTransparencyColour(0);
  return error;
}

int LoadMedia(TSetup& setup, int* width, int* height, vxl::StringValue* error,
              const vxl::DataList& manifest) {
  vxl::SetArchives("", "");
  vxl::StringValue result;
  int fromArchive = 0;
  if (!setup.archive.empty() || !setup.musicArchive.empty()) {
    if (!setup.archive.empty() && !vxl::FileExists(setup.archive)) {
      result = setup.mediaErrors.fileNotFound + " " + setup.archive;
    } else if (!setup.musicArchive.empty() && !vxl::FileExists(setup.musicArchive)) {
      result = setup.mediaErrors.fileNotFound + " " + setup.musicArchive;
    } else {
      vxl::SetArchives(setup.archive, setup.musicArchive);
      fromArchive = 1;
    }
  }
  if (result.empty()) {
    result = WalkManifest(setup, fromArchive, manifest);
    vxl::SetArchives("", "");
  }
  if (error) *error = result;
  if (!result.empty()) return 0;
  if (width) *width = setup.screenWidth;
  if (height) *height = setup.screenHeight;
  return 1;
}

void ReleaseMediaTables(TSetup& setup) {
  vxl::StopMusic();
  for (int i = 0; i < setup.sprites.Count(); ++i) vxl::EmptySlot(setup.sprites[i].id);
  for (int i = 0; i < setup.fixedFonts.Count(); ++i) vxl::FreeFont(setup.fixedFonts[i].id);
  vxl::StopAllSounds();
  for (int i = 0; i < setup.samples.Count(); ++i) vxl::LoadSound("", setup.samples[i].id);
  ClearTextPrinter(setup.printer);
  for (int i = 0; i < setup.models.Count(); ++i) vxl::FreeObject(setup.models[i].id);
  EmptyMediaLists(setup);
}

void FetchMediaErrorTexts(TSetup& setup, TLocalisation& localisation) {
  MediaErrorTexts& t = setup.mediaErrors;
  t.invalidColourValues = Localise(localisation, "{{invalidnumberofcolourvalues}}");
  t.invalidAnimatedSpriteValues = Localise(localisation, "{{invalidnumberofanimatedspritevalues}}");
  t.noSoundId = Localise(localisation, "{{unabletoallocatesoundid}}");
  t.noFontId = Localise(localisation, "{{unabletoallocatefontid}}");
  t.no3dObjectId = Localise(localisation, "{{unabletoallocate3dobjectid}}");
  t.no2dObjectId = Localise(localisation, "{{unabletoallocate2dobjectid}}");
  t.fileNotFound = Localise(localisation, "{{unabletofindfile}} ");
}

}  // namespace quarx
