// The online lobby's dialog and the waiting room.
#include "game/play/online_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/data/setup.h"
#include "game/play/player.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/core/text.h"
#include "runtime/input/input.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {

namespace {

// The lobby's widgets (the end-to-end tests click them by these ids).
const char kTab[] = "onTab";
// kStatus and kBack are the only lobby ids left out of the page lists that LoadLobbyTexts builds;
// each of the others appears in exactly one page.
const char kSeatsLabel[] = "onSeatsLabel";
const char kSeats[] = "onSeats";
const char kSystemLabel[] = "onSystemLabel";
const char kSystem[] = "onSystem";
const char kKind[] = "onKind";
const char kWeapons[] = "onWeapons";
const char kPublic[] = "onPublic";
const char kCreate[] = "onCreate";
const char kCodeLabel[] = "onCodeLabel";
const char kCode[] = "onCode";
const char kJoin[] = "onJoin";
const char kRooms[] = "onRooms";
const char kRefresh[] = "onRefresh";
const char kJoinListed[] = "onJoinListed";
const char kStatus[] = "onStatus";
const char kBack[] = "onBack";
// The waiting room's button bar.
const char kLeave[] = "wrLeave";
const char kStart[] = "wrStart";

// kBarHeight is the height of the waiting room's button dialog at the foot of the screen, and the
// status line is placed just above it; kEdge is the side margin that FitWidth's room and the row
// items keep from each screen edge.
constexpr int kBarHeight = 40;
constexpr int kEdge = 6;

// Reads a widget property as an int: the SELECT of radios, checkboxes, the tab and the rooms list.
int IntOf(const char* id, const char* property) {
  return static_cast<int>(pebbl_get(id, property));
}

// The int is wrapped in a StringValue before it is set.
void SetInt(const char* id, const char* property, int value) {
  pebbl_set(id, property, vxl::StringValue(value));
}

// True while the widget's CLICKED property is nonzero.
bool Clicked(const char* id) {
  return pebbl_get(id, "CLICKED") != 0;
}

// The largest of the fonts up to `font` in which `item` fits `room`.
void FitWidth(const TSetup& setup, TextItem& item, int font, int room) {
  item.font = font;
  MeasureTextItem(setup, item);
  while (item.width > room && item.font > 0) {
    --item.font;
    MeasureTextItem(setup, item);
  }
}

}  // namespace

// ---- the lobby dialog --------------------------------------------------------------------

void LoadLobbyTexts(TOnlineLobby& lobby, TLocalisation& loc) {
  // Each text comes through Localise, so the keys stay in their {{...}} form here.
  auto word = [&loc](const char* key) { return Localise(loc, key); };
  lobby.titleText = word("{{onlineplay}}");
  // A page is its caption followed by its widget ids, separated by commas, e.g.
  // caption,onCodeLabel,onCode,onJoin; the three pages are then joined by "|".
  auto page = [](vxl::StringValue caption, std::initializer_list<const char*> ids) {
    for (const char* id : ids) caption += vxl::StringValue(",") + id;
    return caption;
  };
  lobby.tabText =
      page(word("{{onlinecreate}}"),
           {kSeatsLabel, kSeats, kSystemLabel, kSystem, kKind, kWeapons, kPublic, kCreate}) +
      "|" + page(word("{{onlinejoin}}"), {kCodeLabel, kCode, kJoin}) + "|" +
      page(word("{{onlinerooms}}"), {kRooms, kRefresh, kJoinListed});
  lobby.seatsText = word("{{onlineseats}}");
  lobby.movementText = word("{{movementsystems}}");
  // The order of these items is the SELECT index 0..2 that OpenLobby sets and LobbySettingsChosen
  // reads back.
  lobby.systemItems = word("{{original}}") + "|" + word("{{diagonal}}") + "|" + word("{{extended}}");
  lobby.weaponsText = " " + word("{{allowweaponary}}");
  lobby.publicText = " " + word("{{onlinepublic}}");
  // Index 1 of these items is what LobbySettingsChosen reads as a series.
  lobby.kindItems = word("{{singlegame}}") + "|" + word("{{upto3}}");
  lobby.createText = word("{{onlinecreate}}");
  lobby.codeText = word("{{onlinecode}}");
  lobby.joinText = word("{{onlinejoin}}");
  lobby.refreshText = word("{{onlinerefresh}}");
  lobby.backText = word("{{back}}");
  lobby.noRoomsText = word("{{onlinenorooms}}");
}

void OpenLobby(TOnlineLobby& lobby, const TSetup& setup, const LobbySettings& defaults) {
  const int sw = setup.screenWidth, sh = setup.screenHeight;
  lobby.screenWidth = sw;
  lobby.screenHeight = sh;
  // w is the screen width less 8 and h is half the screen width less 8: with sw 640, w is 632 and
  // h is 312. Both come from the width, not the height.
  const int w = sw - 8, h = sw / 2 - 8;
  UseFixedFont(setup, 0);
  pebbl_push_dialog(0, 0, sw, sh, 1);
  pebbl_set("", "TEXT", lobby.titleText);
  pebbl_tab(kTab, lobby.tabText, 0);

  pebbl_widget(kSeatsLabel, lobby.seatsText, h, 0);
  pebbl_widget(kSystemLabel, lobby.movementText, h, 0);
  pebbl_radio(kSeats, "2|3|4", h);
  // The radio items are "2|3|4", so the index is seats minus 2; defaults are clamped first, so 5
  // seats selects index 2 and 1 selects index 0.
  SetInt(kSeats, "SELECT", std::clamp(defaults.seats, 2, 4) - 2);
  pebbl_radio(kSystem, lobby.systemItems, h);
  SetInt(kSystem, "SELECT", std::clamp(defaults.system, 0, 2));
  pebbl_radio(kKind, lobby.kindItems, h);
  SetInt(kKind, "SELECT", defaults.series ? 1 : 0);
  pebbl_checkbox(kWeapons, lobby.weaponsText, h, 0);
  SetInt(kWeapons, "SELECT", defaults.weapons ? 1 : 0);
  pebbl_set(kWeapons, "READONLY", "0");
  pebbl_checkbox(kPublic, lobby.publicText, h, 0);
  SetInt(kPublic, "SELECT", defaults.isPublic ? 1 : 0);
  pebbl_set(kPublic, "READONLY", "0");
  pebbl_button(kCreate, lobby.createText, h, 0);

  pebbl_widget(kCodeLabel, lobby.codeText, w, 0);
  pebbl_single_text(kCode, "", h);
  pebbl_button(kJoin, lobby.joinText, h, 0);

  // The list is a third of the screen height but at least 48 tall: sh 480 gives 160, sh 120 gives
  // 48.
  pebbl_list(kRooms, lobby.noRoomsText, w, std::max(48, sh / 3));
  pebbl_button(kRefresh, lobby.refreshText, h, 0);
  pebbl_button(kJoinListed, lobby.joinText, h, 0);

  pebbl_widget(kStatus, "", w, 0);
  pebbl_set(kStatus, "ALIGN", "0");
  pebbl_button(kBack, lobby.backText, w, 0);
  // An empty list stays blank rather than showing noRoomsText. Rooms kept from an earlier opening
  // are shown again.
  if (lobby.rooms.empty()) {
    ClearLobbyRooms(lobby);  // not asked yet
  } else {
    SetLobbyRooms(lobby, lobby.rooms);
  }
  // The dialog always opens on the create tab; LobbyFrame's shownTab sees the switch to the public
  // tab later.
  pebbl_select_tab(kTab, kLobbyTabCreate);
  std::printf("online: lobby open\n");
  std::fflush(stdout);
}

vxl::StringValue LobbyRoomLine(const LobbyRoom& room) {
  // Example: a room with code ABCDEF, 2 of 4 seats taken and names P1 and P2 gives "ABCDEF  2/4
  // P1, P2".
  std::string line = room.code + "  " + std::to_string(room.taken) + "/" +
                     std::to_string(room.seats) + "  ";
  for (size_t i = 0; i < room.names.size(); ++i) {
    if (i > 0) line += ", ";
    line += room.names[i];
  }
  // "|" parts the list's items: a name cannot bring one in.
  std::replace(line.begin(), line.end(), '|', '/');
  return vxl::StringValue(line.c_str());
}

void SetLobbyRooms(TOnlineLobby& lobby, const std::vector<LobbyRoom>& rooms) {
  // The copy lets LobbyRoomPicked turn the list's selected index into a code. SELECT goes back to
  // -1, so a pick from an older list is not kept.
  lobby.rooms = rooms;
  vxl::StringValue items;
  for (size_t i = 0; i < rooms.size(); ++i) {
    if (i > 0) items += "|";
    items += LobbyRoomLine(rooms[i]);
  }
  // With no rooms, noRoomsText becomes the single item; picking it still finds no room, because
  // lobby.rooms is empty.
  if (rooms.empty()) items = lobby.noRoomsText;
  pebbl_set(kRooms, "TEXT", items);
  SetInt(kRooms, "SELECT", -1);
}

void ClearLobbyRooms(TOnlineLobby& lobby) {
  lobby.rooms.clear();
  pebbl_set(kRooms, "TEXT", "");
  SetInt(kRooms, "SELECT", -1);
}

void SetLobbyStatus(const vxl::StringValue& text) {
  pebbl_set(kStatus, "TEXT", text);
}

void SelectLobbyTab(int tab) {
  pebbl_select_tab(kTab, tab);
}

// Only one choice is returned each frame, checked in this order, so Back wins over any other click
// in the same frame.
LobbyChoice LobbyFrame(TOnlineLobby&, const TSetup& setup) {
  vxl::SetAlphaMode(-1);
  UseFixedFont(setup, 0);
  pebbl_show(0);
  if (Clicked(kBack)) return LobbyChoice::kBack;
  if (Clicked(kCreate)) return LobbyChoice::kCreate;
  if (Clicked(kJoin)) return LobbyChoice::kJoin;
  // Enter in the code field joins as the button does (read every frame, so
  // an older press elsewhere does not join later).
  const bool enter = vxl::KeyPressed(vxl::kKeyReturn) != 0;
  const bool padEnter = vxl::KeyPressed(vxl::kKeyPadEnter) != 0;
  // Enter only joins while the code field has the focus.
  if ((enter || padEnter) && pebbl_get_text("", "FOCUS") == kCode) return LobbyChoice::kJoin;
  if (Clicked(kJoinListed)) return LobbyChoice::kJoinListed;
  if (Clicked(kRefresh)) return LobbyChoice::kRefresh;
  // The public rooms are asked for as their tab opens.
  static int shownTab = -1;
  // shownTab is a function static, so it is shared across every lobby opening. A frame that
  // returns earlier skips this check, and the tab change is then seen on a later frame. Staying on
  // the public tab asks only once.
  const int tab = IntOf(kTab, "SELECT");
  const bool opened = tab == kLobbyTabPublic && shownTab != kLobbyTabPublic;
  shownTab = tab;
  if (opened) return LobbyChoice::kRefresh;
  return LobbyChoice::kNone;
}

LobbySettings LobbySettingsChosen() {
  LobbySettings s;
  // The inverse of OpenLobby's mapping: index 0..2 gives 2..4 seats, and an index out of range is
  // clamped.
  s.seats = std::clamp(IntOf(kSeats, "SELECT"), 0, 2) + 2;
  s.system = std::clamp(IntOf(kSystem, "SELECT"), 0, 2);
  s.series = IntOf(kKind, "SELECT") == 1;
  s.weapons = IntOf(kWeapons, "SELECT") != 0;
  s.isPublic = IntOf(kPublic, "SELECT") != 0;
  return s;
}

// Keeps only ASCII letters, upper-cased: "ab-c d1" gives "ABCD". The c < 0x80 test drops any byte
// above ASCII, whatever isalpha says of it.
std::string LobbyCodeTyped() {
  const vxl::StringValue typed = pebbl_get_text(kCode, "TEXT");
  std::string code;
  for (const char* p = typed.c_str(); *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalpha(c) && c < 0x80) code += static_cast<char>(std::toupper(c));
  }
  return code;
}

std::string LobbyRoomPicked(const TOnlineLobby& lobby) {
  const int picked = IntOf(kRooms, "SELECT");
  if (picked < 0 || picked >= static_cast<int>(lobby.rooms.size())) return std::string();
  return lobby.rooms[picked].code;
}

// Returns a localisation key, or an empty string when there is nothing wrong. A listed join with
// no room picked asks for a pick; any other code that is not 6 letters long gets kErrorBadCode,
// e.g. "ABC".
std::string LobbyJoinProblem(LobbyChoice choice, const std::string& code) {
  if (choice == LobbyChoice::kJoinListed && code.empty()) return "{{onlinepickroom}}";
  if (code.size() != 6) return online::kErrorBadCode;
  return std::string();
}

// The address is added in parentheses only to the no-service error, and only when one is given.
vxl::StringValue LobbyProblemText(TLocalisation& loc, const std::string& key,
                                  const std::string& address) {
  vxl::StringValue text = Localise(loc, key.c_str());
  if (key == online::kErrorNoService && !address.empty()) {
    text += vxl::StringValue(" (") + address.c_str() + ")";
  }
  return text;
}

// Pops the dialog that OpenLobby pushed; the two must be called in pairs.
void CloseLobby() {
  pebbl_pop_dialog();
}

// ---- the waiting room --------------------------------------------------------------------

void LoadWaitingTexts(TWaitingRoom& room, TLocalisation& loc) {
  // computerTexts[0..2] hold levels 1..3; SetWaitingSeats indexes them by the clamped level or by
  // fill minus 1.
  auto word = [&loc](const char* key) { return Localise(loc, key); };
  room.roomText = word("{{onlineroom}}");
  room.tellText = word("{{onlinetellcode}}");
  room.emptyText = word("{{onlineempty}}");
  room.youText = word("{{onlineyou}}");
  room.humanText = word("{{human}}");
  room.waitText = word("{{onlinewaitstart}}");
  room.startText = word("{{startgame}}");
  room.leaveText = word("{{onlineleave}}");
  room.computerTexts[0] = word("{{computer}} ({{strengtheasy}})");
  room.computerTexts[1] = word("{{computer}} ({{strengthmedium}})");
  room.computerTexts[2] = word("{{computer}} ({{strengthhard}})");
  room.leftText = word("{{onlineseatleft}}");
}

void OpenWaitingRoom(TWaitingRoom& room, const TSetup& setup, const std::string& code,
                     bool creator) {
  const int sw = setup.screenWidth, sh = setup.screenHeight;
  room.screenWidth = sw;
  room.screenHeight = sh;
  room.code = code;
  UseFixedFont(setup, 0);
  room.creator = creator;
  // fill holds one entry per seat: 0 for none, or the computer level 1..3 that the creator chose
  // for an empty seat. It is reset at every opening.
  for (int& f : room.fill) f = 0;
  pebbl_push_dialog(0, sh - kBarHeight, sw - 1, kBarHeight, 0);
  // A guest's Leave button spans the bar (sw - 12 wide); the creator's takes half of it, beside
  // Start.
  pebbl_button(kLeave, room.leaveText, creator ? sw / 2 - 6 : sw - 12, 32);
  if (creator) pebbl_button(kStart, room.startText, sw / 2 - 6, 32);

  const int white = vxl::ColourValue(255, 255, 255);
  PlainItem(room.titleItem, room.roomText, 2, vxl::ColourValue(0, 255, 0));
  // Title, code and tell line are stacked from y 2 down, each fitted to the width between the
  // margins and then centred.
  FitWidth(setup, room.titleItem, 2, sw - 2 * kEdge);
  room.titleItem.x = (sw - room.titleItem.width) / 2;
  room.titleItem.y = 2;
  // The code to read aloud: the largest font, yellow, spaced out.
  std::string spaced;
  // The code is spaced out letter by letter: ABCDEF becomes "A B C D E F".
  for (char c : code) {
    if (!spaced.empty()) spaced += ' ';
    spaced += c;
  }
  PlainItem(room.codeItem, spaced.c_str(), 3, vxl::ColourValue(255, 255, 0));
  FitWidth(setup, room.codeItem, 3, sw - 2 * kEdge);
  room.codeItem.x = (sw - room.codeItem.width) / 2;
  room.codeItem.y = room.titleItem.y + room.titleItem.height + 2;
  PlainItem(room.tellItem, room.tellText, 1, white);
  FitWidth(setup, room.tellItem, 1, sw - 2 * kEdge);
  room.tellItem.x = (sw - room.tellItem.width) / 2;
  room.tellItem.y = room.codeItem.y + room.codeItem.height + 2;
  // A guest sees the wait text; the creator's status stays empty, and WaitingRoomFrame skips
  // drawing it.
  PlainItem(room.statusItem, creator ? vxl::StringValue() : room.waitText, 1,
            vxl::ColourValue(128, 200, 255));
  FitWidth(setup, room.statusItem, 1, sw - 2 * kEdge);
  room.statusItem.x = (sw - room.statusItem.width) / 2;
  room.statusItem.y = sh - kBarHeight - room.statusItem.height - 4;
  // No rows are shown until SetWaitingSeats is called.
  room.rows.clear();
  room.seats.clear();
  std::printf("online: waiting room %s %s\n", code.c_str(), creator ? "creator" : "guest");
  std::fflush(stdout);
}

void SetWaitingSeats(TWaitingRoom& room, const TSetup& setup,
                     const std::vector<WaitingSeat>& seats) {
  room.seats = seats;
  const int sw = room.screenWidth;
  // Rows share the space between the tell line and the status line equally. Example: top 100,
  // bottom 400 and 4 seats give rowHeight 75 and boxes at 100, 175, 250 and 325, each 74 tall. The
  // count of at least 1 avoids dividing by zero when the list is empty.
  const int count = std::max<int>(1, seats.size());
  const int top = static_cast<int>(room.tellItem.y) + room.tellItem.height + 6;
  const int bottom = static_cast<int>(room.statusItem.y) - 4;
  const int rowHeight = std::max(1, (bottom - top) / count);
  room.rows.assign(seats.size(), WaitingRow());
  // Screens narrower than 480 use font 1, wider ones font 2.
  const int font = sw < 480 ? 1 : 2;
  for (size_t i = 0; i < seats.size(); ++i) {
    const WaitingSeat& seat = seats[i];
    WaitingRow& row = room.rows[i];
    row.boxY = top + static_cast<int>(i) * rowHeight;
    row.boxHeight = rowHeight - 1;
    row.ballX = sw / 2;
    row.ballY = row.boxY + rowHeight / 2;
    // Seat numbers are clamped to 1..4, giving index 0..3 into fill and the seat colours.
    const int index = std::clamp(seat.seat, 1, 4) - 1;
    vxl::StringValue kind;
    int kindColour = vxl::ColourValue(128, 128, 128);
    // Kind 1 shows humanText and kind 2 shows its own level. For kind 0, only the creator sees its
    // fill choice; everyone else sees emptyText.
    if (seat.kind == 1) {
      kind = room.humanText;
      kindColour = vxl::ColourValue(255, 255, 0);
    } else if (seat.kind == 2) {
      kind = room.computerTexts[std::clamp(seat.level, 1, 3) - 1];
      kindColour = vxl::ColourValue(128, 200, 255);
    } else if (room.creator && room.fill[index] > 0) {
      kind = room.computerTexts[room.fill[index] - 1];
      kindColour = vxl::ColourValue(128, 200, 255);
    } else {
      kind = room.emptyText;
    }
    vxl::StringValue name = seat.name.c_str();
    // A gone seat shows leftText with %1 replaced by the seat's name; without %1, leftText is
    // shown alone.
    if (seat.gone) {
      name = room.leftText;
      const int at = vxl::FindText(name, "%1");
      if (at >= 0) name = vxl::Mid(name, 0, at) + seat.name.c_str() + vxl::Mid(name, at + 2, -1);
    } else if (seat.mine) {
      name += " (" + room.youText + ")";
    }
    // Each side gets half the width less 40 and the margin (274 with sw 640): the kind text on the
    // left, the name right-aligned, and the ball centred between them.
    const int side = sw / 2 - 40 - kEdge;
    PlainItem(row.kindItem, kind, font, kindColour);
    FitWidth(setup, row.kindItem, font, side);
    row.kindItem.x = kEdge;
    row.kindItem.y = row.boxY + (rowHeight - row.kindItem.height) / 2;
    const SeatColours colours = SeatColoursOf(index + 1);
    PlainItem(row.nameItem, name, font, colours.top);
    row.nameItem.colours = {colours.top, colours.top, colours.bottom, colours.bottom};
    FitWidth(setup, row.nameItem, font, side);
    row.nameItem.x = sw - row.nameItem.width - kEdge;
    row.nameItem.y = row.boxY + (rowHeight - row.nameItem.height) / 2;
  }
  // Start stays hidden until at least two seats count as filled.
  if (room.creator) pebbl_hide(kStart, WaitingSeatsFilled(room) < 2 ? 1 : 0);
}

// Counts seats whose kind is not 0 and that are not gone, plus kind-0 seats given a computer
// through fill. A guest's fill stays 0, so only the creator counts those.
int WaitingSeatsFilled(const TWaitingRoom& room) {
  int n = 0;
  for (const WaitingSeat& seat : room.seats) {
    const int index = std::clamp(seat.seat, 1, 4) - 1;
    if ((seat.kind != 0 && !seat.gone) || (seat.kind == 0 && room.fill[index] > 0)) ++n;
  }
  return n;
}

// Draws first and handles input after. Only the creator gets a hover highlight, and only on kind-0
// seats.
WaitingChoice WaitingRoomFrame(TWaitingRoom& room, TSetup& setup, TPointer& pointer) {
  vxl::SetSmoothing(0);
  vxl::SetAlphaMode(0);
  DrawTextItem(setup, room.titleItem, 0, 0);
  DrawTextItem(setup, room.codeItem, 0, 0);
  DrawTextItem(setup, room.tellItem, 0, 0);
  if (room.statusItem.text.length() > 0) DrawTextItem(setup, room.statusItem, 0, 0);
  const int py = PointerY(pointer);
  int under = -1;
  for (size_t i = 0; i < room.rows.size(); ++i) {
    const WaitingRow& row = room.rows[i];
    const WaitingSeat& seat = room.seats[i];
    if (room.creator && seat.kind == 0 && py >= row.boxY && py < row.boxY + row.boxHeight) {
      under = static_cast<int>(i);
      vxl::SetAlphaMode(-0.05);
      vxl::DrawRectangle(0, row.boxY, room.screenWidth, row.boxHeight, 0xffffff);
      vxl::SetAlphaMode(0);
    }
    // The ball is drawn for an occupied seat or for one the creator filled.
    if (seat.kind != 0 || room.fill[std::clamp(seat.seat, 1, 4) - 1] > 0) {
      DrawSpriteAt(setup, SeatBallSprite(std::clamp(seat.seat, 1, 4), 3), -1, row.ballX,
                   row.ballY, 0, 1.0, 0);
    }
    DrawTextItem(setup, row.kindItem, 0, 0);
    if (row.nameItem.text.length() > 0) DrawTextItem(setup, row.nameItem, 0, 0);
  }
  // The alpha mode and the fixed font are set before pebbl_show, as LobbyFrame does.
  vxl::SetAlphaMode(-1.0);
  UseFixedFont(setup, 0);
  pebbl_show(0);

  if (under >= 0) {
    const int left = PointerClicked(pointer, 0), right = PointerClicked(pointer, 1);
    if (left || right) {
      int& fill = room.fill[std::clamp(room.seats[under].seat, 1, 4) - 1];
      // A left click adds one and a right click takes one away, wrapped into 0..3: 3 plus a left
      // click gives 0, and 0 plus a right click gives 3. The double modulo handles the negative
      // case.
      fill = ((fill + left - right) % 4 + 4) % 4;
      // The rows are rebuilt so that the new kind text, the ball and Start's visibility follow the
      // change.
      SetWaitingSeats(room, setup, std::vector<WaitingSeat>(room.seats));
    }
  }
  if (Clicked(kLeave)) return WaitingChoice::kLeave;
  // The count is checked again, so a Start click with fewer than two seats filled does nothing.
  if (room.creator && Clicked(kStart) && WaitingSeatsFilled(room) >= 2) {
    return WaitingChoice::kStart;
  }
  return WaitingChoice::kNone;
}

// Pops the button bar that OpenWaitingRoom pushed.
void CloseWaitingRoom() {
  pebbl_pop_dialog();
}

}  // namespace quarx
