// quarx-hiscored: upload and fetch decoding, field cleaning, reply formatting.
// Pure functions only; see decoder.h for the contract.
#include "server/decoder.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "server/country.h"

namespace hiscored {
namespace {

// Deciphers whole blocks of `raw` under one schedule and drops the zero
// padding. The game pads only the last block, so a plain text ending in a
// whole block of NULs was lengthened by someone else: it comes back empty.
std::string Decipher(const vxl::BlowfishKey& schedule, const std::string& raw) {
  std::string out(raw.size(), '\0');
  for (size_t at = 0; at + 8 <= raw.size(); at += 8) {
    unsigned char block[8];
    std::memcpy(block, raw.data() + at, 8);
    vxl::BlowfishDecryptBytes(schedule, block);
    std::memcpy(out.data() + at, block, 8);
  }
  size_t keep = out.size();
  while (keep > 0 && out[keep - 1] == '\0') --keep;
  if (out.size() - keep >= 8) return std::string();
  out.resize(keep);
  return out;
}

// Every upload's hex digits pass through here twice (the query's shape, then
// the cipher text); a table lookup instead of a call per digit.
constexpr std::array<int8_t, 256> kHexValue = [] {
  std::array<int8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = c >= '0' && c <= '9'   ? static_cast<int8_t>(c - '0')
               : c >= 'a' && c <= 'f' ? static_cast<int8_t>(c - 'a' + 10)
               : c >= 'A' && c <= 'F' ? static_cast<int8_t>(c - 'A' + 10)
                                      : int8_t{-1};
  }
  return table;
}();

int HexValue(char c) {
  return kHexValue[static_cast<unsigned char>(c)];
}

bool AllDigits(std::string_view s) {
  for (unsigned char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Splits a raw query into its arguments at "&"; an empty query has none.
std::vector<std::string_view> SplitArguments(std::string_view query) {
  std::vector<std::string_view> out;
  if (query.empty()) return out;
  size_t start = 0;
  while (true) {
    const size_t amp = query.find('&', start);
    out.push_back(query.substr(start, amp == std::string_view::npos ? query.npos : amp - start));
    if (amp == std::string_view::npos) break;
    start = amp + 1;
  }
  return out;
}

}  // namespace

const char* OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kAccepted:
      return "accepted";
    case Outcome::kDuplicate:
      return "duplicate";
    case Outcome::kHex:
      return "hex";
    case Outcome::kRate:
      return "rate";
    case Outcome::kKey:
      return "key";
    case Outcome::kProduct:
      return "product";
    case Outcome::kTable:
      return "table";
    case Outcome::kScore:
      return "score";
    case Outcome::kName:
      return "name";
    case Outcome::kPlatform:
      return "platform";
    case Outcome::kSize:
      return "size";
    case Outcome::kStore:
      return "store";
  }
  return "?";
}

TDecoderSetup MakeDecoderSetup(const std::string& product, const std::vector<std::string>& hostids,
                               const std::string& keySuffix, const std::string& checkValue,
                               int maxScore) {
  TDecoderSetup setup;
  setup.product = product;
  setup.checkValue = checkValue;
  setup.maxScore = maxScore;
  for (const std::string& hostid : hostids) {
    TUploadKey key;
    key.hostid = hostid;
    const std::string text = hostid + keySuffix;
    vxl::BlowfishSetKey(key.schedule, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    setup.keys.push_back(key);
  }
  return setup;
}

Outcome ParseUploadQuery(std::string_view query, std::string& cipherLower) {
  const std::vector<std::string_view> args = SplitArguments(query);
  if (args.size() != 1) return Outcome::kHex;
  constexpr std::string_view kName = "send=";
  if (args[0].substr(0, kName.size()) != kName) return Outcome::kHex;
  const std::string_view hex = args[0].substr(kName.size());
  if (hex.size() < 16 || hex.size() > size_t(kMaxCipherDigits) || hex.size() % 16 != 0) {
    return Outcome::kHex;
  }
  std::string lower(hex.size(), '0');
  for (size_t i = 0; i < hex.size(); ++i) {
    const int d = HexValue(hex[i]);
    if (d < 0) return Outcome::kHex;
    lower[i] = vxl::kHexDigits[d];
  }
  cipherLower = std::move(lower);
  return Outcome::kAccepted;
}

TUpload DecodeUpload(const TDecoderSetup& setup, std::string_view cipherLower) {
  TUpload up;
  up.cipher = std::string(cipherLower);
  if (cipherLower.empty() || cipherLower.size() % 16 != 0) return up;  // kHex
  std::string raw(cipherLower.size() / 2, '\0');
  for (size_t i = 0; i < raw.size(); ++i) {
    const int hi = HexValue(cipherLower[2 * i]);
    const int lo = HexValue(cipherLower[2 * i + 1]);
    if (hi < 0 || lo < 0) return up;  // kHex
    raw[i] = static_cast<char>(hi << 4 | lo);
  }

  // Step 3: the key whose plain text ends in "," + the check value.
  const std::string trailer = "," + setup.checkValue;
  std::string plain;
  const TUploadKey* fitted = nullptr;
  for (const TUploadKey& key : setup.keys) {
    std::string candidate = Decipher(key.schedule, raw);
    if (candidate.size() >= trailer.size() &&
        candidate.compare(candidate.size() - trailer.size(), trailer.size(), trailer) == 0) {
      plain = std::move(candidate);
      fitted = &key;
      break;
    }
  }
  if (!fitted) {
    up.outcome = Outcome::kKey;
    return up;
  }
  up.hostid = fitted->hostid;

  // Step 4: product word first, then the fields from the right, so that a name
  // holding "," survives.
  up.outcome = Outcome::kProduct;
  if (plain.find('\0') != std::string::npos) return up;
  const std::string head = setup.product + ",";
  if (plain.compare(0, head.size(), head) != 0) return up;
  std::string_view rest(plain);
  rest = rest.substr(head.size(), rest.size() - head.size() - trailer.size());
  // rest = name "," score "," country "," platform "," table
  std::string_view fields[4];  // table, platform, country, score
  for (std::string_view& field : fields) {
    const size_t comma = rest.rfind(',');
    if (comma == std::string_view::npos) return up;  // fewer than seven fields
    field = rest.substr(comma + 1);
    rest = rest.substr(0, comma);
  }
  const std::string_view table = fields[0], platform = fields[1], country = fields[2],
                         score = fields[3], name = rest;

  up.outcome = Outcome::kTable;
  if (table.size() != 1 || table[0] < '0' || table[0] > '2') return up;
  up.table = table[0] - '0';

  up.outcome = Outcome::kScore;
  if (score.empty() || score.size() > 9 || !AllDigits(score)) return up;
  int value = 0;
  for (char c : score) value = value * 10 + (c - '0');
  if (value > setup.maxScore) return up;
  up.score = value;

  // Step 5: cleaning.
  up.outcome = Outcome::kName;
  up.name = CleanField(name, kNameBytes);
  if (up.name.empty()) return up;
  up.outcome = Outcome::kPlatform;
  up.platform = CleanField(platform, kPlatformBytes);
  if (up.platform.empty()) return up;
  up.country = CleanCountry(country);
  // Equal results are one result, however they were enciphered: the cipher
  // works block by block, so a replay with blocks moved or appended must not
  // count as new. Cleaned fields never hold a line break; the key is UTF-8
  // like every other text the store keeps.
  up.record = setup.product + "\n" + std::to_string(up.table) + "\n" + std::to_string(up.score) +
              "\n" + up.country + "\n" + Latin1ToUtf8(up.name) + "\n" + Latin1ToUtf8(up.platform);
  up.outcome = Outcome::kAccepted;
  return up;
}

bool UrlDecode(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const int hi = vxl::HexDigitValue(static_cast<unsigned char>(text[i + 1]));
      const int lo = vxl::HexDigitValue(static_cast<unsigned char>(text[i + 2]));
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi << 4 | lo));
      i += 2;
    } else if (c == '+') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return true;
}

int ParseFetchQuery(std::string_view query, std::string_view product) {
  const std::vector<std::string_view> args = SplitArguments(query);
  if (args.size() != 1) return -1;
  constexpr std::string_view kName = "data=";
  if (args[0].substr(0, kName.size()) != kName) return -1;
  std::string decoded;
  if (!UrlDecode(args[0].substr(kName.size()), decoded)) return -1;
  const std::string expected = std::string(product) + ",score,";
  if (decoded.size() != expected.size() + 3) return -1;
  if (decoded.compare(0, expected.size(), expected) != 0) return -1;
  const char t = decoded[expected.size()];
  if (t < '0' || t > '2') return -1;
  if (decoded.compare(expected.size() + 1, 2, ",1") != 0) return -1;
  return t - '0';
}

std::string CleanField(std::string_view text, size_t limit) {
  std::string out(text.substr(0, limit));
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == ',' || c == '|') c = ' ';
  }
  return out;
}

std::string CleanCountry(std::string_view text) {
  if (IsGameCountry(text)) return std::string(text);
  return "--";
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (unsigned char c : latin1) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Length of the sequence from its lead byte; anything else is one "?".
    size_t length = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (c >= 0xF8) length = 0;
    bool whole = length != 0 && i + length <= utf8.size();
    for (size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    }
    if (!whole) {
      out.push_back('?');
      ++i;
      continue;
    }
    if (length == 2 && c <= 0xC3 && c >= 0xC2) {
      out.push_back(static_cast<char>((c & 0x1F) << 6 | (utf8[i + 1] & 0x3F)));
    } else {
      out.push_back('?');
    }
    i += length;
  }
  return out;
}

std::string FormatTable(const std::vector<TScoreRow>& rows) {
  std::string body;
  int rank = 0;
  for (const TScoreRow& row : rows) {
    if (rank == 25) break;
    ++rank;
    std::string name = CleanField(Utf8ToLatin1(row.name), kNameBytes);
    if (name.empty()) name = "?";
    std::string platform = CleanField(Utf8ToLatin1(row.platform), kPlatformBytes);
    if (platform.empty()) platform = "?";
    const long long score = row.score < 0 ? 0 : static_cast<long long>(row.score);
    if (!body.empty()) body += '|';
    body += std::to_string(rank) + "," + name + "," + std::to_string(score) + "," +
            CleanCountry(row.country) + "," + platform;
  }
  return body;
}

}  // namespace hiscored
