// The start-up logos with the connectivity probe running behind them.
//
// The probe is nothing but a TCP connect: no request is sent, so none of the
// probe hosts ever sees more than an opened and closed connection. The first
// success ends the probing; the logos still get their second each.
#include "game/front/logos.h"

#include <cstdio>

#include "game/data/options.h"
#include "quarx/shared_values.h"
#include "runtime/app/app.h"
#include "runtime/core/clock.h"
#include "runtime/core/files.h"
#include "runtime/core/text.h"
#include "runtime/gfx/draw.h"
#include "runtime/gfx/draw_state.h"
#include "runtime/gfx/sprite.h"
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

void ShowLogos(TSetup& setup) {
  // The hosts first: the options file must not be looked for in the logos'
  // archive.
  ProbeTarget targets[3];
  ReadProbeTargets(setup, targets);

  vxl::SetArchives(setup.mediaFolder + "Logos.sbx", "");
  vxl::SetAlphaMode(-1);
  const int probeAllowed = vxl::NetInit();
  int reachable = 0;
  double probeMs = 0;
  for (int k = 0; k < 3; ++k) {
    const int slot = vxl::FreeSpriteSlot();
    if (slot >= 0) {
      vxl::LoadSprite(kLogoFiles[k], slot);
      int width = 0, height = 0;
      vxl::SpriteSize(slot, &width, &height);
      if (width > 0 && height > 0) {
        int screenWidth = 0, screenHeight = 0;
        vxl::ScreenSize(&screenWidth, &screenHeight);
        vxl::StretchSprite(slot, 0, 0, screenWidth, screenHeight);
        vxl::ShowScreen();
      }
    }
    if (probeAllowed && !reachable) {
      const double began = vxl::Timer();
      reachable = Probe(targets[k]);
      probeMs += vxl::Timer() - began;
    }
    vxl::Sleep(kLogoMs);
    if (slot >= 0) vxl::EmptySlot(slot);
  }
  vxl::SetArchives("", "");
  vxl::NetShutdown();

  setup.internetReachable = reachable;
  setup.logosShown = 1;
  // What the probes cost the start-up, apart from the logos' own time.
  std::printf("probe time: %.0f ms\n", probeMs);
  std::puts(reachable ? "probe: internet reachable" : "probe: internet not reachable");
}

}  // namespace quarx
