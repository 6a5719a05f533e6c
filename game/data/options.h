// The options file (OPTIONS.INI): the user's display, volume, internet and
// name settings kept in TSetup, the game rules kept in TUserOptions, the
// language choice and the optional HTTP proxy; and the list of offered
// screen sizes with the default size.
//
// Every group opens the file, reads or writes its own keys and closes it
// again, so no two groups ever share an open document. Reading never fails:
// a missing file or key gives the key's default, and a stored value that is
// out of range is repaired in memory only (the file keeps it until the next
// save). An empty options path (the data folder could not be created) reads
// every default; the write routines then do nothing at all, so no stray file
// appears and whatever INI document is open stays untouched.
#pragma once

#include "game/data/setup.h"
#include "runtime/core/array_value.h"
#include "runtime/core/datalist.h"
#include "runtime/core/string_value.h"

namespace quarx {

// The game-rule settings ("EXTRA"), and the bounds of the names and of the
// number of league games (the options dialog checks against them, the hiscore
// tables cut names to the longest).
struct TUserOptions {
  int allowWeaponry = 1;   // 0 or 1
  int leagueGames = 3;     // minLeagueGames..maxLeagueGames
  int movementSystem = 0;  // 0 original, 1 diagonal, 2 extended
  int allowUndoInLeague = 0;  // 0 or 1: the in-game menu's undo in a league game
  int verticalSync = 1;       // 0 or 1: frames paced by the display's vertical sync where it has one
  int minNameLength = 1;
  int maxNameLength = 5;
  int minLeagueGames = 3;
  int maxLeagueGames = 17;
};

// The longest name the options file and the hiscore tables keep.
constexpr int kStoredNameLength = 5;

// A name as read from the options file, held to what the options dialog
// stores: a valid UTF-8 text is converted to Latin-1 (a character outside it
// becomes "?"), control codes become blanks, and the result is cut to
// kStoredNameLength characters. Empty when nothing but blanks is left.
vxl::StringValue StoredNameFromFile(const vxl::StringValue& raw);

// After the connectivity probe: a file that holds no upload choice (a first
// start) takes the probe's answer; a stored 0 or 1 stays the player's choice.
void TakeProbeAsUploadDefault(TSetup& setup);

// The loaded language's default names, one per slot (an empty one, or a slot
// beyond them, keeps "Plyr" + n). Slots without a stored name take them at
// once; restoring the defaults uses them too.
void SetDefaultNames(TSetup& setup, const vxl::ArrayValue<vxl::StringValue>& names);

// ---- screen modes ----------------------------------------------------------------------
// The built-in screen modes: the default index, then width/height pairs,
// ended by 0 0.
inline constexpr vxl::DataItem kScreenModeData[] = {0,    640, 480,  800, 600, 1024, 768,
                                                    1280, 768, 1440, 900, 0,   0};

// Rebuilds setup.screenModes and the default size from a data list: the
// default index first, then width/height pairs up to the first pair with a
// value below 1 (or the end of the list). A negative index leaves the list
// empty and the default size is the desktop size (vxl::DesktopSize, 0 x 0
// before a video mode was ever set). Otherwise an index outside the list
// counts as 0 and the default size is the pair at that index as listed; the
// list itself is then sorted by width, then height.
void BuildScreenModes(TSetup& setup, const vxl::DataList& list = kScreenModeData);

// 1 when both width and height are below 1, or the list holds exactly that
// pair; else 0.
int IsOfferedSize(const TSetup& setup, int width, int height);

// Sets the size, the centre (integer halves) and screenScale, the smallest
// of 1.6, width / 640 and height / 480.
void SetScreenMetrics(TSetup& setup, int width, int height);

// ---- TSetup's settings ---------------------------------------------------------------
// Reading fills the record from "DISPLAY", "VOLUME", "INTERNET" and "NAMES";
// writing stores those groups from it. Read defaults: the default size,
// defaultFullScreen, background on, defaultSystemPointer, volumes 1.0,
// upload = internetReachable, names "Plyr1".."PlyrN". Flags that are not 0
// or 1 take their default, volumes are clamped to 0..1 (text that is no
// number reads as 0). With forceSystemPointer set the stored pointer choice
// is ignored and the system pointer is used. Writing stores the names the
// record holds, at most nameSlots of them.
void ReadSetupOptions(TSetup& setup);
void WriteSetupOptions(const TSetup& setup);

// ---- TUserOptions' settings ----------------------------------------------------------
// "EXTRA": weapons allowed (0/1, default 1), league games (default 3, held
// to 3..17), movement system (default 0, held to 0..2), undo in a league
// ("LEAGUEUNDO", 0/1, default 0: files from before it read as off), vertical
// sync ("VSYNC", 0/1, default 1: files from before it read as on; written
// only when off or already in the file).
void ReadGameRules(TUserOptions& options, const vxl::StringValue& path);
void WriteGameRules(const TUserOptions& options, const vxl::StringValue& path);

// ---- restoring the defaults ----------------------------------------------------------
// Resets TSetup's settings to the defaults (upload follows internetReachable,
// the probe's result by now) and returns 1 when the screen size or the
// full-screen flag changed, else 0. The file is left alone: saving is the
// options dialog's job.
int RestoreDefaultOptions(TSetup& setup);

// ---- the language choice ("LANGUAGECOUNTRY") -----------------------------------------
// The chosen language code (default "") and whether the selection is skipped
// at start-up (only a stored 1 counts). Null outputs are skipped.
void ReadLanguageChoice(const TSetup& setup, vxl::StringValue* code, int* dontShow);
void WriteLanguageChoice(const TSetup& setup, const vxl::StringValue& code, int dontShow);

// 1 when a write of the options file (the set-up group, the game rules, the
// language choice) lost its changes since the last call, which clears it. A
// missing data folder counts as such a loss.
int TakeOptionsWriteFailure();

// ---- the HTTP proxy ("server"), written only by the user -----------------------------
// The proxy host (default "NO_DATA") and port; a missing or non-numeric port,
// or one outside 1..65535, gives 0, which means no proxy.
void ReadProxy(const TSetup& setup, vxl::StringValue* host, int* port);

// The start-up probe's host n (1..3), "host" or "host:port": the key "probe"n
// of "server" when the user has set it, else `fallback`. Never written.
vxl::StringValue ReadProbeHost(const TSetup& setup, int n, const vxl::StringValue& fallback);

}  // namespace quarx
