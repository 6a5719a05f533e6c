// Fuzz target: the service's request decoder, query in, decision out, with
// the build's own upload key.
//
// The first byte picks what the rest is: even, a raw query for both the upload
// and the fetch path; odd, a plain text that is closed with the check value
// and encrypted with the game's cipher first, so that the field splitting and
// cleaning behind the key check are reached too. Besides the absence of
// crashes, every accepted upload must come out clean, and its table row must
// format as exactly five non-empty fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quarx/shared_values.h"
#include "runtime/core/crypt.h"
#include "server/decoder.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool Clean(const std::string& field, size_t limit) {
  if (field.empty() || field.size() > limit) return false;
  for (unsigned char c : field) {
    if (c < 32 || c == ',' || c == '|') return false;
  }
  return true;
}

void CheckAccepted(const hiscored::TUpload& up) {
  if (up.outcome != hiscored::Outcome::kAccepted) return;
  Require(up.table >= 0 && up.table <= 2);
  Require(up.score >= 0 && up.score <= 999999);
  Require(Clean(up.name, hiscored::kNameBytes));
  Require(Clean(up.platform, hiscored::kPlatformBytes));
  Require(up.country.size() == 2);
  const std::string row =
      hiscored::FormatTable({{hiscored::Latin1ToUtf8(up.name), up.score, up.country,
                              hiscored::Latin1ToUtf8(up.platform)}});
  int commas = 0;
  for (char c : row) commas += c == ',';
  Require(commas == 4 && row.find('|') == std::string::npos);
  Require(row.find(",,") == std::string::npos && row.back() != ',');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const hiscored::TDecoderSetup setup =
      hiscored::MakeDecoderSetup("quarx", {QUARX_SHARED_HOSTID}, QUARX_SHARED_UPLOAD_KEY_SUFFIX,
                                 QUARX_SHARED_UPLOAD_CHECK, 999999);
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string query = rest;
  if (data[0] & 1) {
    const std::string plain = rest + "," + QUARX_SHARED_UPLOAD_CHECK;
    const vxl::StringValue key(QUARX_SHARED_HOSTID QUARX_SHARED_UPLOAD_KEY_SUFFIX);
    const vxl::StringValue cipher =
        vxl::EncryptText(key, vxl::StringValue(plain.data(), static_cast<int>(plain.size())));
    query = "send=" + std::string(cipher.view());
  } else {
    const int table = hiscored::ParseFetchQuery(query, "quarx");
    Require(table >= -1 && table <= 2);
    std::string decoded;
    hiscored::UrlDecode(query, decoded);
    hiscored::Utf8ToLatin1(query);
  }
  std::string cipher;
  if (hiscored::ParseUploadQuery(query, cipher) == hiscored::Outcome::kAccepted) {
    Require(cipher.size() >= 16 && cipher.size() <= 1024 && cipher.size() % 16 == 0);
    CheckAccepted(hiscored::DecodeUpload(setup, cipher));
  }
  return 0;
}
