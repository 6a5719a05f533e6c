// PrepareSetup: paths, platform, version and the maintenance switches of the
// command line, worked out once before anything else starts.
#include "game/data/setup.h"

#include "quarx/version.h"

#include "game/data/options.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/core/platform.h"
#include "runtime/core/text.h"

namespace quarx {
namespace {

struct PlatformRow {
  const char* code;
  PlatformDefaults defaults;
};

// Looked up by exact platform code; each row holds the display name, the full-screen default and
// the system-pointer default.
constexpr PlatformRow kPlatforms[] = {
    {"WIN32", {"Windows", 0, 0}},   {"LINUX", {"Linux", 0, 0}},
    {"WINCE", {"Pocket PC", 1, 1}}, {"GP2X", {"GP2X", 1, 1}},
    {"MACOSX", {"Mac OSX", 0, 0}},  {"IPHONE", {"iPhone/iPad/iPod Touch", 1, 0}},
    {"ANDROID", {"Android", 1, 0}}, {"WEBOS", {"Palm Pre/Pre 2", 1, 1}},
};
// Used for any code not in the table.
constexpr PlatformDefaults kUnknownPlatform = {"Unknown", 1, 1};

void EnsureFolder(const vxl::StringValue& path) {
  if (!vxl::IsDirectory(path)) vxl::CreateDirectory(path);
}

}  // namespace

void EmptyMediaLists(TSetup& setup) {
  setup.fixedFonts.Redimension(0);
  setup.proportionalFonts.Redimension(0);
  setup.sprites.Redimension(0);
  setup.samples.Redimension(0);
  setup.musicTracks.Redimension(0);
  setup.models.Redimension(0);
}

PlatformDefaults PlatformDefaultsFor(const vxl::StringValue& platformCode) {
  for (const PlatformRow& row : kPlatforms) {
    // The first row whose code equals platformCode wins.
    if (platformCode == row.code) return row.defaults;
  }
  return kUnknownPlatform;
}

vxl::StringValue VersionTextFrom(const vxl::StringValue& version) {
  // Zeros are trimmed from both ends, then a lone point gets a "0" on its bare side: "000.000"
  // becomes "." after trimming, then "0." and finally "0.0".
  vxl::StringValue text = vxl::TrimRight(vxl::TrimLeft(version, "0"), "0");
  if (vxl::Mid(text, 0, 1) == ".") text = "0" + text;
  if (vxl::Mid(text, text.length() - 1, 1) == ".") text += "0";
  return text;
}

int PrepareSetup(TSetup& setup, const vxl::StringValue& productName, int hotspotModeX,
                 int hotspotModeY, const vxl::StringValue& archive,
                 const vxl::StringValue& musicArchive, int nameSlots,
                 const vxl::StringValue& webAddress) {
  // The lists and arguments are emptied first, so a second call starts clean instead of adding to
  // what an earlier call left.
  EmptyMediaLists(setup);
  setup.playerNames.Redimension(0);
  setup.arguments.Redimension(0);
  BuildScreenModes(setup);

  // The build's own version number, the one every program and package shows.
  setup.versionText = vxl::StringValue(QUARX_VERSION);
  vxl::SetCaptionText(setup.versionText);
  setup.caption = vxl::Settings().appName + " - " + setup.versionText;

  setup.productWord = vxl::Lower(productName);
  setup.archive = archive;
  setup.musicArchive = musicArchive;
  setup.nameSlots = nameSlots;
  setup.hotspotModeX = hotspotModeX;
  setup.hotspotModeY = hotspotModeY;
  setup.mediaFolder = "Media/";
  setup.optionsPath = "";
  setup.hiscorePath = "";
  setup.languagePath = "";
  setup.languageCode = "";
  setup.countryCode = "";

  setup.dataFolder = vxl::PlatformInfo("APPDATA") + "/" + setup.productWord;
  EnsureFolder(setup.dataFolder);
  // The options and hiscore paths are set only if the data folder exists after the attempt to
  // create it. Otherwise they stay empty, and the delete switches below do nothing.
  if (vxl::IsDirectory(setup.dataFolder)) {
    setup.optionsPath = setup.dataFolder + "/OPTIONS.INI";
    setup.hiscorePath = setup.dataFolder + "/HISCORE.INI";
  }
  setup.userLevelsFolder = setup.dataFolder + "/UserLevels";
  EnsureFolder(setup.userLevelsFolder);

  vxl::StringValue temp = vxl::PlatformInfo("TEMP");
  EnsureFolder(temp);
  const vxl::StringValue last = vxl::Mid(temp, temp.length() - 1, 1);
  // A separator is added only when the TEMP path does not already end in "/" or "\\". For example,
  // "/tmp" becomes "/tmp/TEMP.DAT".
  if (last != "/" && last != "\\") temp += "/";
  setup.tempPath = temp + "TEMP.DAT";

  setup.logosShown = 0;

  // PlatformInfo("") gives the platform code; the device name is appended in brackets, as in
  // "Linux (DESKTOP)".
  const PlatformDefaults platform = PlatformDefaultsFor(vxl::PlatformInfo(""));
  setup.platformName =
      vxl::StringValue(platform.displayName) + " (" + vxl::PlatformInfo("DEVICE") + ")";
  setup.defaultFullScreen = platform.fullScreen;
  setup.defaultSystemPointer = platform.systemPointer;

  // Uploading is only offered once the start-up logos have found the service
  // reachable; until then restoring the defaults turns it off.
  setup.webAddress = webAddress;
  setup.internetReachable = 0;

  setup.forceSystemPointer = 0;

  // The command line is upper-cased before it is split on spaces, so the switches match in any
  // case.
  vxl::SplitText(vxl::Upper(vxl::CommandLine()), setup.arguments, " ", true);
  for (int i = 0; i < setup.arguments.Count(); ++i) {
    const vxl::StringValue& word = setup.arguments[i];
    if (word == "DELETEOPTIONS") {
      // With an empty path (no data folder) there is nothing to delete.
      if (!setup.optionsPath.empty()) vxl::DeleteFile(setup.optionsPath);
    } else if (word == "DELETEHISCORES") {
      if (!setup.hiscorePath.empty()) vxl::DeleteFile(setup.hiscorePath);
    } else if (word == "VM") {
      setup.forceSystemPointer = 1;
      // "VM" forces the system pointer and also makes it the default that restoring the defaults
      // uses.
      setup.defaultSystemPointer = 1;
    }
  }
  return 1;
}

}  // namespace quarx
