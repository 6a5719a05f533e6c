// The title screen and main menu.
#include "game/shell/title.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <malloc.h>
#include <cstdlib>
#include <cstring>

#include "game/data/media.h"
#include "game/data/media_access.h"
#include "game/front/hiscore_screen.h"
#include "game/front/instructions.h"
#include "game/front/options_dialog.h"
#include "game/shell/game.h"
#include "game/ui/dialogs.h"
#include "game/ui/frame_timer.h"
#include "game/ui/pointer.h"
#include "runtime/app/app.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/gfx/renderer.h"
#include "runtime/gfx/sprite.h"
#include "runtime/input/input.h"

namespace quarx {

namespace {

struct ButtonWord {
  const char* word;
  MenuAction action;
};
constexpr ButtonWord kButtons[] = {
    {"leaguegame", kMenuLeague}, {"singlegame", kMenuSingle},         {"upto3", kMenuSeries},
    {"options", kMenuOptions},   {"instructions", kMenuInstructions}, {"hiscores", kMenuHiscores},
    {"quitgame", kMenuQuit},
};

constexpr int kFirstRowButtons = 4;
constexpr double kGrowthRate = 0.075;
// Buttons stand 1.5 widths (and heights) apart, centre to centre: two
// neighbours, one still shrinking and one growing, stay clear of each other
// below that.
constexpr double kLargestZoom = 1.45;
// The credit keeps the screen's usual margin from the left edge.
constexpr int kCreditMargin = 4;
constexpr double kFadeStep = 0.03;
constexpr double kQuitFade = 0.9;
constexpr int kFramesBeforeTrim = 3;
const char* const kCredit = "(c) 2026 The Quarx team";

int Yellow() {
  return vxl::ColourValue(255, 255, 0);
}

// The small fixed font's character height.
int SmallFontHeight(const TSetup& setup) {
  UseFixedFont(setup, 0);
  int w = 0, h = 0;
  vxl::GlyphSize(&w, &h);
  return h;
}

// The credit line, cut so that it ends 8 pixels before the version line.
vxl::StringValue FittedCredit(const TTitle& title) {
  vxl::StringValue credit = kCredit;
  while (!credit.empty() && vxl::TextWidth(credit, 1) > title.versionX - 8 - kCreditMargin) {
    credit.Truncate(credit.length() - 1);
  }
  return credit;
}

// Places the buttons in the area below the version line.
void PlaceButtons(TTitle& title, TGame& game) {
  const TSetup& setup = game.setup;
  const int count = title.items.Count();
  if (count == 0) return;
  for (int k = 0; k < count; ++k) {
    MenuItem& item = title.items[k];
    item.width = ScaledSpriteWidth(setup, item.sprite, 1);
    item.height = ScaledSpriteHeight(setup, item.sprite, 1);
    item.growth = 0;
    item.zoom = 1.0;
    item.label.font = title.labelFont;
    MeasureTextItem(setup, item.label);
    item.label.x = (title.screenWidth - item.label.width) / 2;
    item.label.y = title.screenHeight - item.label.height;
  }
  const double w = title.items[0].width;
  const double h = title.items[0].height;
  const double cx = 1.5 * w + 4;
  const double cy = 1.5 * h + 4;
  const double areaTop = title.smallFontHeight + title.textY;
  const double areaHeight = title.menuHeight;
  auto rowStart = [&](int inRow) {
    return w / 2 + (title.screenWidth - ((inRow - 1) * cx + w)) / 2;
  };
  int inRow = std::min(count, kFirstRowButtons);
  double x = rowStart(inRow);
  double y = h / 2 + (areaHeight - cy - h) / 2 + areaTop;
  const double firstY = y;
  for (int k = 0; k < count; ++k) {
    if (k > 0 && k % kFirstRowButtons == 0) {
      inRow = std::min(count - k, kFirstRowButtons);
      x = rowStart(inRow);
      y += cy;
    }
    title.items[k].centreX = x;
    title.items[k].centreY = y;
    x += cx;
  }
  title.menuTop = firstY - h;
  title.menuSpan = y - title.menuTop + h;
}

// A closed question over the faded screen: 1 yes, -1 no.
int AskQuit(TGame& game) {
  TQuery query = game.query;
  query.queryTitle = game.title.quitTitle;
  return AskQuery(game.pointer, query, game.title.quitText, game.fade.sprite, -0.2, 2);
}

MenuScreens ScreensOf(const TTitle& title) {
  MenuScreens s = title.screens;
  if (!s.options) s.options = RunOptionsDialog;
  if (!s.instructions) s.instructions = RunInstructions;
  if (!s.hiscores) s.hiscores = RunHiscores;
  if (!s.askQuit) s.askQuit = AskQuit;
  return s;
}

// With QUARX_TEXTURE_REPORT=1 the title lists the textures the game holds
// there (what the memory figures look at): the total GL keeps, then each
// sprite slot's image and texture sizes, and the pictures that wait for their
// first use.
void ReportTexturesIfAsked() {
  const char* asked = std::getenv("QUARX_TEXTURE_REPORT");
  if (!asked || std::strcmp(asked, "1") != 0) return;
  std::printf("textures: %d live, %lld KiB\n", vxl::LiveTextureCount(),
              vxl::LiveTextureBytes() / 1024);
  for (int slot = 0; slot < vxl::kSpriteSlotCount; ++slot) {
    const vxl::SpriteSlot& s = vxl::SpriteSlotRecord(slot);
    const bool waits = slot <= vxl::kLastSpriteSlot && vxl::SlotWaitsForUse(slot);
    if (!s.texture && !waits) continue;
    std::printf("textures: slot %d image %dx%d texture %dx%d%s\n", slot, s.imageWidth,
                s.imageHeight, s.textureWidth, s.textureHeight,
                waits ? " (waits for its first use)" : s.mipTexture ? " +mipmaps" : "");
  }
}

void RestorePointer(TGame& game) {
  SetPointerSprite(game.pointer, game.title.pointerSprite, -1);
  ResetPointer(game.pointer, -1, -1, 0);
}

}  // namespace

void LoadTitleTexts(TTitle& title, TGame& game) {
  title.items = vxl::ArrayValue<MenuItem>();
  for (const ButtonWord& b : kButtons) {
    MenuItem item;
    item.action = b.action;
    item.label.text = Localise(game, vxl::StringValue("{{") + b.word + "}}");
    item.label.shadowOffset = 0;
    item.label.alpha = 0;
    item.label.colourSlot = 7;
    item.label.colours = {Yellow(), Yellow(), Yellow(), Yellow()};
    title.items.Push(item);
  }
  title.quitText = Localise(game, "{{quit}}");
  title.quitTitle = Localise(game, "{{query}}");
  // Laid out again when the media are there; before the first layout the
  // sizes are not known yet.
  if (title.screenWidth > 0) PlaceButtons(title, game);
}

int InitTitle(TTitle& title, TGame& game) {
  const TSetup& setup = game.setup;
  // The small font is measured at every layout, and the version line in the
  // font it is drawn in, so a re-initialisation lays out as the first start.
  title.smallFontHeight = SmallFontHeight(setup);
  title.versionFont = 1;
  title.screenWidth = setup.screenWidth;
  title.screenHeight = setup.screenHeight;
  title.bannerSprite = kSpriteTitle;
  title.bannerWidth = title.screenWidth;
  title.bannerHeight = title.screenWidth / 4;
  title.versionText = setup.versionText;
  UseFixedFont(setup, title.versionFont);
  // The same margin on the right as the credit has on the left.
  title.versionX = title.screenWidth - kCreditMargin - vxl::TextWidth(title.versionText, 1);
  // The credit shares the version line's font: the small font has dark ink
  // for the toolkit's white dialogs and would vanish on the black screen.
  title.creditText = FittedCredit(title);
  UseFixedFont(setup, 0);
  title.labelFont = TitleLabelFont(setup);
  TextItem probe;
  probe.font = title.labelFont;
  probe.text = "Xg";
  MeasureTextItem(setup, probe);
  title.labelBottom = title.screenHeight - probe.height;
  title.textY = title.bannerHeight + 2;
  title.menuHeight = title.labelBottom - (title.smallFontHeight + title.bannerHeight) - 2;
  PlaceButtons(title, game);
  title.pointerSprite = SlotOf(setup, kSpriteGeneralPointer);
  return 1;
}

int InitTTitle(TGame& game) {
  return InitTitle(game.title, game);
}

void ReleaseFadeSprite(TGame& game) {
  if (game.fade.sprite >= 0) vxl::EmptySlot(game.fade.sprite);
  game.fade.sprite = -1;
}

void ReleaseTitleLists(TGame& game) {
  game.title.items = vxl::ArrayValue<MenuItem>();
}

void DrawTitle(TTitle& title, TGame& game) {
  const TSetup& setup = game.setup;
  vxl::SetAlphaMode(-1.0);
  const SpriteSlotId banner = SlotOf(setup, title.bannerSprite);
  if (banner.valid()) vxl::StretchSprite(banner.value, 0, 0, title.bannerWidth, title.bannerHeight);
  UseFixedFont(setup, title.versionFont);
  vxl::PrintText(title.versionText, title.versionX, title.textY, 1);
  vxl::PrintText(title.creditText, kCreditMargin, title.textY, 1);
  UseFixedFont(setup, 0);
  vxl::SetAlphaMode(-0.2);
}

MenuAction MenuStep(TTitle& title, TGame& game, double speedFactor) {
  const TSetup& setup = game.setup;
  const int px = PointerX(game.pointer);
  const int py = PointerY(game.pointer);
  MenuAction chosen = kMenuNothing;
  for (int k = 0; k < title.items.Count(); ++k) {
    MenuItem& item = title.items[k];
    if (item.growth != 0) {
      item.zoom += item.growth * kGrowthRate * speedFactor;
      if (item.zoom >= kLargestZoom) {
        item.zoom = kLargestZoom;
        item.growth = 0;
      } else if (item.zoom <= 1.0) {
        item.zoom = 1.0;
        item.growth = 0;
      }
    }
    const double w = item.width * item.zoom;
    const double h = item.height * item.zoom;
    const bool over = px >= item.centreX - w / 2 && px < item.centreX + w / 2 &&
                      py >= item.centreY - h / 2 && py < item.centreY + h / 2;
    if (over) {
      item.growth = 1;
      DrawTextItem(game.setup, item.label, 0, 0);
      if (PointerClicked(game.pointer, 0)) chosen = item.action;
    } else {
      item.growth = -1;
    }
    vxl::SetAlphaMode(over ? 0 : -0.9);
    DrawSpriteAt(setup, item.sprite, item.action, item.centreX, item.centreY, 0, item.zoom, 1);
  }
  return chosen;
}

void PointerHome(TTitle& title, TGame& game, int* x, int* y) {
  *x = title.screenWidth / 2;
  *y = title.screenHeight / 2;
  for (int k = 0; k < title.items.Count(); ++k) {
    if (title.items[k].action == title.lastAction) {
      *x = static_cast<int>(title.items[k].centreX);
      *y = static_cast<int>(title.items[k].centreY);
      break;
    }
  }
  ResetPointer(game.pointer, *x, *y, 1);
}

void FadeScreenOut(TGame& game, double target) {
  TFade& fade = game.fade;
  if (fade.sprite < 0) fade.sprite = vxl::FreeSpriteSlot();
  if (fade.sprite < 0) return;
  fade.width = game.setup.screenWidth;
  fade.height = game.setup.screenHeight;
  vxl::GrabSprite(fade.sprite, 0, 0, fade.width, fade.height);
  TFrameTimer& timer = FrameTimer();
  TickFrameTimer(timer);
  fade.level = 0;
  while (fade.level <= target) {
    vxl::SetAlphaMode(fade.level - 1);
    vxl::StretchSprite(fade.sprite, 0, 0, fade.width, fade.height);
    vxl::ShowScreen();
    fade.level += kFadeStep * TickFrameTimer(timer);
  }
}

void FadeScreenIn(TGame& game) {
  TFade& fade = game.fade;
  if (fade.sprite < 0) return;
  TFrameTimer& timer = FrameTimer();
  TickFrameTimer(timer);
  while (fade.level >= 0) {
    vxl::SetAlphaMode(fade.level - 1);
    vxl::StretchSprite(fade.sprite, 0, 0, fade.width, fade.height);
    vxl::ShowScreen();
    fade.level -= kFadeStep * TickFrameTimer(timer);
  }
  vxl::SetAlphaMode(0);
  vxl::StretchSprite(fade.sprite, 0, 0, fade.width, fade.height);
  vxl::EmptySlot(fade.sprite);
  fade.sprite = -1;
  fade.level = 0;
}

void OpenMainMenu(TGame& game, int homePointer) {
  TTitle& title = game.title;
  SetPointerSprite(game.pointer, title.pointerSprite, -1);
  SetPointerMode(game.pointer, game.setup.useSystemPointer);
  if (homePointer) {
    int x = 0, y = 0;
    PointerHome(title, game, &x, &y);
  } else {
    ResetPointer(game.pointer, -1, -1, 0);
  }
  PlayMusic(game.setup, kMusicTitle, 1);
  TickFrameTimer(FrameTimer());
  std::printf("title: menu open\n");
  ReportTexturesIfAsked();
  std::fflush(stdout);
}

MenuAction MainMenuFrame(TGame& game) {
  TTitle& title = game.title;
  TFrameTimer& timer = FrameTimer();
  vxl::SetAlphaMode(-1);
  DrawTitle(title, game);
  const MenuAction action = MenuStep(title, game, timer.speedFactor);
  const MenuScreens screens = ScreensOf(title);
  if (action >= 0 && action != kMenuQuit) title.lastAction = action;
  switch (action) {
    case kMenuLeague:
    case kMenuSingle:
    case kMenuSeries:
      return action;
    case kMenuOptions:
      if (screens.options(game) == 1) return kMenuScreenModeChanged;
      RestorePointer(game);
      break;
    case kMenuInstructions:
      screens.instructions(game);
      RestorePointer(game);
      break;
    case kMenuHiscores:
      screens.hiscores(game);
      RestorePointer(game);
      break;
    case kMenuQuit:
      FadeScreenOut(game, kQuitFade);
      if (screens.askQuit(game) == 1) return kMenuQuit;
      FadeScreenIn(game);
      ResetPointer(game.pointer, -1, -1, 0);
      break;
    case kMenuNothing:
    case kMenuScreenModeChanged:
      break;
  }
  if (action >= 0) {
    // Back from a screen or the quit question: clicks count from here on (the
    // pointer reset above forgot the ones made during the way back).
    std::printf("title: menu back\n");
    std::fflush(stdout);
  }
  DrawPointer(game.pointer);
  vxl::ShowScreen();
  UpdatePointer(game.pointer);
  TickFrameTimer(timer);
  return kMenuNothing;
}

MenuAction RunMainMenu(TGame& game) {
  // The pointer goes back to the button last used, except at the first visit
  // of a run, where the mouse stays where the user left it.
  OpenMainMenu(game, game.title.visits++ > 0);
  for (int frame = 0;; ++frame) {
    const MenuAction result = MainMenuFrame(game);
    // The driver builds its code for the title's drawing on the first frames
    // and frees the working memory of that: once they are over, the free pages
    // go back to the system instead of staying with a player who may sit at
    // the title for a long time (about 2 MB).
    if (frame == kFramesBeforeTrim) malloc_trim(0);
    if (result != kMenuNothing) return result;
  }
}

}  // namespace quarx
