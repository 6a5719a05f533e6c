// The front end's two small modal dialogs: the message box that shows one
// message (a start-up failure, a loading error, a failed upload) until the
// user confirms it, and the query dialog that asks a yes/no question or shows
// a message with one "okay" button over a dimmed picture of the screen.
//
// Both push a toolkit dialog on top of whatever is open, run their own frame
// loop and pop it again; neither returns before a click on one of its
// buttons (keys alone do not answer them). They are not Pebbl's stock message
// box: both look and answer differently (see dialogs.cpp).
#pragma once

#include "game/ui/pointer.h"
#include "runtime/core/string_value.h"

namespace quarx {

struct TLocalisation;
struct TSetup;

// The query dialog's widget ids and texts (the texts come with the language).
struct TQuery {
  // The query dialog's widget ids and texts (the texts come with the language).
  vxl::StringValue yesId = "yesB";    // "yes" button
  vxl::StringValue noId = "noB";      // "no" button
  vxl::StringValue okayId = "okayB";  // the one button of a plain message
  vxl::StringValue yesText;
  vxl::StringValue noText;
  vxl::StringValue okayText;
  vxl::StringValue queryTitle;
  // The title of a message with one "okay" answer (an error, a notice); empty
  // takes queryTitle.
  vxl::StringValue messageTitle;
};

// Fetches the answers' and the titles' texts in the loaded language.
void LoadQueryTexts(TQuery& query, TLocalisation& loc);

// A full-screen dialog titled "* !!! *": the message in a read-only, scrollable
// text "text" and a 32 x 32 button "button" labelled ">>>". Shows the system
// cursor and makes fixed font 0 current first; returns after the click.
void ShowMessage(const TSetup& setup, const vxl::StringValue& text);

// After a write that did not reach the disk: ShowMessage with the localised
// `textKey` ("{{settingsnotsaved}}") followed by the path (the data folder
// when the path is empty), once per run and path; later calls for the same
// path show nothing.
void TellNotSaved(const TSetup& setup, TLocalisation& loc, const vxl::StringValue& textKey,
                  const vxl::StringValue& path);

// A dialog of the pointer's screen width less 8 and 3 font heights + 40 high,
// centred, titled with the query's queryTitle (a message with one answer:
// its messageTitle, when set), holding the read-only text
// "tW". answers 0: one button okayId (okayText); any other value: noId (noText)
// then yesId (yesText). Each frame draws `backgroundSprite` at (0, 0) with
// alpha mode `alpha` first (none for -1), then the dialogs and the pointer.
// Returns 1 for okay or yes, -1 for no.
int AskQuery(TPointer& pointer, const TQuery& query, const vxl::StringValue& text,
             int backgroundSprite, double alpha, int answers);

// The same dialog for a screen that runs frame by frame: OpenQuery pushes it;
// after each frame that showed it, QueryAnswer gives 1 (okay, yes), -1 (no)
// and pops it then, or 0 while nothing was clicked.
void OpenQuery(const TPointer& pointer, const TQuery& query, const vxl::StringValue& text,
               int answers);
int QueryAnswer(const TQuery& query);

}  // namespace quarx
