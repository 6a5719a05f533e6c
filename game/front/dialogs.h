// The front end's two small modal dialogs: the message box that shows one
// message (a start-up failure, a loading error, a failed upload) until the
// user confirms it, and the query dialog that asks a yes/no question or shows
// a message with one "okay" button over a dimmed picture of the screen.
//
// Both push a toolkit dialog on top of whatever is open, run their own frame
// loop and pop it again; neither returns before a click on one of its
// buttons (keys alone do not answer them).
#pragma once

#include "game/front/pointer.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TGame;

// A full-screen dialog titled "* !!! *": the message in a read-only, scrollable
// text "text" and a 32 x 32 button "button" labelled ">>>". Shows the system
// cursor and makes fixed font 0 current first; returns after the click.
void ShowMessage(TGame& game, const vxl::StringValue& text);

// A dialog of the pointer's screen width less 8 and 3 font heights + 40 high,
// centred, titled with the pointer's queryTitle, holding the read-only text
// "tW". answers 0: one button okayId (okayText); any other value: noId (noText)
// then yesId (yesText). Each frame draws `backgroundSprite` at (0, 0) with
// alpha mode `alpha` first (none for -1), then the dialogs and the pointer.
// Returns 1 for okay or yes, -1 for no.
int AskQuery(TPointer& pointer, const vxl::StringValue& text, int backgroundSprite, double alpha,
             int answers);

}  // namespace quarx
