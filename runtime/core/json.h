// Vexel runtime: the little JSON online play needs, on both ends (the game
// and the hiscore service). Bodies come from anyone, so the reader is strict
// and bounded: one object at the top, nesting at most 8 deep, strings of valid UTF-8 (escapes decoded), numbers kept as
// text until asked for, anything else refused with a reason.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxl {

struct TJson {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;  // a string's value, or a number as written
  std::vector<TJson> items;
  std::map<std::string, TJson, std::less<>> members;

  const TJson* Find(std::string_view key) const;
  // A whole number within [low, high] (no fraction, no exponent).
  bool Integer(int64_t low, int64_t high, int64_t& out) const;
};

// Parses a whole body; false with a short reason.
bool ParseJson(std::string_view body, TJson& out, std::string& error);

// A JSON string literal of UTF-8 text (control characters escaped).
std::string JsonQuote(std::string_view text);

}  // namespace vxl
