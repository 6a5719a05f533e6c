// quarx-hiscored: the log line writer.
#include "server/log.h"

#include <sys/time.h>
#include <unistd.h>

#include <ctime>

namespace hiscored {

namespace {

// The stamp's date and time down to the second, formatted once a second per
// thread: every request writes a line, and formatting the calendar time for
// each cost more than the rest of the line.
struct TStampCache {
  time_t second = -1;
  char text[24] = {};
  size_t length = 0;
};

thread_local bool batching = false;
thread_local std::string batch;

void WriteAll(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

}  // namespace

void LogBatch(bool on) {
  if (!on) LogFlush();
  batching = on;
}

void LogFlush() {
  if (batch.empty()) return;
  WriteAll(batch);
  batch.clear();
}

void LogLine(const std::string& text) {
  timeval now{};
  gettimeofday(&now, nullptr);
  thread_local TStampCache cache;
  if (now.tv_sec != cache.second) {
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    cache.length = strftime(cache.text, sizeof cache.text, "%Y-%m-%dT%H:%M:%S", &utc);
    cache.second = now.tv_sec;
  }
  // A gathered write stays within what a pipe takes whole, so lines of
  // other threads never land inside it.
  const size_t size = cache.length + 6 + text.size() + 1;
  if (batching && batch.size() + size > 4096) LogFlush();
  std::string local;
  std::string& line = batching ? batch : local;
  if (!batching) line.reserve(size);
  line.append(cache.text, cache.length);
  const int millis = static_cast<int>(now.tv_usec / 1000);
  const char fraction[6] = {'.', static_cast<char>('0' + millis / 100),
                            static_cast<char>('0' + millis / 10 % 10),
                            static_cast<char>('0' + millis % 10), 'Z', ' '};
  line.append(fraction, sizeof fraction);
  line += text;
  line += '\n';
  if (batching) return;
  // One write per line: stderr is unbuffered and a single write of a short
  // line is not split.
  WriteAll(local);
}

}  // namespace hiscored
