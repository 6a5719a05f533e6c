// The hiscore screen: layout, the scrolling rows and its frame loop.
#include "game/front/hiscore_screen.h"

#include <algorithm>
#include <cmath>

#include "game/data/hiscore_service.h"
#include "game/data/localisation.h"
#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/ui/pointer.h"
#include "game/ui/frame_timer.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/text.h"
#include "runtime/gfx/canvas.h"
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
constexpr int kRowsCanvas = 0;

bool g_rowsCanvas = true;

// The last `count` bytes of `text` (all of it when shorter).
vxl::StringValue LastBytes(const vxl::StringValue& text, int count) {
  const int from = text.length() > count ? text.length() - count : 0;
  return vxl::Mid(text, from, -1);
}

}  // namespace

int InitHiscoreScreen(THiscoreScreen& screen, const TSetup& setup) {
  const int sw = setup.screenWidth, sh = setup.screenHeight;
  screen.screenWidth = sw;
  screen.screenHeight = sh;
  screen.barHeight = pebbl_control_height() / 2 * 2 + 8;
  screen.barX = 0;
  screen.barY = sh - screen.barHeight;
  screen.barWidth = sw - 1;

  TextItem& title = screen.titleItem;
  PlainItem(title, screen.titleText, 3, kMagenta);
  MeasureTextItem(setup, title);
  title.x = (sw - title.width) / 2;
  title.y = 0;

  screen.listX = 0;
  screen.listY = title.height;
  screen.listWidth = sw - 1;
  screen.listHeight = screen.barY - screen.listY - 4;

  TextItem& unreachable = screen.unreachableItem;
  PlainItem(unreachable, screen.unreachableText, 1, kWhite);
  MeasureTextItem(setup, unreachable);
  unreachable.x = (sw - unreachable.width) / 2;
  unreachable.y = screen.listY + (screen.listHeight - unreachable.height) / 2;
  screen.serviceUnreachable = 0;

  screen.pointerSprite = SlotOf(setup, kSpriteGeneralPointer);
  // Rows laid out for another size would be drawn at the wrong places.
  screen.lines = vxl::ArrayValue<HiscoreLine>();
  screen.contentHeight = 0;
  screen.rowsInCanvas = 0;
  ResetHiscoreScroll(screen);
  return 1;
}

void LoadHiscoreScreenTexts(THiscoreScreen& screen, TLocalisation& loc) {
  screen.titleText = Localise(loc, "{{hiscores}}");
  screen.unreachableText = Localise(loc, "{{serviceunreachable}}");
  screen.backText = Localise(loc, "{{back}}");
  screen.replaysText = Localise(loc, "{{replays}}");
}

vxl::StringValue HiscoreScoreText(int score) {
  return LastBytes(vxl::StringValue("000000") + score, 6);
}

vxl::StringValue HiscoreRankText(int rank) {
  return LastBytes(vxl::StringValue("00") + rank, 2);
}

void LayOutHiscoreRows(THiscoreScreen& screen, const THiscore& hiscore, const TSetup& setup,
                       const vxl::ArrayValue<HiscoreRow>& rows) {
  const int sw = screen.screenWidth;
  screen.lines = vxl::ArrayValue<HiscoreLine>();
  int y = 0;
  for (int i = 0; i < rows.Size(); ++i) {
    HiscoreRow row = rows[i];
    const int rank = i + 1;
    HiscoreLine line;
    // The internet table is padded to 25 with filler rows; shown with this
    // machine's platform and flag they would pass for results. Only the rank
    // is left of them.
    const bool filler = row.name == hiscore.emptyName && row.score == 0;
    const bool blank = filler && screen.source == kHiscoreInternet;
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
    if (!blank && screen.flagLookup && screen.flagWidth > 0 && screen.flagHeight > 0) {
      line.flagSprite = screen.flagLookup(row.country);
    }
    line.flagX = sw - screen.flagWidth - kFlagMargin;
    line.flagY = y + (height - screen.flagHeight) / 2;

    line.backX = 0;
    line.backY = y;
    line.backWidth = sw;
    line.backHeight = height;
    line.backColour = rank % 2 == 1 ? kOddRow : kEvenRow;

    screen.lines.Push(line);
    y += height + kRowGap;
  }
  screen.contentHeight = y;
  screen.rowsInCanvas = 0;
  const int shown = screen.listHeight - screen.listHeight % 4 + 4;
  screen.largestOffset = y - shown;
  // Rows the list cannot hold at once must scroll into view.
  screen.autoScroll = screen.largestOffset > 0 ? 1 : 0;
}

void ResetHiscoreScroll(THiscoreScreen& screen) {
  screen.scrollOffset = 0;
  screen.scrollDirection = 1;
  screen.scrollPause = kHiscorePause;
}

void StepHiscoreScroll(THiscoreScreen& screen, double speedFactor) {
  if (screen.scrollPause > 0) {
    screen.scrollPause -= speedFactor;
    return;
  }
  if (screen.autoScroll) {
    screen.scrollOffset += speedFactor * kHiscoreScrollStep * screen.scrollDirection;
  }
  if (screen.scrollOffset < 0 || screen.scrollOffset > screen.largestOffset) {
    screen.scrollDirection = -screen.scrollDirection;
    screen.scrollPause = kHiscorePause;
  }
}

void LoadShownHiscores(const HiscoreScreenRecords& r) {
  THiscoreScreen& screen = r.screen;
  THiscore& hiscore = r.hiscore;
  vxl::ArrayValue<HiscoreRow> rows;
  if (screen.source == kHiscoreInternet) {
    // The fetch blocks for up to seconds: show that something is going on.
    pebbl_busy(1, -1);
    TransferTable(hiscore, r.setup, TableTransfer::kRead, screen.source, screen.kind, rows);
    pebbl_busy(0, -1);
    screen.serviceUnreachable = LastFetchAnswered() ? 0 : 1;
  } else {
    TransferTable(hiscore, r.setup, TableTransfer::kRead, screen.source, screen.kind, rows);
    screen.serviceUnreachable = 0;
  }
  LayOutHiscoreRows(screen, hiscore, r.setup, rows);
  ResetHiscoreScroll(screen);
  // The load is not part of the next frame's time.
  TickFrameTimer(FrameTimer());
}

void OpenHiscores(const HiscoreScreenRecords& r) {
  THiscoreScreen& screen = r.screen;
  const THiscore& hiscore = r.hiscore;
  TSetup& setup = r.setup;
  SetPointerSprite(r.pointer, screen.pointerSprite, -1);
  ResetPointer(r.pointer, -1, -1, 0);
  UseFixedFont(setup, 0);
  screen.source = kHiscoreLocal;
  screen.kind = 0;
  const int buttonWidth = screen.barWidth / 4 - 4;
  const int buttonHeight = pebbl_control_height();
  pebbl_push_dialog(screen.barX, screen.barY, screen.barWidth, screen.barHeight, 0);
  pebbl_button(screen.locWebId, hiscore.sourceNames[screen.source], buttonWidth, buttonHeight);
  pebbl_button(screen.modeId, hiscore.matchNames[screen.kind], buttonWidth, buttonHeight);
  pebbl_button(screen.replaysId, screen.replaysText, buttonWidth, buttonHeight);
  pebbl_button(screen.backId, screen.backText, buttonWidth, buttonHeight);
  TickFrameTimer(FrameTimer());
  LoadShownHiscores(r);
}

namespace {

// The rows at `dy` in the viewport in use, those that reach into 0 ...
// `height` (all of them, untraced, when `height` is negative: into the canvas).
void DrawRows(const HiscoreScreenRecords& r, int dy, int height) {
  auto text = [&r, dy, height](const TextItem& item) {
    if (height >= 0) {
      DrawTextItem(r.setup, item, 0, dy);
    } else {
      DrawTextItemUntraced(r.setup, item, 0, dy);
    }
  };
  const THiscoreScreen& screen = r.screen;
  for (int i = 0; i < screen.lines.Size(); ++i) {
    const HiscoreLine& line = screen.lines[i];
    const int top = line.backY + dy;
    if (height >= 0 && (top + line.backHeight < 0 || top > height)) continue;  // out of sight
    vxl::SetAlphaMode(-1);
    vxl::DrawRectangle(line.backX, top, line.backWidth, line.backHeight, line.backColour);
    if (line.flagSprite >= 0) {
      vxl::SetAlphaMode(0);
      vxl::StretchSprite(line.flagSprite, line.flagX, line.flagY + dy, screen.flagWidth,
                         screen.flagHeight);
    }
    text(line.rankItem);
    text(line.nameItem);
    text(line.scoreItem);
    text(line.platformItem);
  }
}

// The rows in view copied from the canvas (drawn into it first when it does
// not hold them); false when there is no canvas to be had. The list's
// viewport is in use.
bool CopyRows(const HiscoreScreenRecords& r, int dy) {
  THiscoreScreen& screen = r.screen;
  if (!g_rowsCanvas || screen.lines.Size() == 0) return false;
  if (!screen.rowsInCanvas || !vxl::CanvasReady(kRowsCanvas)) {
    // Room below the last row for a flag taller than its row.
    const int height = screen.contentHeight + std::max(screen.flagHeight, 0) + kRowGap;
    if (!vxl::MakeCanvas(kRowsCanvas, screen.listWidth, height)) return false;
    vxl::DrawIntoCanvas(kRowsCanvas);
    DrawRows(r, 0, -1);
    vxl::DrawIntoCanvas(-1);
    vxl::SetViewport(screen.listX, screen.listY, screen.listWidth, screen.listHeight);
    screen.rowsInCanvas = 1;
  }
  vxl::CopyCanvas(kRowsCanvas, 0, -dy, screen.listWidth, screen.listHeight, 0, 0);
  // The trace lists what the frame shows, as drawing the rows would.
  for (int i = 0; i < screen.lines.Size(); ++i) {
    const HiscoreLine& line = screen.lines[i];
    const int top = line.backY + dy;
    if (top + line.backHeight < 0 || top > screen.listHeight) continue;
    TraceTextItem(r.setup, line.rankItem, 0, dy);
    TraceTextItem(r.setup, line.nameItem, 0, dy);
    TraceTextItem(r.setup, line.scoreItem, 0, dy);
    TraceTextItem(r.setup, line.platformItem, 0, dy);
  }
  return true;
}

}  // namespace

void SetHiscoreRowsCanvas(bool on) {
  g_rowsCanvas = on;
}

void ReleaseHiscoreRowsCanvas(THiscoreScreen& screen) {
  vxl::FreeCanvas(kRowsCanvas);
  screen.rowsInCanvas = 0;
}

void DrawHiscores(const HiscoreScreenRecords& r) {
  const THiscoreScreen& screen = r.screen;
  const int sw = screen.screenWidth;
  vxl::SetViewport(0, 0, 0, 0);
  DrawTextItem(r.setup, screen.titleItem, 0, 0);
  vxl::SetAlphaMode(0);
  vxl::DrawLine(0, screen.listY - 1, sw - 1, screen.listY - 1, kYellow);
  vxl::DrawLine(0, screen.barY - 2, sw - 1, screen.barY - 2, kYellow);

  // The list's rectangle clips the rows, and its top-left corner is their
  // origin.
  vxl::SetViewport(screen.listX, screen.listY, screen.listWidth, screen.listHeight);
  const int dy = -static_cast<int>(std::floor(screen.scrollOffset));
  if (!CopyRows(r, dy)) DrawRows(r, dy, screen.listHeight);
  vxl::SetViewport(0, 0, 0, 0);
  if (screen.serviceUnreachable) {
    // Over the rows, on a band of its own so that it reads on any of them.
    const TextItem& note = screen.unreachableItem;
    vxl::SetAlphaMode(0);
    vxl::DrawRectangle(0, note.y - kRowGap, sw, note.height + 2 * kRowGap, kOddRow);
    DrawTextItem(r.setup, note, 0, 0);
  }
}

int HiscoresFrame(const HiscoreScreenRecords& r) {
  THiscoreScreen& screen = r.screen;
  const THiscore& hiscore = r.hiscore;
  TPointer& pointer = r.pointer;
  TFrameTimer& timer = FrameTimer();
  DrawHiscores(r);
  vxl::SetAlphaMode(-1);
  UseFixedFont(r.setup, 0);
  pebbl_show(0);
  DrawPointer(pointer);
  vxl::ShowScreen();
  UpdatePointer(pointer);
  TickFrameTimer(timer);

  if (pebbl_get(screen.locWebId, "CLICKED") != 0) {
    screen.source = HiscoreSource((screen.source + 1) % kHiscoreSources);
    pebbl_set(screen.locWebId, "TEXT", hiscore.sourceNames[screen.source]);
    LoadShownHiscores(r);
  } else if (pebbl_get(screen.modeId, "CLICKED") != 0) {
    screen.kind = (screen.kind + 1) % kHiscoreTables;
    pebbl_set(screen.modeId, "TEXT", hiscore.matchNames[screen.kind]);
    LoadShownHiscores(r);
  } else if (pebbl_get(screen.replaysId, "CLICKED") != 0) {
    pebbl_pop_dialog();
    ReleaseHiscoreRowsCanvas(screen);
    return kHiscoresReplays;
  } else if (pebbl_get(screen.backId, "CLICKED") != 0) {
    pebbl_pop_dialog();
    ReleaseHiscoreRowsCanvas(screen);
    return kHiscoresLeft;
  } else {
    StepHiscoreScroll(screen, timer.speedFactor);
  }
  return kHiscoresContinue;
}

int RunHiscores(const HiscoreScreenRecords& r) {
  OpenHiscores(r);
  int result = kHiscoresContinue;
  while ((result = HiscoresFrame(r)) == kHiscoresContinue) {
  }
  return result;
}

}  // namespace quarx
