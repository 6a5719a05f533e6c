// The message box and the query dialog, built from Pebbl's widgets.
#include "game/ui/dialogs.h"

#include <cstdio>

#include "game/data/localisation.h"
#include "game/data/media_access.h"
#include "gui/pebbl.h"
#include "runtime/app/app.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/font.h"
#include "runtime/input/input.h"

namespace quarx {

// Not Pebbl's stock message box (pebbl_msgbox), which looks and answers
// differently: that one is a moveable box a third of the screen wide with the
// text centred in a static widget and "Yes"/"No" or "OK" buttons captioned by
// the platform locale. Start-up failures and loading errors can run to many
// lines, so this one covers the whole screen, scrolls the text in a read-only
// field and is confirmed with one ">>>" button.
void ShowMessage(const TSetup& setup, const vxl::StringValue& text) {
  // In the log too: a message the player clicked away can still be read.
  std::printf("message: %s\n", text.c_str());
  vxl::SystemPointer(1);
  int sw = 0, sh = 0;
  vxl::ScreenSize(&sw, &sh);
  // Start-up failures come before the media lists exist; fixed font 0 is the
  // runtime's font 0 then.
  if (setup.fixedFonts.Count() > 0) {
    UseFixedFont(setup, 0);
  } else {
    vxl::SetFont(0);
  }

  pebbl_push_dialog(0, 0, sw, sh, 0);
  pebbl_set("", "TEXT", "* !!! *");
  pebbl_text("text", text, sw - 8, sh - 68);
  pebbl_set("text", "READONLY", "1");
  pebbl_button("button", ">>>", 32, 32);
  for (;;) {
    pebbl_show(0);
    vxl::ShowScreen();
    if (pebbl_get("button", "CLICKED") != 0) break;
  }
  pebbl_pop_dialog();
}

namespace {
// The paths the player was told about this run, each between bars.
vxl::StringValue g_toldNotSaved;
}  // namespace

void TellNotSaved(const TSetup& setup, TLocalisation& loc, const vxl::StringValue& textKey,
                  const vxl::StringValue& path) {
  const vxl::StringValue where = path.empty() ? setup.dataFolder : path;
  const vxl::StringValue mark = "|" + where + "|";
  if (vxl::FindText(g_toldNotSaved, mark) >= 0) return;
  g_toldNotSaved += mark;
  ShowMessage(setup, Localise(loc, textKey) + " " + where);
}

void LoadQueryTexts(TQuery& query, TLocalisation& loc) {
  query.yesText = Localise(loc, "{{yes}}");
  query.noText = Localise(loc, "{{no}}");
  query.okayText = Localise(loc, "{{okay}}");
  query.queryTitle = Localise(loc, "{{query}}");
  query.messageTitle = Localise(loc, "{{error}}");
}

// Not pebbl_msgbox either: the title, the button captions and the button ids
// come from the language file (TQuery), "no" stands left of "yes", the box
// spans the screen's width, AskQuery draws a dimmed picture under it and the
// game's pointer over it every frame, and a screen that runs frame by frame
// keeps it open across its own frames (OpenQuery, QueryAnswer); the stock box
// runs its own loop to the end.
void OpenQuery(const TPointer& pointer, const TQuery& query, const vxl::StringValue& text,
               int answers) {
  int fw = 0, fh = 0;
  vxl::GlyphSize(&fw, &fh);
  int width = pointer.screenWidth;
  if (width <= 0) {  // a pointer that was never initialised: the screen's width
    int h = 0;
    vxl::ScreenSize(&width, &h);
  }

  pebbl_push_dialog(0, 0, width - 8, 3 * fh + 40, 1);
  // A message is no question: it gets its own title when the language gave one.
  const bool message = answers == 0 && !query.messageTitle.empty();
  pebbl_set("", "TEXT", message ? query.messageTitle : query.queryTitle);
  pebbl_text("tW", text, width - 14, 3 * fh);
  pebbl_set("tW", "READONLY", "1");
  if (answers == 0) {
    pebbl_button(query.okayId, query.okayText, width - 12, 32);
  } else {
    const int half = (width - 8) / 2 - 4;
    pebbl_button(query.noId, query.noText, half, 32);
    pebbl_button(query.yesId, query.yesText, half, 32);
  }
}

int QueryAnswer(const TQuery& query) {
  int answer = 0;
  if (pebbl_get(query.okayId, "CLICKED") != 0 || pebbl_get(query.yesId, "CLICKED") != 0) {
    answer = 1;
  } else if (pebbl_get(query.noId, "CLICKED") != 0) {
    answer = -1;
  }
  if (answer != 0) pebbl_pop_dialog();
  return answer;
}

int AskQuery(TPointer& pointer, const TQuery& query, const vxl::StringValue& text,
             int backgroundSprite, double alpha, int answers) {
  OpenQuery(pointer, query, text, answers);
  ResetPointer(pointer, -1, -1, 1);

  int answer = 0;
  while (answer == 0) {
    if (backgroundSprite >= 0) {
      vxl::SetAlphaMode(alpha);
      vxl::DrawSprite(backgroundSprite, 0, 0);
    }
    vxl::SetAlphaMode(-1);
    pebbl_show(0);
    DrawPointer(pointer);
    vxl::ShowScreen();
    UpdatePointer(pointer);
    answer = QueryAnswer(query);
  }
  return answer;
}

}  // namespace quarx
