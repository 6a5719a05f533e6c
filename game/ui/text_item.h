// TextItem: one text the game draws with a proportional font, with its place,
// size, shadow, transparency and the four corner colours of its gradient.
#pragma once

#include <string>
#include <vector>

#include "runtime/core/array_value.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TSetup;

struct TextItem {
  vxl::StringValue text;
  double x = 0;
  double y = 0;
  int width = 0;   // in its font, with kerning
  int height = 0;  // the font's height
  int font = 0;    // proportional-font list position: 0 small, 1 medium, 2 large, 3 hiscore
  int shadowOffset = 0;
  double alpha = 0;
  int colourSlot = 7;
  vxl::ArrayValue<int> colours;  // upper-left, upper-right, lower-left, lower-right
};

// The printer's font number of a proportional-font list position.
int PrinterFont(const TSetup& setup, int font);
// Measures the item's text in its font (width with kerning, the font height).
void MeasureTextItem(const TSetup& setup, TextItem& item);
// Writes the corner colours ("ul", "ur", "dl", "dr") and the alpha into the
// item's colour slot, then prints the text at (dx + x, dy + y).
void DrawTextItem(TSetup& setup, const TextItem& item, int dx, int dy);
// What DrawTextItem adds to the frame's text trace (QUARX_TRACE_TEXT), and the
// drawing alone: for a text drawn into a picture and shown from it later.
void TraceTextItem(const TSetup& setup, const TextItem& item, int dx, int dy);
void DrawTextItemUntraced(TSetup& setup, const TextItem& item, int dx, int dy);
// Makes `item` a text of one colour in font `font`: no shadow, opaque, the
// colour slot the screens' own texts use.
void PlainItem(TextItem& item, const vxl::StringValue& text, int font, int colour);
// `text` broken at blanks into lines that each measure at most `width` in
// `font`; a word wider than a line is cut between bytes. At most `maxLines`
// lines: when more would be needed the last one ends in "...".
std::vector<std::string> WrapText(const TSetup& setup, const std::string& text, int font, int width,
                                  int maxLines);
// A screen that paints over the whole frame says so: the texts drawn before it
// in this frame are not shown, and the texts' trace forgets them.
void TextsPaintedOver();

}  // namespace quarx
