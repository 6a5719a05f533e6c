// Drawing and measuring TextItems with the game's proportional-font printer.
#include "game/ui/text_item.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/data/setup.h"
#include "runtime/core/clock.h"
#include "runtime/core/text.h"
#include "runtime/gfx/renderer.h"

namespace quarx {

namespace {

// With QUARX_TRACE_TEXT set in the environment, the texts each shown frame
// drew are printed whenever they differ from the last frame printed: place,
// size, top colour and words, so a test driving the real program from outside
// can read the screen's words and find them in a screenshot. Off by default
// and nearly free then.
bool TracingTexts() {
  static const bool enabled = std::getenv("QUARX_TRACE_TEXT") != nullptr;
  return enabled;
}

std::string g_frameTexts;
std::string g_printedTexts;

void PrintFrameTexts() {
  if (g_frameTexts != g_printedTexts) {
    std::fputs("texts:\n", stdout);
    std::fputs(g_frameTexts.c_str(), stdout);
    std::fputs("texts end\n", stdout);
    std::fflush(stdout);
    g_printedTexts = g_frameTexts;
  }
  g_frameTexts.clear();
}

void TraceText(const TSetup& setup, const TextItem& item, int x, int y) {
  static bool hooked = false;
  if (!hooked) {
    vxl::AddFrameEndHook(PrintFrameTexts);
    hooked = true;
  }
  TextItem measured = item;
  MeasureTextItem(setup, measured);
  const int top = item.colours.Count() > 0 ? item.colours[0] : 0;
  const vxl::ColourRgb c = vxl::ColourComponents(top);
  char line[96];
  std::snprintf(line, sizeof line, "text: %d %d %d %d %02x%02x%02x ", x, y, measured.width,
                measured.height, c.red & 255, c.green & 255, c.blue & 255);
  g_frameTexts += line;
  g_frameTexts += std::string(item.text.view());
  g_frameTexts += "\n";
}

}  // namespace

void TextsPaintedOver() {
  g_frameTexts.clear();
}

int PrinterFont(const TSetup& setup, int font) {
  if (font >= 0 && font < setup.proportionalFonts.Count()) return setup.proportionalFonts[font].id;
  // Without loaded fonts a position past the printer's list measures 0.
  return setup.printer.fonts.Count() + font + 1;
}

void MeasureTextItem(const TSetup& setup, TextItem& item) {
  const int font = PrinterFont(setup, item.font);
  item.width = TextWidth(setup.printer, item.text, 1, font);
  item.height = FontHeight(setup.printer, font);
}

void DrawTextItem(TSetup& setup, const TextItem& item, int dx, int dy) {
  const int font = PrinterFont(setup, item.font);
  if (font >= setup.printer.fonts.Count()) return;
  static const char* const kCorners[4] = {"ul", "ur", "dl", "dr"};
  for (int i = 0; i < 4 && i < item.colours.Count(); ++i) {
    const vxl::ColourRgb c = vxl::ColourComponents(item.colours[i]);
    SetCornerColour(setup.printer, kCorners[i], c.red, c.green, c.blue, font, item.colourSlot,
                    item.alpha);
  }
  if (!item.text.empty()) {
    if (TracingTexts()) {
      TraceText(setup, item, static_cast<int>(dx + item.x), static_cast<int>(dy + item.y));
    }
    PrintText(setup.printer, item.text, static_cast<int>(dx + item.x),
              static_cast<int>(dy + item.y), 1, item.shadowOffset, font);
  }
}

}  // namespace quarx
