// The player set-up screen: layout, rows, the seat iteration and its frame loop.
#include "game/play/who_is_playing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/ui/dialogs.h"
#include "game/play/player.h"
#include "game/ui/frame_timer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {
namespace {

constexpr int kGrey = vxl::ColourValue(128, 128, 128);
constexpr int kYellow = vxl::ColourValue(255, 255, 0);
constexpr int kComputerBlue = vxl::ColourValue(128, 200, 255);
constexpr int kEdgeGap = 6;            // the texts' distance from the screen's sides
constexpr int kBallGap = 6;            // the least distance between a text and the ball
constexpr double kTurnPerFrame = 0.2;  // degrees a taken seat's ball turns per frame

// Small screens get the medium font, the rest the large one.
int RowFont(int screenWidth) {
  return screenWidth < 480 ? 1 : 2;
}

void PlainItem(TextItem& item, int font) {
  item.font = font;
  item.colourSlot = 7;
  item.shadowOffset = 0;
  item.alpha = 0;
}

// A one-pixel rectangle outline.
void Outline(int x, int y, int width, int height, int colour) {
  if (width <= 0 || height <= 0) return;
  const int right = x + width - 1, bottom = y + height - 1;
  vxl::DrawLine(x, y, right, y, colour);
  vxl::DrawLine(x, bottom, right, bottom, colour);
  vxl::DrawLine(x, y, x, bottom, colour);
  vxl::DrawLine(right, y, right, bottom, colour);
}

void DrawHighlight(const SeatRow& row) {
  const int colour = row.nameItem.colours.Count() > 0 ? row.nameItem.colours[0] : 0xffffff;
  vxl::SetAlphaMode(-0.05);
  vxl::DrawRectangle(row.boxX, row.boxY, row.boxWidth, row.boxHeight, colour);
  vxl::SetAlphaMode(0);
  Outline(row.boxX, row.boxY, row.boxWidth, row.boxHeight, colour);
  Outline(row.boxX + 1, row.boxY + 1, row.boxWidth - 2, row.boxHeight - 2, colour);
}

// How far the turning ball picture reaches from its centre at any angle: half
// its diagonal.
int BallReach(const SeatRow& row) {
  return static_cast<int>(std::ceil(std::hypot(row.ballWidth, row.ballHeight) / 2.0));
}

// The room a text has on its side of the ball, from the screen's edge gap to
// a gap before the ball's reach.
int RoomBesideBall(const TWhoIsPlaying& who, const SeatRow& row) {
  return who.screenWidth / 2 - BallReach(row) - kBallGap - kEdgeGap;
}

// A kind or a name wider than its side of the row (a long language at a
// small size) steps down a font at a time until it fits beside the ball,
// and stays centred on the row.
void FitBesideBall(const TWhoIsPlaying& who, const TSetup& setup, const SeatRow& row,
                   TextItem& item) {
  item.font = RowFont(who.screenWidth);
  MeasureTextItem(setup, item);
  const int room = RoomBesideBall(who, row);
  while (item.width > room && item.font > 0) {
    --item.font;
    MeasureTextItem(setup, item);
  }
  const int rowHeight = row.boxHeight + 1;
  item.y = row.boxY + (rowHeight - item.height) / 2;
}

// The kind as FitBesideBall lays it; a kind too wide even in the smallest
// font ("Ordinateur (difficile)" on a small screen) breaks at a blank into
// two lines stacked on the row, in the largest font both lines fit in.
void FitKindBesideBall(const TWhoIsPlaying& who, const TSetup& setup, SeatRow& row) {
  TextItem& first = row.kindItem;
  TextItem& second = row.kindMore;
  second = first;
  second.text = vxl::StringValue();
  FitBesideBall(who, setup, row, first);
  const int room = RoomBesideBall(who, row);
  if (first.width <= room) return;
  const vxl::StringValue whole = first.text;
  // The last blank whose first part fits; else the first blank there is.
  int cut = -1;
  for (int at = vxl::FindTextReverse(whole, " "); at > 0;
       at = vxl::FindTextReverse(whole, " ", at - 1)) {
    cut = at;
    TextItem probe = first;
    probe.font = 0;
    probe.text = vxl::Mid(whole, 0, at);
    MeasureTextItem(setup, probe);
    if (probe.width <= room) break;
  }
  if (cut <= 0) return;
  first.text = vxl::Mid(whole, 0, cut);
  second.text = vxl::Mid(whole, cut + 1, -1);
  const int rowHeight = row.boxHeight + 1;
  for (int font = RowFont(who.screenWidth); font >= 0; --font) {
    first.font = font;
    second.font = font;
    MeasureTextItem(setup, first);
    MeasureTextItem(setup, second);
    if (font == 0 || (std::max(first.width, second.width) <= room &&
                      first.height + second.height <= rowHeight)) {
      break;
    }
  }
  first.y = row.boxY + (rowHeight - first.height - second.height) / 2;
  second.y = first.y + first.height;
  second.x = first.x;
}

int SeatAt(const TWhoIsPlaying& who, int from, int* kind, vxl::StringValue* name) {
  for (int i = std::max(from, 0); i < who.seats.Count(); ++i) {
    const SeatRow& row = who.seats[i];
    if (row.kind == kSeatInactive) continue;
    if (kind) *kind = row.kind;
    if (name) *name = row.nameItem.text;
    return row.seat;
  }
  return -1;
}

}  // namespace

int InitWhoIsPlaying(TWhoIsPlaying& who, const TSetup& setup, TLocalisation& loc) {
  const int sw = setup.screenWidth, sh = setup.screenHeight;
  who.screenWidth = sw;
  who.screenHeight = sh;
  who.buttonBarHeight = kButtonBarHeight;

  TextItem& title = who.titleItem;
  title = TextItem();
  PlainItem(title, 2);
  title.text = Localise(loc, "{{whoisplaying}}");
  title.colours = {vxl::ColourValue(0, 255, 0), vxl::ColourValue(0, 255, 0),
                   vxl::ColourValue(255, 255, 255), vxl::ColourValue(255, 255, 255)};
  MeasureTextItem(setup, title);
  title.x = (sw - title.width) / 2;
  title.y = 2;

  who.pointerSprite = SlotOf(setup, kSpriteGeneralPointer);

  // Only four seats have colours and pictures; more name slots would read
  // past them.
  const int seatCount = std::clamp(setup.nameSlots, 0, kMostSeats);
  who.seats.Redimension(0);
  if (seatCount == 0) return 1;

  const int top = title.height + 2 + 4;
  const int areaHeight = sh - kButtonBarHeight - 4 - top;
  const int rowHeight = areaHeight / seatCount;
  const int firstRow = top + (areaHeight % seatCount) / 2;
  const int font = RowFont(sw);
  for (int k = 1; k <= seatCount; ++k) {
    SeatRow row;
    row.seat = k;
    row.kind = kSeatInactive;
    row.ballSprite = SeatBallSprite(k, 3);
    row.ballWidth = ScaledSpriteWidth(setup, row.ballSprite, 1);
    row.ballHeight = ScaledSpriteHeight(setup, row.ballSprite, 1);
    const int rowY = firstRow + (k - 1) * rowHeight;
    row.boxX = 0;
    row.boxY = rowY;
    row.boxWidth = sw;
    row.boxHeight = rowHeight - 1;
    row.ballX = sw / 2;
    row.ballY = rowY + rowHeight / 2;
    row.ballAngle = 0;

    PlainItem(row.kindItem, font);
    PlainItem(row.nameItem, font);
    const SeatColours colours = SeatColoursOf(k);
    row.nameItem.colours = {colours.top, colours.top, colours.bottom, colours.bottom};
    // The font height does not depend on the text, so the rows' y can be
    // placed before the texts are known.
    MeasureTextItem(setup, row.kindItem);
    MeasureTextItem(setup, row.nameItem);
    row.kindItem.x = kEdgeGap;
    row.kindItem.y = rowY + (rowHeight - row.kindItem.height) / 2;
    row.nameItem.y = rowY + (rowHeight - row.nameItem.height) / 2;
    who.seats.Push(row);
    RefreshSeatRow(who, setup, k - 1);
  }
  return 1;
}

void LoadWhoIsPlayingTexts(TWhoIsPlaying& who, TLocalisation& loc) {
  who.backText = Localise(loc, "{{back}}");
  who.startText = Localise(loc, "{{startgame}}");
  who.onlineText = Localise(loc, "{{online}}");
  who.tooFewText = Localise(loc, "{{needatleast2players}}");
  who.inactiveText = Localise(loc, "{{inactive}}");
  who.humanText = Localise(loc, "{{human}}");
  who.computerTexts[0] = Localise(loc, "{{computer}} ({{strengtheasy}})");
  who.computerTexts[1] = Localise(loc, "{{computer}} ({{strengthmedium}})");
  who.computerTexts[2] = Localise(loc, "{{computer}} ({{strengthhard}})");
}

void RefreshSeatRow(TWhoIsPlaying& who, const TSetup& setup, int index) {
  if (index < 0 || index >= who.seats.Count()) return;
  SeatRow& row = who.seats[index];
  if (row.kind == kSeatInactive) {
    row.kindItem.text = who.inactiveText;
    row.nameItem.text = vxl::StringValue();
    row.kindItem.colours = {kGrey, kGrey, kGrey, kGrey};
  } else if (const int strength = ComputerStrengthOf(row.kind); strength > 0) {
    row.kindItem.text = who.computerTexts[strength - 1];
    row.nameItem.text = StoredPlayerName(setup, row.seat - 1);
    row.kindItem.colours = {kComputerBlue, kComputerBlue, kComputerBlue, kComputerBlue};
  } else {
    row.kindItem.text = who.humanText;
    row.nameItem.text = StoredPlayerName(setup, row.seat - 1);
    row.kindItem.colours = {kYellow, kYellow, kYellow, kYellow};
  }
  FitKindBesideBall(who, setup, row);
  FitBesideBall(who, setup, row, row.nameItem);
  row.nameItem.x = who.screenWidth - row.nameItem.width - kEdgeGap;
}

int FirstTakenSeat(const TWhoIsPlaying& who, int* kind, vxl::StringValue* name) {
  return SeatAt(who, 0, kind, name);
}

int NextTakenSeat(const TWhoIsPlaying& who, int after, int* kind, vxl::StringValue* name) {
  // Seat k sits at index k - 1, so the seat after `after` starts at index `after`.
  return SeatAt(who, after, kind, name);
}

int TakenSeatCount(const TWhoIsPlaying& who) {
  int n = 0;
  for (int i = 0; i < who.seats.Count(); ++i) {
    if (who.seats[i].kind != kSeatInactive) ++n;
  }
  return n;
}

int CycleSeatKind(int kind, int forward, int backward) {
  return ((kind + forward - backward) % kSeatKinds + kSeatKinds) % kSeatKinds;
}

int RowAt(const TWhoIsPlaying& who, int x, int y) {
  for (int i = 0; i < who.seats.Count(); ++i) {
    const SeatRow& row = who.seats[i];
    if (x >= row.boxX && x < row.boxX + row.boxWidth && y >= row.boxY &&
        y < row.boxY + row.boxHeight) {
      return i;
    }
  }
  return -1;
}

void OpenPlayerSetup(TSetup& setup, TWhoIsPlaying& who, TPointer& pointer) {
  const int sw = who.screenWidth, sh = who.screenHeight;
  pebbl_push_dialog(0, sh - kButtonBarHeight, sw - 1, kButtonBarHeight, 0);
  // Back on the left and the start on the right, where they always were;
  // online play between them.
  const int buttonWidth = sw / 3 - 6;
  pebbl_button(who.backId, who.backText, buttonWidth, 32);
  pebbl_button(who.onlineId, who.onlineText, buttonWidth, 32);
  pebbl_button(who.startId, who.startText, buttonWidth, 32);
  UseFixedFont(setup, 0);

  PlayMusic(setup, kMusicPlayerSetup, 1);
  TFrameTimer& timer = FrameTimer();
  TickFrameTimer(timer);

  // The kinds of the last visit stay. Every row is refreshed, not only the
  // taken ones, so that texts loaded since (another language) reach the
  // inactive rows too.
  for (int i = 0; i < who.seats.Count(); ++i) RefreshSeatRow(who, setup, i);
  SetPointerSprite(pointer, who.pointerSprite, -1);
  ResetPointer(pointer, -1, -1, 1);
  TickFrameTimer(timer);
  // Clicks count from here on: the reset above forgot the earlier ones.
  std::printf("setup: open\n");
  std::fflush(stdout);
}

int PlayerSetupFrame(TSetup& setup, TWhoIsPlaying& who, TPointer& pointer) {
  TFrameTimer& timer = FrameTimer();

  vxl::SetSmoothing(0);
  DrawTextItem(setup, who.titleItem, 0, 0);

  const int under = RowAt(who, PointerX(pointer), PointerY(pointer));
  if (under >= 0) DrawHighlight(who.seats[under]);

  for (int i = 0; i < who.seats.Count(); ++i) {
    SeatRow& row = who.seats[i];
    vxl::SetAlphaMode(0);
    DrawSpriteAt(setup, row.ballSprite, -1, row.ballX, row.ballY, row.ballAngle, 1.0, 0);
    DrawTextItem(setup, row.nameItem, 0, 0);
    DrawTextItem(setup, row.kindItem, 0, 0);
    if (row.kindMore.text.length() > 0) DrawTextItem(setup, row.kindMore, 0, 0);
    if (row.kind != kSeatInactive) {
      // fmod keeps the angle in range even after a long frame (a message box).
      row.ballAngle = std::fmod(row.ballAngle + kTurnPerFrame * timer.speedFactor, 360.0);
    }
  }

  vxl::SetAlphaMode(-1.0);
  UseFixedFont(setup, 0);
  pebbl_show(0);
  DrawPointer(pointer);
  vxl::ShowScreen();

  if (under >= 0) {
    SeatRow& row = who.seats[under];
    const int left = PointerClicked(pointer, 0), right = PointerClicked(pointer, 1);
    const int kind = CycleSeatKind(row.kind, left, right);
    if (kind != row.kind) {
      row.kind = kind;
      // Said on standard output so that a script driving the set-up knows each
      // click has landed before it makes the next one or starts the match.
      const int strength = ComputerStrengthOf(kind);
      if (strength > 0) {
        std::printf("setup: seat %d computer%d\n", row.seat, strength);
      } else {
        std::printf("setup: seat %d %s\n", row.seat, kind == kSeatHuman ? "human" : "inactive");
      }
      std::fflush(stdout);
    }
    RefreshSeatRow(who, setup, under);
  }

  if (pebbl_get(who.backId, "CLICKED") != 0) {
    pebbl_pop_dialog();
    return kSetupBack;
  }
  if (pebbl_get(who.onlineId, "CLICKED") != 0) {
    pebbl_pop_dialog();
    return kSetupOnline;
  }
  if (pebbl_get(who.startId, "CLICKED") != 0) {
    if (TakenSeatCount(who) < 2) {
      UseFixedFont(setup, 0);
      ShowMessage(setup, who.tooFewText);
    } else {
      pebbl_pop_dialog();
      return kSetupStarts;
    }
  }

  TickFrameTimer(timer);
  UpdatePointer(pointer);
  return kSetupContinues;
}

int RunPlayerSetup(TSetup& setup, TWhoIsPlaying& who, TPointer& pointer) {
  OpenPlayerSetup(setup, who, pointer);
  for (;;) {
    const int result = PlayerSetupFrame(setup, who, pointer);
    if (result != kSetupContinues) return result;
  }
}

}  // namespace quarx
