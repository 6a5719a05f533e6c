// Opening the screen the options ask for, at start-up and after the options
// dialog changed the screen mode.
#pragma once

namespace quarx {

struct TGame;

// Releases the loaded media (a new mode reloads them), reads the options,
// falls back to the default size when the stored one is not offered, opens the
// screen (windowed when full screen is refused), prepares the fonts and shows
// the start-up logos once per run. 0 when no offered size can be used.
int InitScreenAndFonts(TGame& game);

}  // namespace quarx
