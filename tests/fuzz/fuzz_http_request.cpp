// Fuzz target: the service's request head parser, bytes in, head out. Besides
// the absence of crashes: a whole head lies within the bytes and the limit,
// every view it gives points into the input, a refusal names a 4xx or 505,
// and feeding the same bytes one at a time (resuming where each look ended)
// finds the same end as feeding them whole.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "server/http_parse.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Inside(std::string_view part, std::string_view whole) {
  return part.empty() ||
         (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kMaxHead = 1024;  // small, so the fuzzer reaches it
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  hiscored::THttpRequest request;
  size_t length = 0;
  uint64_t body = 0;
  int status = 0;
  const hiscored::THeadParse result =
      hiscored::HttpParseHead(input, kMaxHead, 0, request, length, body, status);
  if (result == hiscored::THeadParse::kBad) {
    Require(status == 400 || status == 414 || status == 431 || status == 505);
  } else if (result == hiscored::THeadParse::kComplete) {
    Require(length <= size);
    Require(Inside(request.method, input) && Inside(request.target, input) &&
            Inside(request.version, input));
    for (const hiscored::THttpHeader& h : request.headers) {
      Require(Inside(h.name, input) && Inside(h.value, input) && !h.name.empty());
    }
    if (request.bodyTooLarge) Require(body == 0 && !request.keepAlive);
  }
  // Byte by byte, resumed: the same answer at the end.
  size_t scan = 0;
  hiscored::THeadParse last = hiscored::THeadParse::kIncomplete;
  size_t lastLength = 0;
  for (size_t have = 1; have <= size; ++have) {
    hiscored::THttpRequest piece;
    size_t pieceLength = 0;
    uint64_t pieceBody = 0;
    int pieceStatus = 0;
    last = hiscored::HttpParseHead(input.substr(0, have), kMaxHead, scan, piece, pieceLength,
                                   pieceBody, pieceStatus);
    if (last != hiscored::THeadParse::kIncomplete) {
      lastLength = pieceLength;
      break;
    }
    scan = pieceLength;
  }
  if (result == hiscored::THeadParse::kComplete) {
    Require(last == hiscored::THeadParse::kComplete && lastLength == length);
  }
  return 0;
}
