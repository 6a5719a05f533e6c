// Drawing and measuring TextItems with the game's proportional-font printer.
#include "game/play/text_item.h"

#include "game/data/setup.h"
#include "game/shell/game.h"
#include "runtime/core/text.h"

namespace quarx {

// Maps an item's font index to a printer font id: an index within the loaded proportional fonts
// gives that font's id, and any other index gives the printer's font count plus the index plus
// one, e.g. 5 printer fonts and index 2 give 8.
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

void DrawTextItem(TGame& game, const TextItem& item, int dx, int dy) {
  TSetup& setup = game.setup;
  const int font = PrinterFont(setup, item.font);
  // A font id past the printer's list means no proportional font was loaded for it, so nothing is
  // coloured or printed.
  if (font >= setup.printer.fonts.Count()) return;
  static const char* const kCorners[4] = {"ul", "ur", "dl", "dr"};
  // Sets at most four corners, in the order of kCorners; colours past the fourth are ignored.
  for (int i = 0; i < 4 && i < item.colours.Count(); ++i) {
    const vxl::ColourRgb c = vxl::ColourComponents(item.colours[i]);
    SetCornerColour(setup.printer, kCorners[i], c.red, c.green, c.blue, font, item.colourSlot,
                    item.alpha);
  }
  // An empty text still sets the corner colours but prints nothing.
  if (!item.text.empty()) {
    PrintText(setup.printer, item.text, static_cast<int>(dx + item.x),
              static_cast<int>(dy + item.y), 1, item.shadowOffset, font);
  }
}

}  // namespace quarx
