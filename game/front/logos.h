// The start-up logos and the connectivity probe.
//
// Once per run, right after the screen mode is first set, three full-screen
// logos are shown for a second each, and the time is used to find out whether
// the internet can be reached: one TCP connection to a well-known public web
// server per logo, until one succeeds. The answer decides whether the country
// lookup may go online and what restoring the option defaults does with
// uploads.
#pragma once

#include "game/data/setup.h"
#include "runtime/core/string_value.h"

namespace quarx {

// A probe host from "host" or "host:port" (port 80 when absent). A text that
// is no usable host - empty, a port outside 1..65535 or not a number - gives
// port 0, which is never tried.
struct ProbeTarget {
  vxl::StringValue host;
  int port = 0;
};
ProbeTarget ParseProbeHost(const vxl::StringValue& text);

// The probe hosts: the build's three defaults, each replaced by the options
// file's "server" key "probe1" .. "probe3" when the user has set it.
void ReadProbeTargets(const TSetup& setup, ProbeTarget targets[3]);

// Shows "BrelmLogo.png", "Pavonia.png" and "Vexel.png" from "Logos.sbx" in the
// media folder, stretched over the screen, one second each; a key or a mouse
// click skips to the next logo (those presses reach no later screen). The
// probe runs meanwhile on a thread of its own (5000 ms per host at most) and
// keeps its time: after the last logo the start-up waits for its answer,
// and a skip prints "logos: N skipped" first. Stores the result (1 reachable, 0 not) in
// internetReachable, which is also the upload default RestoreDefaultOptions
// uses, sets logosShown and prints "probe: internet reachable" or "probe:
// internet not reachable". A logo that cannot be loaded leaves the screen as it
// was for its second. When the probe has answered by the time the last logo
// shows, ShowLogos returns at once and the next ShowScreen (or
// vxl::RunStepBeforeShow, which InitAll runs before it returns) holds the
// rest of that logo's second, skippable as the others; the skip line comes
// then.
void ShowLogos(TSetup& setup);

}  // namespace quarx
