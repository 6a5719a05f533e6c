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

}  // namespace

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
  std::string line;
  line.reserve(cache.length + 6 + text.size() + 1);
  line.append(cache.text, cache.length);
  const int millis = static_cast<int>(now.tv_usec / 1000);
  const char fraction[6] = {'.', static_cast<char>('0' + millis / 100),
                            static_cast<char>('0' + millis / 10 % 10),
                            static_cast<char>('0' + millis % 10), 'Z', ' '};
  line.append(fraction, sizeof fraction);
  line += text;
  line += '\n';
  // One write per line: stderr is unbuffered and a single write of a short
  // line is not split.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t w = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
}

}  // namespace hiscored
