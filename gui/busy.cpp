// The busy indicator: a frozen, darkened copy of the screen with five pulsing
// grey bars, redrawn at most once per 60 Hz frame so a loader can call it
// after every item without being slowed down by it.
#include <cmath>

#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/math.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/image.h"
#include "runtime/gfx/sprite.h"

namespace {

struct BusyState {
  int heldSprite = -1;   // sprite holding the grabbed screen, -1 when none
  double nextFrame = 0;  // runtime time before which nothing is drawn
  bool grabbed = false;  // the snapshot was taken (or skipped) since the last stop
};

BusyState g_busy;

constexpr double kFramePeriod = 16.7;

int barGrey(int bar, double now) {
  // Neighbouring bars are 18 degrees apart, so the pulse runs along the row.
  return static_cast<int>(std::fabs(vxl::Sin(bar / 5.0 * 90.0 + 0.1 * now)) * 225.0 + 30.0);
}

}  // namespace

void pebbl_busy(int running, int sprite) {
  if (!running) {
    g_busy.nextFrame = 0;
    g_busy.grabbed = false;
    if (g_busy.heldSprite >= 0) {
      vxl::GrabSprite(g_busy.heldSprite, 0, 0, 0, 0);  // size 0 frees the picture
      g_busy.heldSprite = -1;
    }
    return;
  }

  const double now = vxl::Timer();
  if (now <= g_busy.nextFrame) return;
  g_busy.nextFrame = now + kFramePeriod;

  int sw = 0, sh = 0;
  vxl::ScreenSize(&sw, &sh);
  if (!g_busy.grabbed) {
    g_busy.grabbed = true;
    const int slot = sprite == -1 ? vxl::FreeSpriteSlot() : sprite;
    // With no sprite to hold the picture the bars go over black instead.
    if (vxl::IsValidSlot(slot) && slot <= vxl::kLastSpriteSlot) {
      vxl::GrabSprite(slot, 0, 0, sw, sh);
      g_busy.heldSprite = slot;
    }
  }

  // Black must stay black whatever colour the loads in progress key as
  // transparent (primitives draw that colour with alpha 0).
  const int keyed = vxl::TransparencyColour();
  vxl::SetTransparencyColour(-1);
  vxl::SetAlphaMode(0);
  if (g_busy.heldSprite >= 0) {
    vxl::DrawSprite(g_busy.heldSprite, 0, 0);
  } else {
    vxl::DrawRectangle(0, 0, sw, sh, 0x000000);
  }
  vxl::SetAlphaMode(-0.5);
  vxl::DrawRectangle(0, 0, sw, sh, 0x000000);
  vxl::SetAlphaMode(0);
  for (int i = 0; i < 5; ++i) {
    const int grey = barGrey(i, now);
    vxl::DrawRectangle(sw / 2 + (i - 2) * 24 - 8, sh / 2 - 16, 16, 32,
                       grey + 256 * grey + 65536 * grey);
  }
  vxl::SetTransparencyColour(keyed);
  vxl::ShowScreen();
}
