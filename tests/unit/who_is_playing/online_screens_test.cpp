// The online lobby's dialog and the waiting room on a real window with the
// real media, built by hand (no service): in every shipped language at
// 640 x 480 and 400 x 300 every text fits its widget and the screen; the
// creator's clicks on empty seats give them computers, and the start shows
// from two seats; a guest has no start. What the lobby reads back from its
// widgets (the code typed, the room picked) and the rows of the public list.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/play/online_dialogs.h"
#include "game/shell/game.h"
#include "game/ui/frame_timer.h"
#include "game/ui/pointer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/files.h"
#include "runtime/gfx/renderer.h"
#include "runtime/input/input.h"
#include "tests/support/frame_script.h"
#include "tests/support/sdl_input.h"
#include "tests/support/window_environment.h"

namespace quarx {
namespace {

const auto* const g_env = quarx_test::AddWindowEnvironment(quarx_test::AutoPause::kOff);

using quarx_test::SdlButtons;
using quarx_test::SdlMouseAt;
using quarx_test::SdlUntil;
using quarx_test::Xdo;

const char* const kLanguages[] = {"en", "de", "it", "fr", "es"};

struct Size {
  int width, height;
};
const Size kSizes[] = {{640, 480}, {400, 300}};

class OnlineScreensTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(640, 480); }

  void Open(int width, int height) {
    previous_ = vxl::CurrentDirectory();
    ASSERT_EQ(vxl::SetCurrentDirectory(QUARX_BINARY_DIR), 1);
    vxl::SetScreen(width, height, 0);
    ASSERT_EQ(vxl::Renderer()->width, width);
    vxl::SetFrameRate(-1);
    game_ = std::make_unique<TGame>();
    TSetup& setup = game_->setup;
    SetScreenMetrics(setup, width, height);
    setup.mediaFolder = "Media/";
    setup.archive = "Media/ProgramData.sbx";
    setup.musicVolume = 0;
    setup.effectsVolume = 0;
    setup.nameSlots = 4;
    vxl::StringValue error;
    int w = 0, h = 0;
    ASSERT_EQ(LoadMedia(setup, &w, &h, &error), 1) << error.c_str();
    SetSpriteAnchor(setup, kSpriteGeneralPointer, -1, -1);
    InitLocalisation(game_->localisation, 1);
    ASSERT_EQ(InitPointer(pointer_, setup), 1);
    SetPointerMode(pointer_, 0);
    opened_ = true;
  }

  void Close() {
    Xdo("mouseup 1");
    while (pebbl_dialog_count() > 0) pebbl_pop_dialog();
    if (opened_) {
      ReleasePointer(pointer_);
      ReleaseMediaTables(game_->setup);
      opened_ = false;
    }
  }

  void TearDown() override {
    Close();
    vxl::SetScreen(640, 480, 0);
    vxl::SetFrameRate(vxl::Settings().frameRate);
    vxl::SetCurrentDirectory(previous_);
  }

  void Reopen(const Size& size) {
    Close();
    Open(size.width, size.height);
  }

  void Language(const char* code) {
    ASSERT_EQ(LoadLanguage(game_->localisation, "Media/Language.INI", code), 1);
  }

  // A frame of the waiting room; what it answered.
  WaitingChoice RoomFrame() {
    FrameTimer().speedFactor = 1.0;
    const WaitingChoice c = WaitingRoomFrame(room_, game_->setup, pointer_);
    DrawPointer(pointer_);
    vxl::ShowScreen();
    UpdatePointer(pointer_);
    if (c != WaitingChoice::kNone) answer_ = c;
    return c;
  }

  // A real left click at (x, y) on the waiting room, frame by frame.
  void ClickRoom(int x, int y) {
    vxl::WarpMouse(x, y);
    ASSERT_TRUE(SdlUntil([&] { return SdlMouseAt(x, y) && SdlButtons() == 0; }));
    RoomFrame();
    ASSERT_EQ(Xdo("mousedown 1"), 0);
    ASSERT_TRUE(SdlUntil([] { return SdlButtons() != 0; }));
    RoomFrame();
    ASSERT_EQ(Xdo("mouseup 1"), 0);
    ASSERT_TRUE(SdlUntil([] { return SdlButtons() == 0; }));
    RoomFrame();
    RoomFrame();
  }

  // Every placed widget of the top dialog named in `ids` lies on the screen
  // and its text fits its width.
  void ExpectFits(const std::vector<const char*>& ids, const char* where) {
    const int sw = game_->setup.screenWidth, sh = game_->setup.screenHeight;
    for (const char* id : ids) {
      SCOPED_TRACE(std::string(where) + " " + id);
      const quarx_test::Placed p = quarx_test::PlacedWidget(id);
      ASSERT_TRUE(p.found);
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x + p.width, sw);
      EXPECT_LE(p.y + p.height, sh);
      const std::string type = pebbl_get_text(id, "TYPE").c_str();
      if (type == "RADIO" || type == "LIST") {
        for (int i = 0;; ++i) {
          const vxl::StringValue item = pebbl_item_of(id, i);
          if (item.length() == 0) break;
          EXPECT_LE(pebbl_text_width(item), p.width) << item.c_str();
        }
      } else if (type != "TEXT") {
        const vxl::StringValue text = pebbl_get_text(id, "TEXT");
        EXPECT_LE(pebbl_text_width(text), p.width) << text.c_str();
      }
    }
  }

  // A text of the waiting room lies on the screen, above the button bar.
  void ExpectOnScreen(const TextItem& item, const char* what) {
    const int sw = game_->setup.screenWidth, sh = game_->setup.screenHeight;
    EXPECT_GE(item.x, 0) << what << " " << item.text.c_str();
    EXPECT_LE(item.x + item.width, sw) << what << " " << item.text.c_str();
    EXPECT_GE(item.y, 0) << what;
    EXPECT_LE(item.y + item.height, sh - 40) << what << " " << item.text.c_str();
  }

  std::vector<WaitingSeat> FourSeats() {
    std::vector<WaitingSeat> seats(4);
    seats[0] = {1, 1, 0, "Anna", true, false};
    seats[1] = {2, 2, 3, "", false, false};
    seats[2] = {3, 1, 0, "Benedikt", false, true};
    seats[3] = {4, 0, 0, "", false, false};
    return seats;
  }

  vxl::StringValue previous_;
  std::unique_ptr<TGame> game_;
  TPointer pointer_;
  TOnlineLobby lobby_;
  TWaitingRoom room_;
  WaitingChoice answer_ = WaitingChoice::kNone;
  bool opened_ = false;
};

// Every language at both sizes: the three tabs' widgets, the status line and
// "back" on the screen with their texts whole; the tab headers side by side
// within the width.
TEST_F(OnlineScreensTest, TheLobbyFitsInEveryLanguageAtBothSizes) {
  const std::vector<std::vector<const char*>> pages = {
      {"onSeatsLabel", "onSeats", "onSystemLabel", "onSystem", "onKind", "onWeapons", "onPublic",
       "onCreate"},
      {"onCodeLabel", "onCode", "onJoin"},
      {"onRooms", "onRefresh", "onJoinListed"}};
  for (const Size& size : kSizes) {
    ASSERT_NO_FATAL_FAILURE(Reopen(size));
    for (const char* code : kLanguages) {
      SCOPED_TRACE(std::string(code) + " " + std::to_string(size.width));
      ASSERT_NO_FATAL_FAILURE(Language(code));
      LoadLobbyTexts(lobby_, game_->localisation);
      OpenLobby(lobby_, game_->setup, LobbySettings{});
      SetLobbyRooms(lobby_, {{"ABCDEF", 4, 3, 0, true, false, {"Anna", "Ben", "Cleo"}}});
      SetLobbyStatus(
          LobbyProblemText(game_->localisation, "{{onlinenoservice}}", "127.0.0.1:18457"));
      // The captions are the part of each page before its first ",".
      int headers = 0;
      for (int tab = 0; tab < 3; ++tab) {
        std::string page = pebbl_item(lobby_.tabText, tab).c_str();
        page = page.substr(0, page.find(','));
        EXPECT_EQ(page.find("NOT_FOUND"), std::string::npos);
        headers += pebbl_text_width(page.c_str()) + 12;
      }
      EXPECT_LE(headers, size.width);
      for (int tab = 0; tab < 3; ++tab) {
        SelectLobbyTab(tab);
        for (int f = 0; f < 3; ++f) {
          LobbyFrame(lobby_, game_->setup);
          vxl::ShowScreen();
        }
        ExpectFits(pages[tab], "tab");
        ExpectFits({"onBack", "onStatus"}, "bar");
      }
      CloseLobby();
    }
  }
}

TEST_F(OnlineScreensTest, TheWaitingRoomFitsInEveryLanguageAtBothSizes) {
  for (const Size& size : kSizes) {
    ASSERT_NO_FATAL_FAILURE(Reopen(size));
    for (const char* code : kLanguages) {
      SCOPED_TRACE(std::string(code) + " " + std::to_string(size.width));
      ASSERT_NO_FATAL_FAILURE(Language(code));
      LoadWaitingTexts(room_, game_->localisation);
      for (bool creator : {true, false}) {
        OpenWaitingRoom(room_, game_->setup, "QWERTY", creator);
        room_.fill[3] = 3;  // the creator's hard computer in seat 4
        SetWaitingSeats(room_, game_->setup, FourSeats());
        RoomFrame();
        ExpectOnScreen(room_.titleItem, "title");
        ExpectOnScreen(room_.codeItem, "code");
        ExpectOnScreen(room_.tellItem, "tell");
        ExpectOnScreen(room_.statusItem, "status");
        // The code in the largest font that fits, its letters spaced.
        EXPECT_EQ(std::string(room_.codeItem.text.c_str()), "Q W E R T Y");
        ASSERT_EQ(room_.rows.size(), 4u);
        for (const WaitingRow& row : room_.rows) {
          ExpectOnScreen(row.kindItem, "kind");
          ExpectOnScreen(row.nameItem, "name");
          // Kind on the left half, name on the right: they never meet.
          EXPECT_LT(row.kindItem.x + row.kindItem.width, row.nameItem.x);
        }
        ExpectFits(creator ? std::vector<const char*>{"wrLeave", "wrStart"}
                           : std::vector<const char*>{"wrLeave"},
                   "bar");
        CloseWaitingRoom();
      }
    }
  }
}

// What the rows say: "(you)" after this seat's name, the computer's strength,
// the creator's chosen computer in an empty seat, "has left" for a seat gone.
TEST_F(OnlineScreensTest, TheRowsNameTheSeatsAsTheServiceDescribesThem) {
  ASSERT_NO_FATAL_FAILURE(Language("en"));
  LoadWaitingTexts(room_, game_->localisation);
  OpenWaitingRoom(room_, game_->setup, "QWERTY", true);
  room_.fill[3] = 1;
  SetWaitingSeats(room_, game_->setup, FourSeats());
  struct Row {
    const char* kind;
    const char* name;
  };
  const Row expected[4] = {{"Human", "Anna (you)"},
                           {"Computer (hard)", ""},
                           {"Human", "Benedikt has left the room"},
                           {"Computer (easy)", ""}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(std::string(room_.rows[i].kindItem.text.c_str()), expected[i].kind) << i;
    EXPECT_EQ(std::string(room_.rows[i].nameItem.text.c_str()), expected[i].name) << i;
  }
  // Anna, the service's computer, the chosen computer: Benedikt is gone.
  EXPECT_EQ(WaitingSeatsFilled(room_), 3);
}

// The creator's clicks on an empty seat: none, easy, medium, hard, none. The
// start shows once two seats are filled, and answers kStart.
TEST_F(OnlineScreensTest, TheCreatorFillsEmptySeatsWithComputersAndStarts) {
  ASSERT_NO_FATAL_FAILURE(Language("en"));
  LoadWaitingTexts(room_, game_->localisation);
  OpenWaitingRoom(room_, game_->setup, "QWERTY", true);
  std::vector<WaitingSeat> seats(3);
  seats[0] = {1, 1, 0, "Anna", true, false};
  seats[1] = {2, 0, 0, "", false, false};
  seats[2] = {3, 0, 0, "", false, false};
  SetWaitingSeats(room_, game_->setup, seats);
  RoomFrame();
  EXPECT_EQ(pebbl_get("wrStart", "HIDE"), 1) << "one seat is no match";
  const WaitingRow& row = room_.rows[2];
  const char* const texts[] = {"Computer (easy)", "Computer (medium)", "Computer (hard)",
                               "Empty seat"};
  for (int click = 0; click < 4; ++click) {
    ASSERT_NO_FATAL_FAILURE(ClickRoom(room_.screenWidth / 4, row.boxY + row.boxHeight / 2));
    EXPECT_EQ(room_.fill[2], (click + 1) % 4) << click;
    EXPECT_EQ(std::string(room_.rows[2].kindItem.text.c_str()), texts[click]);
  }
  EXPECT_EQ(room_.fill[1], 0) << "the other empty seat stays empty";
  ASSERT_NO_FATAL_FAILURE(ClickRoom(room_.screenWidth / 4, room_.rows[1].boxY + 4));
  EXPECT_EQ(room_.fill[1], 1);
  EXPECT_EQ(WaitingSeatsFilled(room_), 2);
  EXPECT_EQ(pebbl_get("wrStart", "HIDE"), 0);
  RoomFrame();
  const quarx_test::Placed start = quarx_test::PlacedWidget("wrStart");
  ASSERT_TRUE(start.found);
  ASSERT_NO_FATAL_FAILURE(ClickRoom(start.x + start.width / 2, start.y + start.height / 2));
  EXPECT_EQ(answer_, WaitingChoice::kStart);
}

// A guest's clicks on an empty seat change nothing, it has no start, and the
// status says whom it waits for; "leave" answers kLeave.
TEST_F(OnlineScreensTest, AGuestWaitsForTheCreatorAndMayLeave) {
  ASSERT_NO_FATAL_FAILURE(Language("en"));
  LoadWaitingTexts(room_, game_->localisation);
  OpenWaitingRoom(room_, game_->setup, "QWERTY", false);
  std::vector<WaitingSeat> seats(2);
  seats[0] = {1, 1, 0, "Anna", false, false};
  seats[1] = {2, 0, 0, "", false, false};
  SetWaitingSeats(room_, game_->setup, seats);
  RoomFrame();
  EXPECT_FALSE(quarx_test::PlacedWidget("wrStart").found);
  EXPECT_EQ(std::string(room_.statusItem.text.c_str()), "Waiting for the creator to start");
  ASSERT_NO_FATAL_FAILURE(ClickRoom(room_.screenWidth / 4, room_.rows[1].boxY + 4));
  EXPECT_EQ(room_.fill[1], 0);
  EXPECT_EQ(std::string(room_.rows[1].kindItem.text.c_str()), "Empty seat");
  const quarx_test::Placed leave = quarx_test::PlacedWidget("wrLeave");
  ASSERT_TRUE(leave.found);
  ASSERT_NO_FATAL_FAILURE(ClickRoom(leave.x + leave.width / 2, leave.y + leave.height / 2));
  EXPECT_EQ(answer_, WaitingChoice::kLeave);
}

// The code as typed becomes six capitals (anything but letters dropped); the
// public list's rows, a "|" in a name kept from splitting a row.
TEST_F(OnlineScreensTest, TheLobbyReadsTheCodeAndListsTheRooms) {
  ASSERT_NO_FATAL_FAILURE(Language("en"));
  LoadLobbyTexts(lobby_, game_->localisation);
  OpenLobby(lobby_, game_->setup, LobbySettings{});
  struct Typed {
    const char* text;
    const char* code;
  };
  for (const Typed& t : std::vector<Typed>{{"qwerty", "QWERTY"},
                                           {" ab-cd ef ", "ABCDEF"},
                                           {"abc", "ABC"},
                                           {"\xe9t\xe9", "T"}}) {
    pebbl_set("onCode", "TEXT", t.text);
    EXPECT_EQ(LobbyCodeTyped(), t.code) << t.text;
  }
  const std::vector<LobbyRoom> rooms = {{"ABCDEF", 3, 1, 0, true, false, {"Anna"}},
                                        {"GHJKMN", 4, 2, 1, false, true, {"B|n", "Cleo"}}};
  SetLobbyRooms(lobby_, rooms);
  EXPECT_EQ(std::string(LobbyRoomLine(rooms[0]).c_str()), "ABCDEF  1/3  Anna");
  EXPECT_EQ(std::string(LobbyRoomLine(rooms[1]).c_str()), "GHJKMN  2/4  B/n, Cleo");
  EXPECT_EQ(std::string(pebbl_item_of("onRooms", 1).c_str()), "GHJKMN  2/4  B/n, Cleo");
  EXPECT_EQ(LobbyRoomPicked(lobby_), "") << "nothing picked yet";
  pebbl_set("onRooms", "SELECT", "1");
  EXPECT_EQ(LobbyRoomPicked(lobby_), "GHJKMN");
  SetLobbyRooms(lobby_, {});
  EXPECT_EQ(LobbyRoomPicked(lobby_), "");
  EXPECT_EQ(std::string(pebbl_item_of("onRooms", 0).c_str()), "No public room is waiting");
  // Asked again: nothing is claimed until the service answers (a refresh
  // that fails leaves the list blank under "cannot be reached").
  ClearLobbyRooms(lobby_);
  EXPECT_EQ(std::string(pebbl_item_of("onRooms", 0).c_str()), "");
  EXPECT_EQ(LobbyRoomPicked(lobby_), "");
  CloseLobby();
  lobby_.rooms.clear();
  OpenLobby(lobby_, game_->setup, LobbySettings{});
  EXPECT_EQ(std::string(pebbl_item_of("onRooms", 0).c_str()), "") << "not asked yet";
}

// What the lobby says when a join cannot be asked, and a service that cannot
// be reached named by the address tried (a wrong port shows there); the
// other refusals are the words alone.
TEST_F(OnlineScreensTest, TheLobbySaysWhatIsWrong) {
  ASSERT_NO_FATAL_FAILURE(Language("en"));
  struct Join {
    LobbyChoice choice;
    const char* code;
    const char* problem;
  };
  for (const Join& j : std::vector<Join>{{LobbyChoice::kJoinListed, "", "{{onlinepickroom}}"},
                                         {LobbyChoice::kJoinListed, "GHJKMN", ""},
                                         {LobbyChoice::kJoin, "", "{{onlinebadcode}}"},
                                         {LobbyChoice::kJoin, "ABC", "{{onlinebadcode}}"},
                                         {LobbyChoice::kJoin, "ABCDEFG", "{{onlinebadcode}}"},
                                         {LobbyChoice::kJoin, "ABCDEF", ""}}) {
    EXPECT_EQ(LobbyJoinProblem(j.choice, j.code), j.problem) << j.code;
  }
  TLocalisation& loc = game_->localisation;
  EXPECT_EQ(std::string(Localise(loc, "{{onlinepickroom}}").c_str()), "Pick a room first");
  struct Said {
    const char* key;
    const char* address;
    const char* text;
  };
  for (const Said& s : std::vector<Said>{
           {"{{onlinenoservice}}", "127.0.0.1:80",
            "The online service cannot be reached (127.0.0.1:80)"},
           {"{{onlinenoservice}}", "quarx.example:18457 via proxy.example:3128",
            "The online service cannot be reached (quarx.example:18457 via proxy.example:3128)"},
           {"{{onlinenoservice}}", "", "The online service cannot be reached"},
           {"{{onlineroomfull}}", "127.0.0.1:80", "Every seat of this room is taken"}}) {
    EXPECT_EQ(std::string(LobbyProblemText(loc, s.key, s.address).c_str()), s.text) << s.key;
  }
}

// Enter in the code field joins as the button does; elsewhere it does not.
TEST_F(OnlineScreensTest, EnterInTheCodeFieldJoins) {
  ASSERT_NO_FATAL_FAILURE(Language("en"));
  LoadLobbyTexts(lobby_, game_->localisation);
  OpenLobby(lobby_, game_->setup, LobbySettings{});
  SelectLobbyTab(kLobbyTabJoin);
  auto framesAfterEnter = [&] {
    quarx_test::PushKey(SDLK_RETURN, '\r');
    LobbyChoice seen = LobbyChoice::kNone;
    for (int f = 0; f < 5 && seen == LobbyChoice::kNone; ++f) {
      seen = LobbyFrame(lobby_, game_->setup);
      vxl::ShowScreen();
    }
    return seen;
  };
  pebbl_set_focus("");
  EXPECT_EQ(framesAfterEnter(), LobbyChoice::kNone) << "no field has the focus";
  pebbl_set_focus("onCode");
  pebbl_set("onCode", "TEXT", "qwerty");
  EXPECT_EQ(framesAfterEnter(), LobbyChoice::kJoin);
  EXPECT_EQ(LobbyCodeTyped(), "QWERTY") << "Enter typed nothing into the code";
  CloseLobby();
}

}  // namespace
}  // namespace quarx
