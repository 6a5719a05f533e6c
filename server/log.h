// quarx-hiscored: log lines on standard error (the journal under systemd),
// each prefixed with the UTC time and written in one call so that lines of
// different threads never interleave.
#pragma once

#include <string>

namespace hiscored {

void LogLine(const std::string& text);

}  // namespace hiscored
