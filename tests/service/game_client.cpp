// The game's own hiscore client, driven from the service suite: the very
// TalkToService, TransferTable (internet source) and LookUpCountry the game
// links, over the runtime's sockets, with the options file of $HOME (the
// script writes its "server" keys). Commands come one per line on standard
// input; results go to standard output, one line each:
//   country-code CC          this machine's country code for later uploads
//   send TABLE SCORE NAME    "message TEXT" for each message shown, then "send R"
//   fetch TABLE              25 lines "row NAME\tSCORE\tCOUNTRY\tPLATFORM", then "end"
//   country REACHABLE        "country CC"
//   time-send TABLE SCORE NAME / time-fetch TABLE
//                            the same call, answered "ms WALL" (milliseconds; for a
//                            fetch followed by the number of rows the service sent)
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "game/data/hiscore.h"
#include "game/data/hiscore_service.h"
#include "game/data/options.h"
#include "game/data/setup.h"
#include "runtime/core/files.h"
#include "runtime/core/platform.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  vxl::SetCommandLine("\"quarx-game-client\"");
  vxl::InitFileRequests();
  quarx::TSetup setup;
  quarx::THiscore hiscore;
  if (!quarx::PrepareSetup(setup, "Quarx", 0, 0, "", "", 4, "") ||
      !quarx::InitHiscore(hiscore, setup, quarx::TUserOptions{}) || setup.optionsPath.empty()) {
    std::printf("error no data folder\n");
    return 1;
  }
  quarx::SetServiceMessageDisplay(
      [](const vxl::StringValue& text) { std::printf("message %s\n", text.c_str()); });

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "country-code") {
      std::string code;
      in >> code;
      setup.countryCode = code.c_str();
    } else if (command == "send" || command == "time-send") {
      int table = 0, score = 0;
      std::string name;
      in >> table >> score;
      std::getline(in >> std::ws, name);
      vxl::ArrayValue<quarx::HiscoreRow> unused;
      const auto start = std::chrono::steady_clock::now();
      const int result = quarx::TalkToService(setup, quarx::kServiceSend, table, score,
                                              vxl::StringValue(std::string_view(name)), unused);
      const double ms = MsSince(start);
      if (command == "send") {
        std::printf("send %d\n", result);
      } else {
        std::printf("ms %.3f\n", result == 1 ? ms : -1.0);
      }
    } else if (command == "fetch" || command == "time-fetch") {
      int table = 0;
      in >> table;
      vxl::ArrayValue<quarx::HiscoreRow> rows;
      const auto start = std::chrono::steady_clock::now();
      quarx::TransferTable(hiscore, setup, quarx::TableTransfer::kRead, quarx::kHiscoreInternet,
                           table, rows);
      const double ms = MsSince(start);
      if (command == "fetch") {
        for (int i = 0; i < rows.Size(); ++i) {
          std::printf("row %s\t%d\t%s\t%s\n", rows[i].name.c_str(), rows[i].score,
                      rows[i].country.c_str(), rows[i].platform.c_str());
        }
        std::printf("end\n");
      } else {
        int filled = 0;  // rows the service sent, so a timed fetch shows it really fetched
        for (int i = 0; i < rows.Size(); ++i) filled += rows[i].name != hiscore.emptyName;
        std::printf("ms %.3f %d\n", ms, filled);
      }
    } else if (command == "country") {
      int reachable = 0;
      in >> reachable;
      std::printf("country %s\n", quarx::LookUpCountry(setup, reachable).c_str());
    } else if (!command.empty()) {
      std::printf("error unknown command %s\n", command.c_str());
    }
    std::fflush(stdout);
  }
  quarx::SetServiceMessageDisplay({});
  vxl::FreeFileRequests();
  return 0;
}
