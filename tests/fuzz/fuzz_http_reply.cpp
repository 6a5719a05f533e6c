// Fuzz target: arbitrary bytes as an HTTP reply, fed to the reply reader in
// pieces whose sizes the input chooses.
//
// Input layout: byte 0 picks the text limit, bytes 1-4 the sizes of the
// pieces (used in turn; 0 stands for the 1023 bytes a real read takes), the
// rest is the reply, after which the peer closes. Each piece is copied into a
// buffer of exactly its size, so a read past it is caught. Beyond the absence
// of crashes: the result does not depend on how the reply was cut up (the
// whole reply in one piece gives the same state and text), the text never
// exceeds the limit and never holds a NUL, and a failed reply has no text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/net/http.h"

namespace {

struct Outcome {
  int state;
  std::string text;
};

Outcome Read(const uint8_t* reply, size_t size, int maxLength, const uint8_t* sizes) {
  vxl::HttpReplyReader reader;
  vxl::HttpReplyStart(reader, maxLength);
  int state = vxl::kHttpReplyMore;
  size_t at = 0;
  for (int turn = 0; at < size && state == vxl::kHttpReplyMore; ++turn) {
    size_t n = sizes ? sizes[turn % 4] : size;
    if (n == 0) n = 1023;
    if (n > size - at) n = size - at;
    std::vector<char> piece(reply + at, reply + at + n);
    state = vxl::HttpReplyFeed(reader, piece.data(), static_cast<int>(piece.size()));
    at += n;
  }
  if (state == vxl::kHttpReplyMore) state = vxl::HttpReplyClose(reader);
  const vxl::StringValue text = vxl::HttpReplyText(reader);
  return {state, std::string(text.c_str(), static_cast<size_t>(text.length()))};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  // Small limits exercise the cut; 0 and the game's own 512 and 65535 too.
  static const int kLimits[] = {0, 1, 2, 3, 5, 16, 512, 65535};
  const int maxLength = data[0] < 8 ? kLimits[data[0]] : data[0] - 8;
  const uint8_t* reply = data + 5;
  const size_t length = size - 5;

  const Outcome chunked = Read(reply, length, maxLength, data + 1);
  const Outcome whole = Read(reply, length, maxLength, nullptr);
  if (chunked.state != whole.state || chunked.text != whole.text) abort();
  if (chunked.state == vxl::kHttpReplyMore) abort();
  if (static_cast<int>(chunked.text.size()) > maxLength) abort();
  if (chunked.text.find('\0') != std::string::npos) abort();
  if (chunked.state == vxl::kHttpReplyFailed && !chunked.text.empty()) abort();
  return 0;
}
