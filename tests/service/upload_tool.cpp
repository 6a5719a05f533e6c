// quarx-upload-tool: the game's own upload cipher for the service tests.
//
// Reads lines "KEY<TAB>PLAIN-IN-HEX" from standard input and prints, for each,
// vxl::EncryptText(KEY, PLAIN) on a line of its own. The plain text travels
// in hexadecimal so that tests can put any byte in it, NUL included.
#include <cstdio>
#include <iostream>
#include <string>

#include "runtime/core/crypt.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      std::fprintf(stderr, "quarx-upload-tool: expected KEY<TAB>PLAIN-IN-HEX\n");
      return 1;
    }
    const std::string hex = line.substr(tab + 1);
    std::string plain;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      const int hi = vxl::HexDigitValue(static_cast<unsigned char>(hex[i]));
      const int lo = vxl::HexDigitValue(static_cast<unsigned char>(hex[i + 1]));
      if (hi < 0 || lo < 0) {
        std::fprintf(stderr, "quarx-upload-tool: bad hexadecimal plain text\n");
        return 1;
      }
      plain.push_back(static_cast<char>(hi << 4 | lo));
    }
    const vxl::StringValue key(std::string_view(line).substr(0, tab));
    const vxl::StringValue cipher =
        vxl::EncryptText(key, vxl::StringValue(plain.data(), static_cast<int>(plain.size())));
    std::fwrite(cipher.c_str(), 1, static_cast<size_t>(cipher.length()), stdout);
    std::fputc('\n', stdout);
  }
  return 0;
}
