// The start-up logos with the connectivity probe running behind them.
//
// The probe is nothing but a TCP connect: no request is sent, so none of the
// probe hosts ever sees more than an opened and closed connection. The first
// success ends the probing. The probe runs behind the logos: each logo gets
// its second, a key or a click skips to the next one, and after the last the
// start-up waits for the probe's answer. When the answer is in by the time the
// last logo shows, that logo's second is not waited out here: the start-up
// loads its pointer, texts and media behind the logo, and the next frame shown
// first holds what is left of the second.
#include "game/front/logos.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include "game/data/options.h"
#include "quarx/shared_values.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/files.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/sprite.h"
#include "runtime/input/input.h"
#include "runtime/net/socket.h"

namespace quarx {
namespace {

const char* const kLogoFiles[3] = {"BrelmLogo.png", "Pavonia.png", "Vexel.png"};
const char* const kDefaultProbeHosts[3] = {QUARX_SHARED_PROBE_HOST1, QUARX_SHARED_PROBE_HOST2,
                                           QUARX_SHARED_PROBE_HOST3};
constexpr int kProbeMs = 5000;
constexpr int kLogoMs = 1000;

// 1 when the probe host answers a TCP connection in time.
int Probe(const ProbeTarget& target) {
  if (target.port == 0) return 0;
  const int slot = vxl::NetConnect(target.host, target.port, kProbeMs);
  if (slot < 0) return 0;
  vxl::NetClose(slot);
  return 1;
}

}  // namespace

ProbeTarget ParseProbeHost(const vxl::StringValue& text) {
  ProbeTarget target;
  int colon = -1;
  for (int i = text.length() - 1; i >= 0; --i) {
    if (text[i] == ':') {
      colon = i;
      break;
    }
  }
  const vxl::StringValue host = colon < 0 ? text : vxl::Mid(text, 0, colon);
  int port = 80;
  if (colon >= 0) {
    const vxl::StringValue digits = vxl::Mid(text, colon + 1, text.length() - colon - 1);
    if (digits.empty() || digits.length() > 5) return target;
    for (int i = 0; i < digits.length(); ++i) {
      if (digits[i] < '0' || digits[i] > '9') return target;
    }
    port = vxl::ToInt(digits);
  }
  if (host.empty() || port < 1 || port > 65535) return target;
  target.host = host;
  target.port = port;
  return target;
}

void ReadProbeTargets(const TSetup& setup, ProbeTarget targets[3]) {
  for (int n = 0; n < 3; ++n) {
    targets[n] = ParseProbeHost(ReadProbeHost(setup, n + 1, kDefaultProbeHosts[n]));
  }
}

namespace {

// The probe runs on a thread of its own, so the logos can be skipped while it
// waits for an answer. Until it is joined the main thread keeps off the
// socket layer (the logos draw and read input only).
struct ProbeRun {
  ProbeTarget targets[3];
  std::atomic<int> done{0};
  int reachable = 0;
  double probeMs = 0;
};

void RunProbes(ProbeRun* run) {
  for (int k = 0; k < 3 && !run->reachable; ++k) {
    const double began = vxl::PreciseMs();
    run->reachable = Probe(run->targets[k]);
    run->probeMs += vxl::PreciseMs() - began;
  }
  run->done.store(1);
}

// Holds a logo until `until` (on the PreciseMs clock), or until a key or a
// mouse button was pressed since the press count was `pressesBefore`. Returns
// 1 when skipped. A quit ends the holding too; the frame loop acts on it at
// its next step.
int HoldLogo(double until, long pressesBefore) {
  for (;;) {
    const int quit = vxl::PumpEvents();
    if (vxl::PressCount() != pressesBefore) return 1;
    if (quit) return 1;
    const double left = until - vxl::PreciseMs();
    if (left <= 0) return 0;
    // Input is looked at every 10 ms: a skip answers at once to the eye.
    vxl::SleepMs(left < 10 ? left : 10);
  }
}

// Loads logo k into a free slot; -1 when there is none.
int LoadLogo(int k) {
  const int slot = vxl::FreeSpriteSlot();
  if (slot >= 0) vxl::LoadSprite(kLogoFiles[k], slot);
  return slot;
}

}  // namespace

void ShowLogos(TSetup& setup) {
  // The hosts first: the options file must not be looked for in the logos'
  // archive.
  ProbeRun probe;
  ReadProbeTargets(setup, probe.targets);

  vxl::SetArchives(setup.mediaFolder + "Logos.sbx", "");
  vxl::SetAlphaMode(-1);
  const int probeAllowed = vxl::NetInit();
  std::thread prober;
  if (probeAllowed) {
    prober = std::thread(RunProbes, &probe);
  } else {
    probe.done.store(1);
  }
  // Each logo's second starts when it shows; the next logo is read and
  // uploaded within that second, not after it. Once shown, a logo's picture
  // stays on the screen without its texture.
  int skipped = 0;
  // The last logo's second, when it is held behind the start-up's loading.
  bool holdLater = false;
  double lastUntil = 0;
  long lastPressesBefore = 0;
  int slot = LoadLogo(0);
  for (int k = 0; k < 3; ++k) {
    int width = 0, height = 0;
    if (slot >= 0) vxl::SpriteSize(slot, &width, &height);
    if (width > 0 && height > 0) {
      int screenWidth = 0, screenHeight = 0;
      vxl::ScreenSize(&screenWidth, &screenHeight);
      vxl::StretchSprite(slot, 0, 0, screenWidth, screenHeight);
      vxl::ShowScreen();
    }
    const double until = vxl::PreciseMs() + kLogoMs;
    const long pressesBefore = vxl::PressCount();
    if (slot >= 0) vxl::EmptySlot(slot);
    slot = k + 1 < 3 ? LoadLogo(k + 1) : -1;
    if (k == 2 && probe.done.load()) {
      // The answer is in: the start-up goes on loading while the last logo
      // shows, and its second is held out before the next frame replaces it.
      holdLater = true;
      lastUntil = until;
      lastPressesBefore = pressesBefore;
      break;
    }
    if (HoldLogo(until, pressesBefore)) ++skipped;
  }
  // The probe gets its time whatever was skipped: the last logo stays up
  // while it still waits for an answer.
  while (!probe.done.load()) {
    vxl::PumpEvents();
    vxl::SleepMs(10);
  }
  if (prober.joinable()) prober.join();
  vxl::SetArchives("", "");
  vxl::NetShutdown();

  setup.internetReachable = probe.reachable;
  setup.logosShown = 1;
  // Once the last logo's second is over: the presses that skipped a logo
  // were answered, and the next screen must not take them as its own.
  auto logosOver = [](int skippedAll) {
    vxl::ForgetPresses();
    if (skippedAll > 0) std::printf("logos: %d skipped\n", skippedAll);
  };
  if (holdLater) {
    vxl::RunBeforeNextShow([=] { logosOver(skipped + HoldLogo(lastUntil, lastPressesBefore)); },
                           lastUntil);
  } else {
    logosOver(skipped);
  }
  // What the probes cost the start-up, apart from the logos' own time.
  std::printf("probe time: %.0f ms\n", probe.probeMs);
  std::puts(probe.reachable ? "probe: internet reachable" : "probe: internet not reachable");
}

}  // namespace quarx
