// Fuzz target: arbitrary bytes as a reply to the keep-alive client, fed to
// its parser in pieces whose sizes the input chooses.
//
// Input layout: byte 0 picks the body limit, bytes 1-4 the sizes of the
// pieces (used in turn; 0 stands for 16384, a real read's size), the rest is
// the reply, after which the peer closes. Beyond the absence of crashes: the
// outcome does not depend on how the reply was cut up, the parser never ends
// undecided after the close, the body never exceeds the limit, a failure has
// a reason and no body, and the bytes a complete reply takes are never more
// than it got and do not depend on the cut either.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/net/http_client.h"

namespace {

struct Outcome {
  vxl::HttpReplyParser::State state;
  int status;
  std::string body;
  bool keepAlive;
  size_t used;
};

Outcome Read(const uint8_t* reply, size_t size, size_t maxBody, const uint8_t* sizes) {
  vxl::HttpReplyParser parser(maxBody);
  size_t at = 0;
  size_t usedAll = 0;
  for (int turn = 0; at < size && parser.state() == vxl::HttpReplyParser::kMore; ++turn) {
    size_t n = sizes ? sizes[turn % 4] : size;
    if (n == 0) n = 16384;
    if (n > size - at) n = size - at;
    std::vector<char> piece(reply + at, reply + at + n);
    size_t used = 0;
    parser.Feed(piece.data(), piece.size(), &used);
    if (used > n) abort();
    usedAll += used;
    at += n;
  }
  if (parser.state() == vxl::HttpReplyParser::kMore) parser.Close();
  return {parser.state(), parser.status(), parser.body(), parser.keepAlive(), usedAll};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static const size_t kLimits[] = {0, 1, 2, 16, 1024, 1 << 20};
  const size_t maxBody = data[0] < 6 ? kLimits[data[0]] : data[0] - 6;
  const uint8_t* reply = data + 5;
  const size_t length = size - 5;

  const Outcome pieces = Read(reply, length, maxBody, data + 1);
  const Outcome whole = Read(reply, length, maxBody, nullptr);
  if (pieces.state != whole.state || pieces.status != whole.status || pieces.body != whole.body ||
      pieces.keepAlive != whole.keepAlive ||
      (pieces.state == vxl::HttpReplyParser::kDone && pieces.used != whole.used)) {
    abort();
  }
  if (pieces.state == vxl::HttpReplyParser::kMore) abort();
  if (pieces.body.size() > maxBody) abort();
  if (pieces.state == vxl::HttpReplyParser::kFailed && (!pieces.body.empty() || pieces.keepAlive)) {
    abort();
  }
  if (pieces.state == vxl::HttpReplyParser::kDone && (pieces.status < 100 || pieces.status > 599)) {
    abort();
  }
  return 0;
}
