// Building the command-line text from argv.
#include "game/shell/command_line.h"

#include <cstring>

#include "quarx/version.h"

namespace quarx {

// Each argument is appended in argv order with one blank before all but the first; a null entry
// counts as empty text, so it still adds its blank, and argc 0 gives empty text. For example
// {"/usr/bin/quarx", "VM"} becomes "/usr/bin/quarx" VM with the first word in double quotes.
vxl::StringValue BuildCommandLine(int argc, const char* const* argv) {
  vxl::StringValue text;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    if (i > 0) text += " ";
    const bool quote = i == 0 || std::strchr(arg, ' ') != nullptr;
    if (quote) text += "\"";
    text += arg;
    if (quote) text += "\"";
  }
  return text;
}

namespace {

const char kUsage[] =
    "Usage: quarx [DELETEOPTIONS] [DELETEHISCORES] [VM]\n"
    "       quarx --help | --version\n"
    "\n"
    "Quarx, a chain-reaction board game for two to four players.\n"
    "\n"
    "  DELETEOPTIONS   forget every option (and the language choice) first\n"
    "  DELETEHISCORES  delete the local hiscore table first\n"
    "  VM              use the system mouse pointer for this run\n"
    "  -h, --help      print this text and exit\n"
    "      --version   print the version and exit\n"
    "\n"
    "The words may be written in any case. Options and hiscores are kept in\n"
    "~/.vexel/quarx/. See quarx(6).\n";

}  // namespace

// The first pass looks at every argument before anything is reported as unknown, so "quarx -x
// --help" still prints the usage and returns 0.
int AnswerInfoSwitches(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, out);
      return 0;
    }
    if (std::strcmp(arg, "--version") == 0) {
      std::fprintf(out, "quarx %s\n", QUARX_VERSION);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i] ? argv[i] : "";
    // Any argument starting with "-" counts, including a lone "-"; an empty or null argument has
    // no first character to test and passes.
    if (arg[0] == '-') {
      std::fprintf(err, "quarx: unknown option '%s'; try 'quarx --help'\n", arg);
      return 2;
    }
  }
  // No info switch and no dash argument: the game's own words are left for the set-up to read.
  return -1;
}

}  // namespace quarx
