// The hiscore screen: layout, the scrolling rows and its frame loop.
#include "game/front/hiscore_screen.h"

#include <cmath>

#include "game/data/hiscore_service.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/ui/pointer.h"
#include "game/ui/frame_timer.h"
#include "game/shell/game.h"
#include "gui/pebbl.h"
#include "runtime/core/frame.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"

namespace quarx {
namespace {

constexpr int kMagenta = vxl::ColourValue(255, 0, 255);
constexpr int kCyan = vxl::ColourValue(0, 255, 255);
constexpr int kYellow = vxl::ColourValue(255, 255, 0);
constexpr int kWhite = vxl::ColourValue(255, 255, 255);
constexpr int kOddRow = vxl::ColourValue(32, 32, 32);
constexpr int kEvenRow = vxl::ColourValue(64, 64, 64);
constexpr int kRowGap = 4;
constexpr int kFlagMargin = 4;

void PlainItem(TextItem& item, const vxl::StringValue& text, int font, int colour) {
  item = TextItem();
  item.text = text;
  item.font = font;
  item.colourSlot = 7;
  item.shadowOffset = 0;
  item.alpha = 0;
  item.colours = {colour, colour, colour, colour};
}

// The last `count` bytes of `text` (all of it when shorter).
vxl::StringValue LastBytes(const vxl::StringValue& text, int count) {
  const int from = text.length() > count ? text.length() - count : 0;
  return vxl::Mid(text, from, -1);
}

}  // namespace

int InitHiscoreScreen(THiscore& hiscore, TGame& game) {
  const TSetup& setup = game.setup;
  const int sw = setup.screenWidth, sh = setup.screenHeight;
  hiscore.screenWidth = sw;
  hiscore.screenHeight = sh;
  hiscore.barHeight = pebbl_control_height() / 2 * 2 + 8;
  hiscore.barX = 0;
  hiscore.barY = sh - hiscore.barHeight;
  hiscore.barWidth = sw - 1;

  TextItem& title = hiscore.titleItem;
  PlainItem(title, hiscore.titleText, 3, kMagenta);
  MeasureTextItem(setup, title);
  title.x = (sw - title.width) / 2;
  title.y = 0;

  hiscore.listX = 0;
  hiscore.listY = title.height;
  hiscore.listWidth = sw - 1;
  hiscore.listHeight = hiscore.barY - hiscore.listY - 4;

  TextItem& unreachable = hiscore.unreachableItem;
  PlainItem(unreachable, hiscore.unreachableText, 1, kWhite);
  MeasureTextItem(setup, unreachable);
  unreachable.x = (sw - unreachable.width) / 2;
  unreachable.y = hiscore.listY + (hiscore.listHeight - unreachable.height) / 2;
  hiscore.serviceUnreachable = 0;

  hiscore.pointerSprite = SpriteSlot(setup, kSpriteGeneralPointer);
  // Rows laid out for another size would be drawn at the wrong places.
  hiscore.lines = vxl::ArrayValue<HiscoreLine>();
  ResetHiscoreScroll(hiscore);
  return 1;
}

vxl::StringValue HiscoreScoreText(int score) {
  return LastBytes(vxl::StringValue("000000") + score, 6);
}

vxl::StringValue HiscoreRankText(int rank) {
  return LastBytes(vxl::StringValue("00") + rank, 2);
}

void LayOutHiscoreRows(THiscore& hiscore, const TSetup& setup,
                       const vxl::ArrayValue<HiscoreRow>& rows) {
  const int sw = hiscore.screenWidth;
  hiscore.lines = vxl::ArrayValue<HiscoreLine>();
  int y = 0;
  for (int i = 0; i < rows.Size(); ++i) {
    HiscoreRow row = rows[i];
    const int rank = i + 1;
    HiscoreLine line;
    // The internet table is padded to 25 with filler rows; shown with this
    // machine's platform and flag they would pass for results. Only the rank
    // is left of them.
    const bool filler = row.name == hiscore.emptyName && row.score == 0;
    const bool blank = filler && hiscore.source == kHiscoreInternet;
    if (blank) {
      row.name.Clear();
      row.platform.Clear();
      row.country.Clear();
    }

    // Control codes would switch the font's colour slot for every later text.
    PlainItem(line.nameItem, CleanHiscoreText(row.name, hiscore.maxNameLength), 2, kCyan);
    MeasureTextItem(setup, line.nameItem);
    line.nameItem.x = (sw - line.nameItem.width) / 2;
    line.nameItem.y = y;

    PlainItem(line.scoreItem, blank ? vxl::StringValue() : HiscoreScoreText(row.score), 3, kYellow);
    MeasureTextItem(setup, line.scoreItem);
    line.scoreItem.x = (sw - line.scoreItem.width) / 2;
    line.scoreItem.y = y + line.nameItem.height;

    PlainItem(line.platformItem, CleanHiscoreText(row.platform, kHiscorePlatformLength), 1,
              kYellow);
    MeasureTextItem(setup, line.platformItem);
    line.platformItem.x = (sw - line.platformItem.width) / 2;
    line.platformItem.y = line.scoreItem.y + line.scoreItem.height;

    const int height = line.nameItem.height + line.scoreItem.height + line.platformItem.height;

    PlainItem(line.rankItem, HiscoreRankText(rank), 1, kWhite);
    MeasureTextItem(setup, line.rankItem);
    line.rankItem.x = kFlagMargin;  // the margin the flags keep on the right
    line.rankItem.y = y + (height - line.rankItem.height) / 2;

    line.flagSprite = -1;
    if (!blank && hiscore.flagLookup && hiscore.flagWidth > 0 && hiscore.flagHeight > 0) {
      line.flagSprite = hiscore.flagLookup(row.country);
    }
    line.flagX = sw - hiscore.flagWidth - kFlagMargin;
    line.flagY = y + (height - hiscore.flagHeight) / 2;

    line.backX = 0;
    line.backY = y;
    line.backWidth = sw;
    line.backHeight = height;
    line.backColour = rank % 2 == 1 ? kOddRow : kEvenRow;

    hiscore.lines.Push(line);
    y += height + kRowGap;
  }
  const int shown = hiscore.listHeight - hiscore.listHeight % 4 + 4;
  hiscore.largestOffset = y - shown;
  // Rows the list cannot hold at once must scroll into view.
  hiscore.autoScroll = hiscore.largestOffset > 0 ? 1 : 0;
}

void ResetHiscoreScroll(THiscore& hiscore) {
  hiscore.scrollOffset = 0;
  hiscore.scrollDirection = 1;
  hiscore.scrollPause = kHiscorePause;
}

void StepHiscoreScroll(THiscore& hiscore, double speedFactor) {
  if (hiscore.scrollPause > 0) {
    hiscore.scrollPause -= speedFactor;
    return;
  }
  if (hiscore.autoScroll) {
    hiscore.scrollOffset += speedFactor * kHiscoreScrollStep * hiscore.scrollDirection;
  }
  if (hiscore.scrollOffset < 0 || hiscore.scrollOffset > hiscore.largestOffset) {
    hiscore.scrollDirection = -hiscore.scrollDirection;
    hiscore.scrollPause = kHiscorePause;
  }
}

void LoadShownHiscores(TGame& game) {
  THiscore& hiscore = game.hiscore;
  vxl::ArrayValue<HiscoreRow> rows;
  if (hiscore.source == kHiscoreInternet) {
    // The fetch blocks for up to seconds: show that something is going on.
    pebbl_busy(1, -1);
    TransferTable(hiscore, game.setup, kHiscoreRead, hiscore.source, hiscore.kind, rows);
    pebbl_busy(0, -1);
    hiscore.serviceUnreachable = LastFetchAnswered() ? 0 : 1;
  } else {
    TransferTable(hiscore, game.setup, kHiscoreRead, hiscore.source, hiscore.kind, rows);
    hiscore.serviceUnreachable = 0;
  }
  LayOutHiscoreRows(hiscore, game.setup, rows);
  ResetHiscoreScroll(hiscore);
  // The load is not part of the next frame's time.
  TickFrameTimer(FrameTimer());
}

void OpenHiscores(TGame& game) {
  THiscore& hiscore = game.hiscore;
  TSetup& setup = game.setup;
  SetPointerSprite(game.pointer, hiscore.pointerSprite, -1);
  ResetPointer(game.pointer, -1, -1, 0);
  UseFixedFont(setup, 0);
  hiscore.source = kHiscoreLocal;
  hiscore.kind = 0;
  const int buttonWidth = hiscore.barWidth / 3 - 4;
  const int buttonHeight = pebbl_control_height();
  pebbl_push_dialog(hiscore.barX, hiscore.barY, hiscore.barWidth, hiscore.barHeight, 0);
  pebbl_button(hiscore.locWebId, hiscore.sourceNames[hiscore.source], buttonWidth, buttonHeight);
  pebbl_button(hiscore.modeId, hiscore.matchNames[hiscore.kind], buttonWidth, buttonHeight);
  pebbl_button(hiscore.backId, hiscore.backText, buttonWidth, buttonHeight);
  TickFrameTimer(FrameTimer());
  LoadShownHiscores(game);
}

void DrawHiscores(TGame& game) {
  THiscore& hiscore = game.hiscore;
  const int sw = hiscore.screenWidth;
  vxl::SetViewport(0, 0, 0, 0);
  DrawTextItem(game, hiscore.titleItem, 0, 0);
  vxl::SetAlphaMode(0);
  vxl::DrawLine(0, hiscore.listY - 1, sw - 1, hiscore.listY - 1, kYellow);
  vxl::DrawLine(0, hiscore.barY - 2, sw - 1, hiscore.barY - 2, kYellow);

  // The list's rectangle clips the rows, and its top-left corner is their
  // origin.
  vxl::SetViewport(hiscore.listX, hiscore.listY, hiscore.listWidth, hiscore.listHeight);
  const int dy = -static_cast<int>(std::floor(hiscore.scrollOffset));
  for (int i = 0; i < hiscore.lines.Size(); ++i) {
    const HiscoreLine& line = hiscore.lines[i];
    const int top = line.backY + dy;
    if (top + line.backHeight < 0 || top > hiscore.listHeight) continue;  // out of sight
    vxl::SetAlphaMode(-1);
    vxl::DrawRectangle(line.backX, top, line.backWidth, line.backHeight, line.backColour);
    if (line.flagSprite >= 0) {
      vxl::SetAlphaMode(0);
      vxl::StretchSprite(line.flagSprite, line.flagX, line.flagY + dy, hiscore.flagWidth,
                         hiscore.flagHeight);
    }
    DrawTextItem(game, line.rankItem, 0, dy);
    DrawTextItem(game, line.nameItem, 0, dy);
    DrawTextItem(game, line.scoreItem, 0, dy);
    DrawTextItem(game, line.platformItem, 0, dy);
  }
  vxl::SetViewport(0, 0, 0, 0);
  if (hiscore.serviceUnreachable) {
    // Over the rows, on a band of its own so that it reads on any of them.
    const TextItem& note = hiscore.unreachableItem;
    vxl::SetAlphaMode(0);
    vxl::DrawRectangle(0, note.y - kRowGap, sw, note.height + 2 * kRowGap, kOddRow);
    DrawTextItem(game, note, 0, 0);
  }
}

int HiscoresFrame(TGame& game) {
  THiscore& hiscore = game.hiscore;
  TPointer& pointer = game.pointer;
  TFrameTimer& timer = FrameTimer();
  DrawHiscores(game);
  vxl::SetAlphaMode(-1);
  UseFixedFont(game.setup, 0);
  pebbl_show(0);
  DrawPointer(pointer);
  vxl::ShowScreen();
  UpdatePointer(pointer);
  TickFrameTimer(timer);

  if (pebbl_get(hiscore.locWebId, "CLICKED") != 0) {
    hiscore.source = (hiscore.source + 1) % kHiscoreSources;
    pebbl_set(hiscore.locWebId, "TEXT", hiscore.sourceNames[hiscore.source]);
    LoadShownHiscores(game);
  } else if (pebbl_get(hiscore.modeId, "CLICKED") != 0) {
    hiscore.kind = (hiscore.kind + 1) % kHiscoreTables;
    pebbl_set(hiscore.modeId, "TEXT", hiscore.matchNames[hiscore.kind]);
    LoadShownHiscores(game);
  } else if (pebbl_get(hiscore.backId, "CLICKED") != 0) {
    pebbl_pop_dialog();
    return kHiscoresLeft;
  } else {
    StepHiscoreScroll(hiscore, timer.speedFactor);
  }
  return kHiscoresContinue;
}

void RunHiscores(TGame& game) {
  OpenHiscores(game);
  while (HiscoresFrame(game) == kHiscoresContinue) {
  }
}

}  // namespace quarx
