// The online lobby's screens, without the network: the dialog that creates a
// room (the game tab's settings, the seats, public or private), joins one by
// its code or picks one of the public rooms; and the waiting room with the
// seats as players join, the room's code large enough to read aloud, and for
// the creator the computers for the empty seats and the start.
//
// The shell feeds them what the session says and acts on what they return;
// each frame draws (no show) and reads the clicks.
#pragma once

#include <string>
#include <vector>

#include "game/online/online_session.h"
#include "game/ui/text_item.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TPointer;
struct TSetup;

// ---- the lobby dialog --------------------------------------------------------------------

enum class LobbyChoice : int { kNone = 0, kCreate, kJoin, kJoinListed, kRefresh, kBack };

// A room to create as the dialog has it.
struct LobbySettings {
  int seats = 2;       // 2-4
  int system = 0;      // 0 original, 1 diagonal, 2 extended
  bool weapons = true;
  bool series = false;  // first to three, else a single game
  bool isPublic = true;
};

// A public room as the list shows it.
// A public room as the lobby lists it: the session's own record.
using LobbyRoom = online::TOpenRoom;

constexpr int kLobbyTabCreate = 0;
constexpr int kLobbyTabJoin = 1;
constexpr int kLobbyTabPublic = 2;

struct TOnlineLobby {
  int screenWidth = 0;
  int screenHeight = 0;
  // The loaded texts.
  vxl::StringValue titleText, tabText, seatsText, movementText, systemItems, weaponsText,
      publicText, kindItems, createText, codeText, joinText, refreshText, backText,
      noRoomsText;
  std::vector<LobbyRoom> rooms;  // as listed
};

void LoadLobbyTexts(TOnlineLobby& lobby, TLocalisation& loc);
// Pushes the full-screen dialog on the Create tab with `defaults`.
void OpenLobby(TOnlineLobby& lobby, const TSetup& setup, const LobbySettings& defaults);
// The public rooms' list (replaces what is shown).
void SetLobbyRooms(TOnlineLobby& lobby, const std::vector<LobbyRoom>& rooms);
// Empties the public list without claiming there is no room: nothing is known
// until the service answers (while a refresh is on its way, or after it failed).
void ClearLobbyRooms(TOnlineLobby& lobby);
// The status line under the tabs ("Connecting...", a refusal).
void SetLobbyStatus(const vxl::StringValue& text);
// Shows the tab `tab` (kLobbyTab...).
void SelectLobbyTab(int tab);
// One frame: draws the dialog (no pointer, no show) and reads its buttons.
LobbyChoice LobbyFrame(TOnlineLobby& lobby, const TSetup& setup);
LobbySettings LobbySettingsChosen();
// The code typed on the Join tab, upper case, letters only.
std::string LobbyCodeTyped();
// The public room picked in the list, or an empty code when none is.
std::string LobbyRoomPicked(const TOnlineLobby& lobby);
// Why a join cannot be asked with `code` (a Language.INI key), or "" when it
// can: a typed code must have six letters, a listed room must be picked.
std::string LobbyJoinProblem(LobbyChoice choice, const std::string& code);
// The words for a session's error or link `key`; "cannot be reached" names the
// address that was tried (`address`, "host:port"), where a wrong one shows.
vxl::StringValue LobbyProblemText(TLocalisation& loc, const std::string& key,
                                  const std::string& address);
void CloseLobby();
// One list row of a public room: "CODE  2/3  Ann, Ben".
vxl::StringValue LobbyRoomLine(const LobbyRoom& room);

// ---- the waiting room --------------------------------------------------------------------

enum class WaitingChoice : int { kNone = 0, kStart, kLeave };

struct WaitingSeat {
  int seat = 0;
  int kind = 0;   // 0 empty, 1 a person, 2 a computer
  int level = 0;  // a computer's strength 1-3
  std::string name;
  bool mine = false;
  bool gone = false;
};

struct WaitingRow {
  TextItem nameItem;
  TextItem kindItem;
  int ballX = 0, ballY = 0;
  int boxY = 0, boxHeight = 0;
};

struct TWaitingRoom {
  int screenWidth = 0;
  int screenHeight = 0;
  bool creator = false;
  std::string code;
  std::vector<WaitingSeat> seats;
  // The creator's computers for the empty seats: 0 none, 1-3 the strength,
  // by seat index.
  int fill[4] = {0, 0, 0, 0};
  TextItem titleItem, codeItem, tellItem, statusItem;
  std::vector<WaitingRow> rows;
  vxl::StringValue roomText, tellText, emptyText, youText, humanText, waitText, startText,
      leaveText, computerTexts[3], leftText;
};

void LoadWaitingTexts(TWaitingRoom& room, TLocalisation& loc);
// Pushes the button bar (leave; start for the creator) and lays out the room.
void OpenWaitingRoom(TWaitingRoom& room, const TSetup& setup, const std::string& code,
                     bool creator);
// The seats as the service last described them; the rows laid out anew.
void SetWaitingSeats(TWaitingRoom& room, const TSetup& setup, const std::vector<WaitingSeat>& seats);
// The seats taken once the creator's computers sit in the empty ones.
int WaitingSeatsFilled(const TWaitingRoom& room);
// One frame: draws everything but the pointer (no show); the creator's click
// on an empty seat moves its computer on (none, easy, medium, hard).
WaitingChoice WaitingRoomFrame(TWaitingRoom& room, TSetup& setup, TPointer& pointer);
void CloseWaitingRoom();

}  // namespace quarx
