// The command-line text the set-up reads its switches from.
#pragma once

#include <cstdio>

#include "runtime/core/string_value.h"

namespace quarx {

// The arguments in order, separated by one blank; the executable path (the
// first argument) and every argument holding a blank stand in double quotes.
vxl::StringValue BuildCommandLine(int argc, const char* const* argv);

}  // namespace quarx

namespace quarx {

// The switches answered without starting the game: "--help" (or "-h") prints
// the usage and "--version" the version, on `out`, and the result is 0. An
// other argument starting with "-" is no switch of the game: a line goes to
// `err` and the result is 2. Otherwise -1: the game starts and reads its own
// words (DELETEOPTIONS, DELETEHISCORES, VM, in any case) itself.
int AnswerInfoSwitches(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace quarx
