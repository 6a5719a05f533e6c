// Online play from the player set-up's "Online" button: the lobby (create,
// join by code, the public rooms), the waiting room, the match on the play
// screen with its moves from the service, and the podium.
#pragma once

namespace quarx {

struct TGame;

// The whole online path; returns when the player is back at the set-up's
// caller (the title). `mode` is the title's match kind, the lobby's default.
void RunOnline(TGame& game, int mode);

}  // namespace quarx
