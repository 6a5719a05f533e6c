// TSetup: where the game's files live, which platform it runs on, the user's
// display, volume, internet and name settings, and the six media lists every
// screen draws and plays from.
//
// The record is filled once at start-up (PrepareSetup), then by the options
// file (options.h) and the media loader (media.h); it lives for the whole run.
#pragma once

#include "game/data/proportional_font.h"
#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

// One loaded medium, addressed by its position in its list.
struct MediaEntry {
  int bump = 0;      // loaded from a "BUMP:" value
  int animated = 0;  // loaded from an "ANIM:" value
  int id = 0;        // runtime sprite, sound, font or object id; printer font for "PROFONT"
  int width = 0;     // sprite size, animation frame size or fixed-font cell size
  int height = 0;
  int lastChannel = 0;  // samples: handle of the latest start, -1 = never started
  int hotspotX = 0;     // sprite handle point
  int hotspotY = 0;
  vxl::StringValue path;          // music tracks: the file to stream
  double extents[3] = {0, 0, 0};  // models: largest |x|, |y|, |z| of frame 0
  int spare[4] = {0, 0, 0, 0};    // set to 0 by the loader, read by nothing
};

struct ScreenMode {
  int width = 0;
  int height = 0;
};
// Screen modes sort by width, then height.
int CompareFirstMember(const ScreenMode& a, const ScreenMode& b);

// The media loader's error texts, fetched whenever a language is loaded;
// until then the templates themselves, which still name the fault.
struct MediaErrorTexts {
  vxl::StringValue invalidColourValues = "{{invalidnumberofcolourvalues}}";
  vxl::StringValue invalidAnimatedSpriteValues = "{{invalidnumberofanimatedspritevalues}}";
  vxl::StringValue noSoundId = "{{unabletoallocatesoundid}}";
  vxl::StringValue noFontId = "{{unabletoallocatefontid}}";
  vxl::StringValue no3dObjectId = "{{unabletoallocate3dobjectid}}";
  vxl::StringValue no2dObjectId = "{{unabletoallocate2dobjectid}}";
  vxl::StringValue fileNotFound = "{{unabletofindfile}} ";  // a path or archive name follows
};

struct TSetup {
  // ---- paths, platform, command line ----
  vxl::StringValue productWord;  // the product name in lower case
  vxl::StringValue versionText;  // "001.000" -> "1.0"
  vxl::StringValue caption;      // window caption: application title - version
  vxl::StringValue archive;      // the media archive
  vxl::StringValue musicArchive;
  int nameSlots = 0;
  int logosShown = 0;
  vxl::StringValue mediaFolder;  // "Media/"
  vxl::StringValue webAddress;
  vxl::StringValue platformName;  // "Linux (DESKTOP)"
  vxl::StringValue dataFolder;    // APPDATA + "/" + productWord
  vxl::StringValue optionsPath;   // empty when the data folder does not exist
  vxl::StringValue hiscorePath;
  vxl::StringValue tempPath;  // TEMP folder + "TEMP.DAT"
  vxl::StringValue userLevelsFolder;
  vxl::StringValue languagePath;
  vxl::StringValue languageCode;
  vxl::StringValue countryCode;
  int defaultWidth = 0;
  int defaultHeight = 0;
  vxl::ArrayValue<ScreenMode> screenModes;  // offered sizes, sorted
  int defaultFullScreen = 0;
  int defaultSystemPointer = 0;
  int forceSystemPointer = 0;  // "VM" on the command line
  int hotspotModeX = 0;        // handle rules of loaded sprites
  int hotspotModeY = 0;
  vxl::ArrayValue<vxl::StringValue> arguments;  // command-line words, upper case

  // ---- the user's settings (OPTIONS.INI) ----
  int screenWidth = 0;
  int screenHeight = 0;
  int screenCentreX = 0;
  int screenCentreY = 0;
  double screenScale = 0;
  int fullScreen = 0;
  int displayBackground = 1;
  int useSystemPointer = 0;
  double musicVolume = 1.0;
  double effectsVolume = 1.0;
  int webUpload = 0;
  // The connectivity probe's result; also the upload default restoring the
  // defaults uses. 0 until the probe has run.
  int internetReachable = 0;
  vxl::ArrayValue<vxl::StringValue> playerNames;
  // The loaded language's default names (SetDefaultNames); empty until then.
  vxl::ArrayValue<vxl::StringValue> defaultNames;

  // ---- media ----
  vxl::ArrayValue<MediaEntry> fixedFonts;
  vxl::ArrayValue<MediaEntry> proportionalFonts;
  vxl::ArrayValue<MediaEntry> sprites;
  vxl::ArrayValue<MediaEntry> samples;
  vxl::ArrayValue<MediaEntry> musicTracks;
  vxl::ArrayValue<MediaEntry> models;
  TextPrinter printer;  // the proportional fonts' printer
  MediaErrorTexts mediaErrors;
};

// Fills the record: screen modes and default size, version and caption, paths
// (the data, user-levels and TEMP folders are created), platform defaults and
// the command-line switches "DELETEOPTIONS", "DELETEHISCORES" and "VM" (any
// case). The two handle rules are stored as hotspotModeX / hotspotModeY.
// Returns 1.
int PrepareSetup(TSetup& setup, const vxl::StringValue& productName, int hotspotModeX,
                 int hotspotModeY, const vxl::StringValue& archive,
                 const vxl::StringValue& musicArchive, int nameSlots,
                 const vxl::StringValue& webAddress);

// Empties the six media lists (what they hold is freed by ReleaseMediaTables).
void EmptyMediaLists(TSetup& setup);

// Platform defaults for a platform code (PlatformInfo("")).
struct PlatformDefaults {
  const char* displayName;  // "Linux", "Windows", ... "Unknown"
  int fullScreen;
  int systemPointer;
};
PlatformDefaults PlatformDefaultsFor(const vxl::StringValue& platformCode);
// The runtime's "VERSION" text without leading and trailing zeros, a "0" put
// back on a bare side of the point: "001.000" -> "1.0", "010.200" -> "10.2".
vxl::StringValue VersionTextFrom(const vxl::StringValue& version);

// ---- read accessors ----
inline const vxl::StringValue& ProductWord(const TSetup& s) {
  return s.productWord;
}
inline const vxl::StringValue& VersionText(const TSetup& s) {
  return s.versionText;
}
inline const vxl::StringValue& PlatformName(const TSetup& s) {
  return s.platformName;
}
inline const vxl::StringValue& DataFolder(const TSetup& s) {
  return s.dataFolder;
}
inline const vxl::StringValue& OptionsPath(const TSetup& s) {
  return s.optionsPath;
}
inline const vxl::StringValue& HiscorePath(const TSetup& s) {
  return s.hiscorePath;
}
inline const vxl::StringValue& TempPath(const TSetup& s) {
  return s.tempPath;
}
inline const vxl::StringValue& UserLevelsFolder(const TSetup& s) {
  return s.userLevelsFolder;
}
inline const vxl::StringValue& MediaFolder(const TSetup& s) {
  return s.mediaFolder;
}
inline const vxl::StringValue& WebAddress(const TSetup& s) {
  return s.webAddress;
}
inline const vxl::StringValue& LanguagePath(const TSetup& s) {
  return s.languagePath;
}
inline const vxl::StringValue& LanguageCode(const TSetup& s) {
  return s.languageCode;
}
inline const vxl::StringValue& CountryCode(const TSetup& s) {
  return s.countryCode;
}

}  // namespace quarx
