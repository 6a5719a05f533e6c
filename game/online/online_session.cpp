// Online play: the session with the service's /play/v1 endpoints.
#include "game/online/online_session.h"

#include <chrono>
#include <deque>
#include <mutex>

#include "game/data/hiscore_protocol.h"
#include "game/data/setup.h"
#include "runtime/core/ini.h"

namespace quarx::online {

int64_t ClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEndpoint EndpointFromOptions(const TSetup& setup) {
  ServerKeys keys;
  if (!setup.optionsPath.empty()) {
    vxl::OpenIni(setup.optionsPath);
    keys.proxy = vxl::GetIni("server", "proxy", "NO_DATA");
    keys.port = vxl::GetIni("server", "port", "NO_DATA");
    keys.host = vxl::GetIni("server", "host", "NO_DATA");
    vxl::CloseIni();
  }
  const ServiceRoute direct = ServiceEndpoint(keys);
  TEndpoint endpoint;
  endpoint.host = std::string(direct.host.view());
  endpoint.port = direct.port;
  const ServiceRoute routed = RouteHiscoreRequest(keys, "/");
  if (routed.host.view() != direct.host.view() || routed.port != direct.port) {
    endpoint.proxyHost = std::string(routed.host.view());
    endpoint.proxyPort = routed.port;
  }
  return endpoint;
}

std::string Latin1ToUtf8(const std::string& latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToLatin1(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    int length = 0;
    uint32_t code = 0;
    if (c < 0x80) {
      length = 1;
      code = c;
    } else if ((c & 0xE0) == 0xC0) {
      length = 2;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4;
      code = c & 0x07;
    }
    bool valid = length > 0 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) {
      const unsigned char d = static_cast<unsigned char>(utf8[i + k]);
      if ((d & 0xC0) != 0x80) {
        valid = false;
      } else {
        code = (code << 6) | (d & 0x3F);
      }
    }
    // Overlong forms, surrogates and values past U+10FFFF are no characters.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      out += '?';
      ++i;
      // Skip the continuation bytes of the broken sequence as one character.
      while (i < n && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    out += code <= 0xFF ? static_cast<char>(code) : '?';
    i += length;
  }
  return out;
}

struct TOnlineSession::TImpl {
  TEndpoint endpoint;
  TRoom room;
  std::vector<TOpenRoom> openRooms;
  std::deque<TRemoteMove> moves;
  TLink link;
  std::string error;
  std::string errorDetail;
  bool movePending = false;
  int64_t turnLeftMs = 0;
  int64_t turnSeenMs = 0;
};

TOnlineSession::TOnlineSession(const TEndpoint& endpoint) : impl_(std::make_unique<TImpl>()) {
  impl_->endpoint = endpoint;
}

TOnlineSession::~TOnlineSession() = default;

void TOnlineSession::Create(const TRoomSettings&) {}
void TOnlineSession::Join(const std::string&, const std::string&) {}
void TOnlineSession::ListOpen() {}
void TOnlineSession::Start(const std::vector<TComputerSeat>&) {}
void TOnlineSession::SendMove(const std::string&) {}
void TOnlineSession::Leave() { impl_->room = TRoom(); }

int TOnlineSession::Poll() { return 0; }

const TRoom& TOnlineSession::Room() const { return impl_->room; }
const std::vector<TOpenRoom>& TOnlineSession::OpenRooms() const { return impl_->openRooms; }

bool TOnlineSession::TakeMove(TRemoteMove* move) {
  if (impl_->moves.empty()) return false;
  if (move) *move = impl_->moves.front();
  impl_->moves.pop_front();
  return true;
}

int TOnlineSession::TurnLeftMs() const {
  if (impl_->room.state != RoomState::kPlaying || impl_->turnLeftMs <= 0) return 0;
  const int64_t left = impl_->turnLeftMs - (ClockMs() - impl_->turnSeenMs);
  return left > 0 ? static_cast<int>(left) : 0;
}

const TLink& TOnlineSession::Link() const { return impl_->link; }
const std::string& TOnlineSession::LastError() const { return impl_->error; }
const std::string& TOnlineSession::LastErrorDetail() const { return impl_->errorDetail; }
void TOnlineSession::ClearError() {
  impl_->error.clear();
  impl_->errorDetail.clear();
}
bool TOnlineSession::MovePending() const { return impl_->movePending; }
bool TOnlineSession::Busy() const { return false; }

}  // namespace quarx::online
