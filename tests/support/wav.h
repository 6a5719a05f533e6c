// Test support: a small 16-bit mono PCM WAV of a quiet square wave, so sound
// tests make exactly the samples they need. Header-only.
#pragma once

#include <cstdint>
#include <string>

namespace quarx_test {

// `ms` milliseconds at 22050 Hz; the square wave flips every `halfPeriod` samples.
inline std::string SquareWav(int ms, int halfPeriod = 50) {
  const int rate = 22050, samples = rate * ms / 1000;
  std::string b;
  auto le = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  b += "RIFF";
  le(36 + samples * 2, 4);
  b += "WAVEfmt ";
  le(16, 4);
  le(1, 2);  // PCM
  le(1, 2);  // mono
  le(rate, 4);
  le(rate * 2, 4);
  le(2, 2);
  le(16, 2);
  b += "data";
  le(samples * 2, 4);
  for (int i = 0; i < samples; ++i) {
    le((i / halfPeriod) % 2 ? 1000 : static_cast<uint16_t>(-1000), 2);
  }
  return b;
}

}  // namespace quarx_test
