// quarx-hiscored: the log line writer.
#include "server/log.h"

#include <sys/time.h>
#include <unistd.h>

#include <ctime>

namespace hiscored {

void LogLine(const std::string& text) {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char stamp[40];
  const size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  std::string line(stamp, n);
  char millis[16];
  snprintf(millis, sizeof millis, ".%03dZ ", static_cast<int>(now.tv_usec / 1000));
  line += millis;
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
