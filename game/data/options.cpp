// The options file groups and the offered screen sizes.
//
// Each routine opens the options file itself and closes it before returning:
// the INI document is process-wide, and a group that left it open would have
// the next group's reads answered from the wrong file.
#include "game/data/options.h"

#include "runtime/core/frame.h"
#include "runtime/core/ini.h"
#include "runtime/core/text.h"

namespace quarx {
namespace {

const char kDisplay[] = "DISPLAY";
const char kVolume[] = "VOLUME";
const char kInternet[] = "INTERNET";
const char kNames[] = "NAMES";
const char kExtra[] = "EXTRA";
const char kLanguage[] = "LANGUAGECOUNTRY";
const char kServer[] = "server";

int ReadInt(const char* section, const char* key, const vxl::StringValue& fallback) {
  return vxl::ToInt(vxl::GetIni(section, key, fallback));
}

// A flag that is neither 0 nor 1 takes its default. Looking at it as
// unsigned catches the negative values in the same test.
int CheckedFlag(int value, int fallback) {
  return static_cast<unsigned>(value) > 1u ? fallback : value;
}

int ClampInt(int value, int lo, int hi) {
  const int low = value > lo ? value : lo;
  return hi < low ? hi : low;
}

// Slot n (1-based) is one character: "NAME1", "Plyr1".
vxl::StringValue NameKey(int n) {
  return "NAME" + vxl::Chr(48 + n);
}
vxl::StringValue DefaultName(int n) {
  return "Plyr" + vxl::Chr(48 + n);
}

void FillDefaultNames(TSetup& setup) {
  setup.playerNames.Redimension(0);
  for (int n = 1; n <= setup.nameSlots; ++n) setup.playerNames.Push(DefaultName(n));
}

void ReadSetupGroup(TSetup& setup) {
  vxl::OpenIni(setup.optionsPath);

  const int width = ReadInt(kDisplay, "SCREENWIDTH", vxl::StringValue(setup.defaultWidth));
  const int height = ReadInt(kDisplay, "SCREENHEIGHT", vxl::StringValue(setup.defaultHeight));
  SetScreenMetrics(setup, width, height);

  setup.fullScreen =
      CheckedFlag(ReadInt(kDisplay, "SCREENFULL", vxl::StringValue(setup.defaultFullScreen)),
                  setup.defaultFullScreen);

  // strtod reads "nan" as a NaN; Clamp turns that into the lower bound, like
  // any other text that is not a number.
  setup.musicVolume = vxl::Clamp(vxl::ToFloat(vxl::GetIni(kVolume, "MUSICVOLUME", "1.0")), 0, 1);
  setup.effectsVolume = vxl::Clamp(vxl::ToFloat(vxl::GetIni(kVolume, "MUSICSFX", "1.0")), 0, 1);

  setup.webUpload =
      CheckedFlag(ReadInt(kInternet, "WEBUPLOAD", vxl::StringValue(setup.internetReachable)),
                  setup.internetReachable);

  setup.playerNames.Redimension(0);
  for (int n = 1; n <= setup.nameSlots; ++n) {
    setup.playerNames.Push(vxl::GetIni(kNames, NameKey(n), DefaultName(n)));
  }

  setup.displayBackground = CheckedFlag(ReadInt(kDisplay, "DISPLAYBACKGROUND", "1"), 1);

  if (setup.forceSystemPointer == 1) {
    setup.useSystemPointer = 1;
  } else {
    setup.useSystemPointer = CheckedFlag(
        ReadInt(kDisplay, "USESYSTEMPOINTER", vxl::StringValue(setup.defaultSystemPointer)),
        setup.defaultSystemPointer);
  }

  vxl::CloseIni();
}

void WriteSetupGroup(const TSetup& setup) {
  // No data folder: nothing to write to. Opening "" and putting would only
  // fill a nameless document that is thrown away, so leave things as they are.
  if (setup.optionsPath.empty()) return;
  vxl::OpenIni(setup.optionsPath);

  vxl::PutIni(kDisplay, "SCREENWIDTH", vxl::StringValue(setup.screenWidth));
  vxl::PutIni(kDisplay, "SCREENHEIGHT", vxl::StringValue(setup.screenHeight));
  vxl::PutIni(kDisplay, "SCREENFULL", vxl::StringValue(setup.fullScreen));
  vxl::PutIni(kDisplay, "DISPLAYBACKGROUND", vxl::StringValue(setup.displayBackground));
  // "VM" forces the system pointer for this run only; the user's own choice
  // stays in the file for the runs without it.
  if (setup.forceSystemPointer != 1) {
    vxl::PutIni(kDisplay, "USESYSTEMPOINTER", vxl::StringValue(setup.useSystemPointer));
  }

  vxl::PutIni(kVolume, "MUSICVOLUME", vxl::FloatText(setup.musicVolume));
  vxl::PutIni(kVolume, "MUSICSFX", vxl::FloatText(setup.effectsVolume));

  vxl::PutIni(kInternet, "WEBUPLOAD", vxl::StringValue(setup.webUpload));

  // Only the names the record holds: a record whose names were never read
  // must not take the bounds-error end here.
  const int names =
      setup.playerNames.Size() < setup.nameSlots ? setup.playerNames.Size() : setup.nameSlots;
  for (int n = 1; n <= names; ++n) vxl::PutIni(kNames, NameKey(n), setup.playerNames[n - 1]);

  vxl::CloseIni();
}

}  // namespace

int CompareFirstMember(const ScreenMode& a, const ScreenMode& b) {
  if (a.width != b.width) return a.width < b.width ? -1 : 1;
  if (a.height != b.height) return a.height < b.height ? -1 : 1;
  return 0;
}

// ---- screen modes ----------------------------------------------------------------------

void BuildScreenModes(TSetup& setup, const vxl::DataList& list) {
  setup.screenModes.Redimension(0);
  vxl::Restore(list);
  // Reading past the end of a data list is fatal, so a list that is cut
  // short (no index, no terminator) simply ends where its items do.
  const int index = vxl::DataRemaining() > 0 ? vxl::ReadInt() : -1;
  if (index >= 0) {
    while (vxl::DataRemaining() >= 2) {
      ScreenMode mode;
      mode.width = vxl::ReadInt();
      mode.height = vxl::ReadInt();
      if (mode.width <= 0 || mode.height <= 0) break;
      setup.screenModes.Push(mode);
    }
  }

  const int count = setup.screenModes.Size();
  if (count == 0) {
    vxl::DesktopSize(&setup.defaultWidth, &setup.defaultHeight);
    return;
  }
  const int chosen = (index < 0 || index >= count) ? 0 : index;
  setup.defaultWidth = setup.screenModes[chosen].width;
  setup.defaultHeight = setup.screenModes[chosen].height;
  setup.screenModes.Sort();
}

int IsOfferedSize(const TSetup& setup, int width, int height) {
  if (width < 1 && height < 1) return 1;
  for (int i = 0; i < setup.screenModes.Size(); ++i) {
    const ScreenMode& mode = setup.screenModes[i];
    if (mode.width == width && mode.height == height) return 1;
  }
  return 0;
}

void SetScreenMetrics(TSetup& setup, int width, int height) {
  setup.screenWidth = width;
  setup.screenHeight = height;
  setup.screenCentreX = width / 2;
  setup.screenCentreY = height / 2;
  double scale = 1.6;
  if (width / 640.0 < scale) scale = width / 640.0;
  if (height / 480.0 < scale) scale = height / 480.0;
  setup.screenScale = scale;
}

// ---- TSetup's settings ---------------------------------------------------------------

void TransferOptions(TSetup& setup, int direction) {
  if (direction == 1) {
    ReadSetupGroup(setup);
  } else {
    WriteSetupGroup(setup);
  }
}

// ---- TUserOptions' settings ----------------------------------------------------------

void ReadGameRules(TUserOptions& options, const vxl::StringValue& path) {
  vxl::OpenIni(path);
  options.allowWeaponry = CheckedFlag(ReadInt(kExtra, "ALLOWWEAPONARY", "1"), 1);
  const int games = ReadInt(kExtra, "NUMLEAGUEGAMES", vxl::StringValue(options.minLeagueGames));
  options.leagueGames = ClampInt(games, options.minLeagueGames, options.maxLeagueGames);
  options.movementSystem = ClampInt(ReadInt(kExtra, "MOVEMENTSYSTEM", "0"), 0, 2);
  vxl::CloseIni();
}

void WriteGameRules(const TUserOptions& options, const vxl::StringValue& path) {
  if (path.empty()) return;  // see WriteSetupGroup
  vxl::OpenIni(path);
  vxl::PutIni(kExtra, "ALLOWWEAPONARY", vxl::StringValue(options.allowWeaponry));
  vxl::PutIni(kExtra, "NUMLEAGUEGAMES", vxl::StringValue(options.leagueGames));
  vxl::PutIni(kExtra, "MOVEMENTSYSTEM", vxl::StringValue(options.movementSystem));
  vxl::CloseIni();
}

// ---- restoring the defaults ----------------------------------------------------------

int RestoreDefaultOptions(TSetup& setup) {
  const int changed =
      (setup.defaultWidth != setup.screenWidth || setup.defaultHeight != setup.screenHeight ||
       setup.defaultFullScreen != setup.fullScreen)
          ? 1
          : 0;
  SetScreenMetrics(setup, setup.defaultWidth, setup.defaultHeight);
  setup.fullScreen = setup.defaultFullScreen;
  setup.musicVolume = 1.0;
  setup.effectsVolume = 1.0;
  setup.displayBackground = 1;
  setup.webUpload = setup.internetReachable;
  setup.useSystemPointer = setup.defaultSystemPointer;
  FillDefaultNames(setup);
  return changed;
}

// ---- the language choice -------------------------------------------------------------

void ReadLanguageChoice(const TSetup& setup, vxl::StringValue* code, int* dontShow) {
  vxl::OpenIni(setup.optionsPath);
  if (code) *code = vxl::GetIni(kLanguage, "CONTLANG", "");
  if (dontShow) *dontShow = ReadInt(kLanguage, "DONTSHOW", "0") == 1 ? 1 : 0;
  vxl::CloseIni();
}

void WriteLanguageChoice(const TSetup& setup, const vxl::StringValue& code, int dontShow) {
  if (setup.optionsPath.empty()) return;  // see WriteSetupGroup
  vxl::OpenIni(setup.optionsPath);
  // An empty code removes the key, which reads back as the empty default.
  vxl::PutIni(kLanguage, "CONTLANG", code);
  vxl::PutIni(kLanguage, "DONTSHOW", vxl::StringValue(dontShow));
  vxl::CloseIni();
}

// ---- the HTTP proxy ------------------------------------------------------------------

void ReadProxy(const TSetup& setup, vxl::StringValue* host, int* port) {
  vxl::OpenIni(setup.optionsPath);
  if (host) *host = vxl::GetIni(kServer, "proxy", "NO_DATA");
  if (port) {
    // The user writes this by hand: a port no socket can use means no proxy
    // rather than a connection attempt to a wrapped or negative number.
    const int value = ReadInt(kServer, "port", "NO_DATA");
    *port = (value >= 1 && value <= 65535) ? value : 0;
  }
  vxl::CloseIni();
}

// ---- the connectivity probe's hosts ---------------------------------------------------

vxl::StringValue ReadProbeHost(const TSetup& setup, int n, const vxl::StringValue& fallback) {
  vxl::OpenIni(setup.optionsPath);
  const vxl::StringValue host = vxl::GetIni(kServer, "probe" + vxl::Chr(48 + n), fallback);
  vxl::CloseIni();
  return host;
}

}  // namespace quarx
