// The frame timer's reset and tick rules.
#include "game/ui/frame_timer.h"

#include "game/data/setup.h"
#include "runtime/audio/sound.h"
#include "runtime/core/clock.h"

namespace quarx {

TFrameTimer& FrameTimer() {
  static TFrameTimer timer;
  return timer;
}

void ResetFrameTimer(TFrameTimer& timer) {
  timer = TFrameTimer{};
}

// The factor counts frames of frameTime since the last tick: 33.4 ms at 1000/60 ms a frame gives
// about 2.0. With no tick since the reset there is nothing to measure, so it is 1.0.
double TickFrameTimerAt(TFrameTimer& timer, double now) {
  if (timer.lastTick != 0.0) {
    double elapsed = now - timer.lastTick;
    if (elapsed == 0.0) {
      vxl::Sleep(1);
      now += 1.0;
      elapsed = 1.0;
    }
    timer.speedFactor = elapsed / timer.frameTime;
  } else {
    timer.speedFactor = 1.0;
  }
  timer.lastTick = now;
  return timer.speedFactor;
}

double TickFrameTimer(TFrameTimer& timer) {
  return TickFrameTimerAt(timer, vxl::Timer());
}

void FadeOutMusic(TSetup& setup, TFrameTimer& timer) {
  // Ticks once first, so that the loop's first step is measured from here and not from an old
  // lastTick.
  TickFrameTimer(timer);
  double v = setup.musicVolume;
  while (v > 0 && vxl::MusicPlaying()) {
    vxl::MusicVolume(v);
    const double f = TickFrameTimer(timer);
    vxl::Sleep(1);
    v -= 0.025 * f;
  }
  vxl::StopMusic();
}

}  // namespace quarx
