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

void PlainItem(TextItem& item, const vxl::StringValue& text, int font, int colour) {
  item = TextItem();
  item.text = text;
  item.font = font;
  item.colourSlot = 7;
  item.shadowOffset = 0;
  item.alpha = 0;
  item.colours = {colour, colour, colour, colour};
}

std::vector<std::string> WrapText(const TSetup& setup, const std::string& text, int font, int width,
                                  int maxLines) {
  TextItem probe;
  probe.font = font;
  const auto fits = [&](const std::string& s) {
    probe.text = s.c_str();
    MeasureTextItem(setup, probe);
    return probe.width <= width;
  };
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  bool more = false;  // text left over once maxLines are full
  while (at < text.size()) {
    const size_t blank = text.find(' ', at);
    const size_t end = blank == std::string::npos ? text.size() : blank;
    std::string word = text.substr(at, end - at);
    at = end == text.size() ? end : end + 1;
    if (word.empty()) continue;
    for (;;) {
      const std::string joined = line.empty() ? word : line + " " + word;
      if (fits(joined)) {
        line = joined;
        break;
      }
      if (!line.empty()) {
        // The word starts the next line.
        if (static_cast<int>(lines.size()) + 1 >= maxLines) {
          more = true;
          break;
        }
        lines.push_back(line);
        line.clear();
        continue;
      }
      // A word wider than a whole line: as many bytes as fit (one at least).
      size_t n = 1;
      while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
      if (n == word.size()) {
        line = word;
        break;
      }
      if (static_cast<int>(lines.size()) + 1 >= maxLines) {
        line = word;
        more = true;
        break;
      }
      lines.push_back(word.substr(0, n));
      word = word.substr(n);
    }
    if (more) break;
  }
  if (more) {
    line += " ...";
    while (line.size() > 3 && !fits(line)) line.erase(line.size() - 4, 1);
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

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

void TraceTextItem(const TSetup& setup, const TextItem& item, int dx, int dy) {
  if (TracingTexts() && !item.text.empty()) {
    TraceText(setup, item, static_cast<int>(dx + item.x), static_cast<int>(dy + item.y));
  }
}

void DrawTextItem(TSetup& setup, const TextItem& item, int dx, int dy) {
  TraceTextItem(setup, item, dx, dy);
  DrawTextItemUntraced(setup, item, dx, dy);
}

void DrawTextItemUntraced(TSetup& setup, const TextItem& item, int dx, int dy) {
  const int font = PrinterFont(setup, item.font);
  if (font >= setup.printer.fonts.Count()) return;
  static const char* const kCorners[4] = {"ul", "ur", "dl", "dr"};
  for (int i = 0; i < 4 && i < item.colours.Count(); ++i) {
    const vxl::ColourRgb c = vxl::ColourComponents(item.colours[i]);
    SetCornerColour(setup.printer, kCorners[i], c.red, c.green, c.blue, font, item.colourSlot,
                    item.alpha);
  }
  if (!item.text.empty()) {
    PrintText(setup.printer, item.text, static_cast<int>(dx + item.x),
              static_cast<int>(dy + item.y), 1, item.shadowOffset, font);
  }
}

}  // namespace quarx
