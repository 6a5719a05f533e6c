// The options file groups and the offered screen sizes.
//
// Each routine opens the options file itself and closes it before returning:
// the INI document is process-wide, and a group that left it open would have
// the next group's reads answered from the wrong file.
#include "game/data/options.h"

#include "runtime/core/ini.h"
#include "runtime/core/text.h"
#include "runtime/gfx/renderer.h"

namespace quarx {
namespace {

const char kDisplay[] = "DISPLAY";
const char kVolume[] = "VOLUME";
const char kInternet[] = "INTERNET";
const char kNames[] = "NAMES";
const char kExtra[] = "EXTRA";
const char kLanguage[] = "LANGUAGECOUNTRY";
const char kServer[] = "server";

// Set when a write of the options file lost its changes; taken by
// TakeOptionsWriteFailure.
int g_writeFailed = 0;

// Closes the document and notes whether its changes reached the disk.
void CloseAndNote() {
  const int changed = vxl::IniChanged();
  vxl::CloseIni();
  if (changed && vxl::IniLastWriteFailed()) g_writeFailed = 1;
}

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
// The loaded language's default name of slot n, "Plyr" + n until one is loaded.
vxl::StringValue DefaultName(const TSetup& setup, int n) {
  if (n >= 1 && n <= setup.defaultNames.Size() && !setup.defaultNames[n - 1].empty()) {
    return setup.defaultNames[n - 1];
  }
  return "Plyr" + vxl::Chr(48 + n);
}

void FillDefaultNames(TSetup& setup) {
  setup.playerNames.Redimension(0);
  for (int n = 1; n <= setup.nameSlots; ++n) setup.playerNames.Push(DefaultName(setup, n));
}

// One UTF-8 sequence at text[i]: its code point and length, or 0 when the
// bytes are no well-formed sequence (overlong forms and surrogates included).
int Utf8Sequence(const vxl::StringValue& text, int i, unsigned* code) {
  const int n = text.length();
  const unsigned lead = text[i];
  int length = 0;
  unsigned value = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > n) return 0;
  for (int k = 1; k < length; ++k) {
    const unsigned c = text[i + k];
    if ((c & 0xC0) != 0x80) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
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
    // The file may have been edited by hand: a name is held to what the
    // options dialog would have stored, or the slot's default when nothing
    // is left of it.
    const vxl::StringValue name = StoredNameFromFile(vxl::GetIni(kNames, NameKey(n), ""));
    setup.playerNames.Push(name.empty() ? DefaultName(setup, n) : name);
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
  // fill a nameless document that is thrown away, so leave things as they are
  // (and let the player know the settings are not kept).
  if (setup.optionsPath.empty()) {
    g_writeFailed = 1;
    return;
  }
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

  CloseAndNote();
}

}  // namespace

vxl::StringValue StoredNameFromFile(const vxl::StringValue& raw) {
  // Only a text that is UTF-8 throughout, with at least one sequence of
  // several bytes, is taken for UTF-8: a Latin-1 "Zoë" is no valid UTF-8.
  bool utf8 = true, wide = false;
  for (int i = 0; i < raw.length() && utf8;) {
    unsigned code = 0;
    if (raw[i] < 0x80) {
      ++i;
    } else if (const int length = Utf8Sequence(raw, i, &code)) {
      wide = true;
      i += length;
    } else {
      utf8 = false;
    }
  }
  vxl::StringValue name;
  for (int i = 0; i < raw.length() && name.length() < kStoredNameLength;) {
    unsigned code = raw[i];
    int length = 1;
    if (utf8 && wide && code >= 0x80) length = Utf8Sequence(raw, i, &code);
    i += length;
    // A character Latin-1 has no place for becomes a question mark; control
    // codes (C0, DEL, C1) become blanks, as the dialog's editor makes them.
    if (code > 0xFF) {
      code = '?';
    } else if (code < 32 || (code >= 127 && code < 160)) {
      code = ' ';
    }
    name += vxl::Chr(static_cast<int>(code));
  }
  // A name of blanks alone is no name.
  return vxl::TrimRight(name, " ").empty() ? vxl::StringValue() : name;
}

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

void ReadSetupOptions(TSetup& setup) {
  ReadSetupGroup(setup);
}

void WriteSetupOptions(const TSetup& setup) {
  WriteSetupGroup(setup);
}

// ---- TUserOptions' settings ----------------------------------------------------------

void ReadGameRules(TUserOptions& options, const vxl::StringValue& path) {
  vxl::OpenIni(path);
  options.allowWeaponry = CheckedFlag(ReadInt(kExtra, "ALLOWWEAPONARY", "1"), 1);
  const int games = ReadInt(kExtra, "NUMLEAGUEGAMES", vxl::StringValue(options.minLeagueGames));
  options.leagueGames = ClampInt(games, options.minLeagueGames, options.maxLeagueGames);
  options.movementSystem = ClampInt(ReadInt(kExtra, "MOVEMENTSYSTEM", "0"), 0, 2);
  options.allowUndoInLeague = CheckedFlag(ReadInt(kExtra, "LEAGUEUNDO", "0"), 0);
  options.verticalSync = CheckedFlag(ReadInt(kExtra, "VSYNC", "1"), 1);
  vxl::CloseIni();
}

void WriteGameRules(const TUserOptions& options, const vxl::StringValue& path) {
  if (path.empty()) {  // see WriteSetupGroup
    g_writeFailed = 1;
    return;
  }
  vxl::OpenIni(path);
  vxl::PutIni(kExtra, "ALLOWWEAPONARY", vxl::StringValue(options.allowWeaponry));
  vxl::PutIni(kExtra, "NUMLEAGUEGAMES", vxl::StringValue(options.leagueGames));
  vxl::PutIni(kExtra, "MOVEMENTSYSTEM", vxl::StringValue(options.movementSystem));
  vxl::PutIni(kExtra, "LEAGUEUNDO", vxl::StringValue(options.allowUndoInLeague));
  // On is the default a file without the key reads as: only a file that
  // holds the key, or a choice of off, gets it, so every other file keeps
  // its bytes.
  if (options.verticalSync != 1 || !vxl::GetIni(kExtra, "VSYNC", "").empty()) {
    vxl::PutIni(kExtra, "VSYNC", vxl::StringValue(options.verticalSync));
  }
  CloseAndNote();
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

void SetDefaultNames(TSetup& setup, const vxl::ArrayValue<vxl::StringValue>& names) {
  setup.defaultNames = names;
  if (setup.optionsPath.empty()) return;
  // Slots the file holds no name for show the new language's defaults; the
  // stored names stay as they are.
  vxl::OpenIni(setup.optionsPath);
  for (int n = 1; n <= setup.nameSlots && n <= setup.playerNames.Size(); ++n) {
    if (StoredNameFromFile(vxl::GetIni(kNames, NameKey(n), "")).empty()) {
      setup.playerNames[n - 1] = DefaultName(setup, n);
    }
  }
  vxl::CloseIni();
}

void TakeProbeAsUploadDefault(TSetup& setup) {
  vxl::OpenIni(setup.optionsPath);
  const int stored = CheckedFlag(ReadInt(kInternet, "WEBUPLOAD", "-1"), -1);
  vxl::CloseIni();
  setup.webUpload = stored >= 0 ? stored : setup.internetReachable;
}

// ---- the language choice -------------------------------------------------------------

void ReadLanguageChoice(const TSetup& setup, vxl::StringValue* code, int* dontShow) {
  vxl::OpenIni(setup.optionsPath);
  if (code) *code = vxl::GetIni(kLanguage, "CONTLANG", "");
  if (dontShow) *dontShow = ReadInt(kLanguage, "DONTSHOW", "0") == 1 ? 1 : 0;
  vxl::CloseIni();
}

void WriteLanguageChoice(const TSetup& setup, const vxl::StringValue& code, int dontShow) {
  if (setup.optionsPath.empty()) {  // see WriteSetupGroup
    g_writeFailed = 1;
    return;
  }
  vxl::OpenIni(setup.optionsPath);
  // An empty code removes the key, which reads back as the empty default.
  vxl::PutIni(kLanguage, "CONTLANG", code);
  vxl::PutIni(kLanguage, "DONTSHOW", vxl::StringValue(dontShow));
  CloseAndNote();
}

int TakeOptionsWriteFailure() {
  const int failed = g_writeFailed;
  g_writeFailed = 0;
  return failed;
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
