// quarx-hiscored: the pure part of the service. Requests in, decisions out:
// no sockets, no store, no clock. The unit tests and the fuzz target drive
// these routines directly, and the HTTP layer only wires them to the network.
//
// An upload is decided in steps: ParseUploadQuery checks the shape of the
// query (before anything costs work), the caller then counts the client's
// upload against the rate limit, and DecodeUpload tries every configured key,
// splits the plain text from both ends and cleans the fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/crypt.h"

namespace hiscored {

// Why a request was refused; one lower-case word each in the log.
enum class Outcome {
  kAccepted,
  kDuplicate,
  kHex,       // the query is not one "send" argument of whole hexadecimal blocks
  kRate,      // over the per-address upload limit
  kKey,       // no configured key gives a plain text ending in the check value
  kProduct,   // wrong product word, a NUL, or too few fields
  kTable,     // table not one digit 0-2
  kScore,     // score not 1-9 decimal digits within the cap
  kName,      // name empty after cleaning
  kPlatform,  // platform empty after cleaning
  kSize,      // request too large
  kStore,     // the store did not answer
};
const char* OutcomeWord(Outcome outcome);

// The longest cipher text accepted, in hexadecimal digits (512 plain bytes).
constexpr int kMaxCipherDigits = 1024;
constexpr int kNameBytes = 5;
constexpr int kPlatformBytes = 48;
constexpr int kCheckDigits = 144;

// One configured upload key: the HOSTID it belongs to and its expanded schedule.
struct TUploadKey {
  std::string hostid;
  vxl::BlowfishKey schedule;
};

// Everything DecodeUpload needs, built once at start.
struct TDecoderSetup {
  std::string product;     // "quarx"
  std::string checkValue;  // 144 lower-case hexadecimal digits
  int maxScore = 999999;
  std::vector<TUploadKey> keys;
};

// Expands the key "HOSTID" + suffix for every HOSTID.
TDecoderSetup MakeDecoderSetup(const std::string& product, const std::vector<std::string>& hostids,
                               const std::string& keySuffix, const std::string& checkValue,
                               int maxScore);

// A decoded, cleaned upload ready for the store. Name and platform are the raw
// Latin-1 bytes as sent (cleaned); the store converts them.
struct TUpload {
  Outcome outcome = Outcome::kHex;
  std::string cipher;  // the cipher text in lower case
  std::string record;  // the cleaned fields joined: the duplicate key
  std::string hostid;  // the HOSTID whose key fitted
  int table = -1;
  int score = -1;
  std::string name;
  std::string country;  // two upper-case letters, or "--"
  std::string platform;
};

// Step 1: `query` is the raw text after "?" of "/hs/new_score.php". Exactly one
// argument "send" whose value is 16 to 1024 hexadecimal digits in whole 16-digit
// blocks; nothing else. On success fills `cipherLower` and returns kAccepted,
// otherwise kHex.
Outcome ParseUploadQuery(std::string_view query, std::string& cipherLower);

// Steps 3-5 on a cipher text that passed ParseUploadQuery.
TUpload DecodeUpload(const TDecoderSetup& setup, std::string_view cipherLower);

// The fetch query: the raw text after "?" of "/hs/get_score.php" must be exactly
// one argument "data" whose URL-decoded value is product + ",score,T,1" with T
// one digit 0-2. Returns T, or -1.
int ParseFetchQuery(std::string_view query, std::string_view product);

// %XX (either case) decoded, "+" as a blank; a "%" without two hexadecimal
// digits makes the whole text invalid (false).
bool UrlDecode(std::string_view text, std::string& out);

// A reply field: bytes below 32, "," and "|" become a blank, then the text is
// cut to `limit` bytes.
std::string CleanField(std::string_view text, size_t limit);

// A country field: a code of the game's country table, else "--".
std::string CleanCountry(std::string_view text);

// Latin-1 bytes to UTF-8 and back. A code point above 255 or a broken sequence
// comes back as "?", so a hand-edited row can never produce a NUL or a
// separator.
std::string Latin1ToUtf8(std::string_view latin1);
std::string Utf8ToLatin1(std::string_view utf8);

// One row of a fetched table, as the store returns it (UTF-8 texts).
struct TScoreRow {
  std::string name;
  int64_t score = 0;
  std::string country;
  std::string platform;
};

// The fetch reply body: "rank,name,score,country,platform" pieces joined by
// "|", fields converted to Latin-1 and cleaned again so that every piece keeps
// exactly five non-empty fields.
std::string FormatTable(const std::vector<TScoreRow>& rows);

}  // namespace hiscored
