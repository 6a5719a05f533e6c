// Vexel runtime: opening a web page in the desktop's browser.
//
// The browser runs beside the game as a program of its own: the game keeps
// its window and goes on. It starts in a session of its own, detached from
// the game (no zombie is left behind, and it lives on when the game ends),
// with the address as its only argument and without any of the game's open
// descriptors. No shell is involved, so nothing in the address is ever
// interpreted.
#pragma once

#include "runtime/core/string_value.h"

namespace vxl {

// 1 for an address a browser may be given: "http://" or "https://" (any
// case) followed by at least one byte, and no control bytes (0-31, 127)
// anywhere.
int WebAddressAcceptable(const StringValue& url);

// Starts "/usr/bin/sensible-browser", or else "xdg-open" from PATH, with
// `url`. 1 when the program was started, 0 when the address was refused or
// no launcher could be started.
int OpenWebPage(const StringValue& url);

// The same with the launcher program given by its path.
int LaunchWebBrowser(const char* launcherPath, const StringValue& url);

}  // namespace vxl
