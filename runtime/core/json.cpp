// Vexel runtime: reading and writing online play's JSON.
#include "runtime/core/json.h"

#include <cstdio>

namespace vxl {
namespace {

// Value refuses a value whose depth exceeds this. The top value has depth 0 and each enclosing
// array or object adds one, so a value inside eight containers is still read and one inside nine
// is refused. This also bounds the recursion.
constexpr int kMaxDepth = 8;

// A cursor over the body: `at` is the byte offset of the next unread byte, and `error` holds the
// reason for the first failure.
struct TReader {
  std::string_view in;
  size_t at = 0;
  std::string error;

  // Only the first reason is kept, so callers that fail again while unwinding do not overwrite it.
  // It always returns false, so a caller can `return Fail(...)` directly.
  bool Fail(const char* why) {
    if (error.empty()) error = std::string(why) + " at byte " + std::to_string(at);
    return false;
  }
  void Blank() {
    while (at < in.size() && (in[at] == ' ' || in[at] == '\t' || in[at] == '\n' || in[at] == '\r'))
      ++at;
  }
  bool Word(std::string_view word) {
    // substr clamps at the end of the input, so a body that ends mid-word compares unequal and
    // fails instead of reading past the end.
    if (in.substr(at, word.size()) != word) return Fail("unexpected text");
    at += word.size();
    return true;
  }
  // Encodes a code point of at most 0x10FFFF as one to four bytes, for example 0xE9 -> C3 A9. The
  // surrogate decoding below cannot produce more than 0x10FFFF.
  static void PutUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  bool Hex4(uint32_t& v) {
    // Four bytes must remain. `at` advances as each digit is read, so after a bad digit it points
    // just past that digit.
    if (at + 4 > in.size()) return Fail("short \\u escape");
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = in[at++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return Fail("bad \\u escape");
    }
    return true;
  }
  bool String(std::string& out) {
    if (at >= in.size() || in[at] != '"') return Fail("expected a string");
    ++at;
    while (true) {
      if (at >= in.size()) return Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(in[at]);
      if (c == '"') {
        ++at;
        return true;
      }
      // Raw bytes below 0x20 must be escaped in JSON. Bytes of 0x80 and above fall through to the
      // UTF-8 check below.
      if (c < 0x20) return Fail("control character in a string");
      if (c == '\\') {
        if (++at >= in.size()) return Fail("unterminated string");
        const char e = in[at++];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u': {
            uint32_t cp = 0;
            if (!Hex4(cp)) return false;
            if (cp >= 0xD800 && cp < 0xDC00) {
              uint32_t low = 0;
              if (in.substr(at, 2) != "\\u") return Fail("lone surrogate");
              at += 2;
              if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return Fail("lone surrogate");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp < 0xE000) {
              return Fail("lone surrogate");
            }
            PutUtf8(out, cp);
            break;
          }
          default:
            return Fail("bad escape");
        }
        continue;
      }
      // A UTF-8 sequence, checked: shortest form, no surrogates, at most U+10FFFF.
      int extra = 0;
      uint32_t cp = 0;
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++at;
        continue;
      } else if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
      } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
      } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
      } else {
        return Fail("invalid UTF-8");
      }
      // The last continuation byte, at index at + extra, must lie inside the input.
      if (at + static_cast<size_t>(extra) >= in.size()) return Fail("invalid UTF-8");
      for (int i = 1; i <= extra; ++i) {
        const unsigned char k = static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
        if ((k & 0xC0) != 0x80) return Fail("invalid UTF-8");
        cp = (cp << 6) | (k & 0x3F);
      }
      // These are the smallest code points each length may encode, which rejects overlong forms:
      // C0 80 decodes to 0, below 0x80. A value above 0x10FFFF (F4 90 80 80) or in the surrogate
      // range is refused as well.
      static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
      if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
        return Fail("invalid UTF-8");
      }
      // A checked sequence is copied exactly as written, not re-encoded.
      out.append(in.substr(at, static_cast<size_t>(extra) + 1));
      at += static_cast<size_t>(extra) + 1;
    }
  }
  bool Number(std::string& out) {
    const size_t start = at;
    if (at < in.size() && in[at] == '-') ++at;
    auto digits = [&] {
      const size_t from = at;
      while (at < in.size() && in[at] >= '0' && in[at] <= '9') ++at;
      return at - from;
    };
    const size_t whole = digits();
    if (whole == 0) return Fail("bad number");
    // `in[at - whole]` is the first digit: "0" and "-0" pass, while "01" is refused.
    if (whole > 1 && in[at - whole] == '0') return Fail("bad number");
    if (at < in.size() && in[at] == '.') {
      ++at;
      if (digits() == 0) return Fail("bad number");
    }
    if (at < in.size() && (in[at] == 'e' || in[at] == 'E')) {
      ++at;
      if (at < in.size() && (in[at] == '+' || in[at] == '-')) ++at;
      if (digits() == 0) return Fail("bad number");
    }
    // The grammar is checked before the length, so an over-long but otherwise valid number reports
    // this reason. The text is kept verbatim for Integer to read later.
    if (at - start > 40) return Fail("number too long");
    out.assign(in.substr(start, at - start));
    return true;
  }
  // Dispatches on the first non-blank byte. Any byte that starts no other kind goes to Number,
  // which reports "bad number".
  bool Value(TJson& v, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    Blank();
    if (at >= in.size()) return Fail("unexpected end");
    const char c = in[at];
    if (c == '{') {
      v.kind = TJson::kObject;
      ++at;
      Blank();
      if (at < in.size() && in[at] == '}') {
        ++at;
        return true;
      }
      while (true) {
        Blank();
        std::string key;
        if (!String(key)) return false;
        Blank();
        if (at >= in.size() || in[at] != ':') return Fail("expected ':'");
        ++at;
        TJson item;
        if (!Value(item, depth + 1)) return false;
        // A duplicate key is detected only after its value has been parsed, so the byte position
        // in the reason points past that value.
        if (v.members.count(key)) return Fail("a key given twice");
        v.members.emplace(std::move(key), std::move(item));
        Blank();
        if (at < in.size() && in[at] == ',') {
          ++at;
          continue;
        }
        if (at < in.size() && in[at] == '}') {
          ++at;
          return true;
        }
        return Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.kind = TJson::kArray;
      ++at;
      Blank();
      if (at < in.size() && in[at] == ']') {
        ++at;
        return true;
      }
      while (true) {
        TJson item;
        if (!Value(item, depth + 1)) return false;
        v.items.push_back(std::move(item));
        Blank();
        if (at < in.size() && in[at] == ',') {
          ++at;
          continue;
        }
        if (at < in.size() && in[at] == ']') {
          ++at;
          return true;
        }
        return Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.kind = TJson::kString;
      return String(v.text);
    }
    if (c == 't') {
      v.kind = TJson::kBool;
      v.boolean = true;
      return Word("true");
    }
    if (c == 'f') {
      v.kind = TJson::kBool;
      // `boolean` keeps its default false, because every value parsed here starts from a fresh
      // TJson.
      return Word("false");
    }
    if (c == 'n') {
      v.kind = TJson::kNull;
      return Word("null");
    }
    v.kind = TJson::kNumber;
    return Number(v.text);
  }
};

}  // namespace

const TJson* TJson::Find(std::string_view key) const {
  // The map's transparent comparator lets a string_view be looked up without building a
  // std::string.
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

bool TJson::Integer(int64_t low, int64_t high, int64_t& out) const {
  // Only optional "-" plus digits is accepted, so "1.5" or "1e3" fails at its first non-digit and
  // a lone "-" fails on the empty-digits check.
  if (kind != kNumber || text.empty()) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  // At most 18 digits keeps v * 10 + digit below the int64_t limit (999,999,999,999,999,999 <
  // 9.22e18).
  if (i == text.size() || text.size() - i > 18) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  if (text[0] == '-') v = -v;
  if (v < low || v > high) return false;
  out = v;
  return true;
}

bool ParseJson(std::string_view body, TJson& out, std::string& error) {
  TReader r{body, 0, {}};
  // Resets `out`, so nothing from an earlier call remains in it.
  out = TJson();
  if (!r.Value(out, 0)) {
    error = r.error;
    return false;
  }
  r.Blank();
  // Only blanks may follow the value: `{} x` fails with the offset of `x`.
  if (r.at != body.size()) {
    error = "text after the value at byte " + std::to_string(r.at);
    return false;
  }
  // The grammar accepts any value, but a body must be an object at the top.
  if (out.kind != TJson::kObject) {
    error = "expected an object";
    return false;
  }
  return true;
}

std::string JsonQuote(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace vxl
