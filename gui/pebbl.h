// Pebbl: the polled, property-driven GUI toolkit of Quarx.
//
// This is the toolkit's whole public contract, grouped by concern. Each entry
// says what a caller may rely on, not how it is done. Pebbl draws and reads
// input only through the Vexel runtime and keeps its process-wide state in its
// own .cpp files.
//
// Index
//   [busy]   the busy indicator shown while the program loads
#pragma once

// ---- [busy] the busy indicator -------------------------------------------------------
// running != 0: draws at most one frame of the indicator per 16.7 ms and
// presents it: the screen as it was at the first call after a stop (grabbed
// into `sprite`, or into any free sprite for -1), darkened to half, with five
// grey bars pulsing in the middle. Calls in between return without drawing, so
// a loader may call it after every item. Without a free sprite the bars are
// drawn over black.
// running == 0: stops it and frees the held screen picture; the next running
// call grabs the screen afresh.
void pebbl_busy(int running, int sprite);
