// quarx-hiscored: log lines on standard error (the journal under systemd),
// each prefixed with the UTC time and written in one call so that lines of
// different threads never interleave.
#pragma once

#include <string>

namespace hiscored {

void LogLine(const std::string& text);

// While on, this thread's lines are gathered and written together by
// LogFlush (or when a pipe's atomic write is full): a loop thread writes once per pass
// rather than once per request.
void LogBatch(bool on);
void LogFlush();

}  // namespace hiscored
