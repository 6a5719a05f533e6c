// Starting the web browser as a detached program.
//
// Two forks: the first child starts a new session and forks the browser's
// process, then ends at once, so this process reaps it straight away and the
// browser belongs to init from then on - no zombie, whatever the browser
// does later. The grandchild tells us over a close-on-exec pipe whether its
// exec failed; an empty pipe means the browser is running. Between fork and
// exec only async-signal-safe calls are made: the game has other threads
// (sound, name lookups), and their locks may be held at the fork.
#include "runtime/net/browser.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vxl {
namespace {

const char kSensibleBrowser[] = "/usr/bin/sensible-browser";

bool StartsWithNoCase(const StringValue& text, const char* prefix) {
  const int n = static_cast<int>(std::strlen(prefix));
  if (text.length() < n) return false;
  for (int i = 0; i < n; ++i) {
    unsigned char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

// Every descriptor from `first` up, except `keep`. close_range where the
// kernel has it, else one by one up to the descriptor limit.
void CloseFrom(int first, int keep) {
  auto closeRange = [](unsigned lo, unsigned hi) {
    if (lo > hi) return;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, lo, hi, 0) == 0) return;
#endif
    rlimit limit{};
    unsigned top = 65536;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < top) {
      top = static_cast<unsigned>(limit.rlim_cur);
    }
    for (unsigned fd = lo; fd <= hi && fd < top; ++fd) close(static_cast<int>(fd));
  };
  closeRange(static_cast<unsigned>(first), static_cast<unsigned>(keep) - 1);
  closeRange(static_cast<unsigned>(keep) + 1, ~0u);
}

void Report(int fd, int error) {
  while (write(fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
}

// The browser's own process, after the second fork: a clean standard input,
// nothing else of the game's, default signal handling, then exec.
[[noreturn]] void BecomeBrowser(const char* path, char* const argv[], int report) {
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (devNull >= 0) dup2(devNull, 0);
  CloseFrom(3, report);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  execv(path, argv);
  Report(report, errno);
  _exit(127);
}

std::string FindInPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string list = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string candidate = end > start ? list.substr(start, end - start) : std::string(".");
    candidate.push_back('/');
    candidate.append(name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

}  // namespace

int WebAddressAcceptable(const StringValue& url) {
  int prefix = 0;
  if (StartsWithNoCase(url, "http://")) {
    prefix = 7;
  } else if (StartsWithNoCase(url, "https://")) {
    prefix = 8;
  } else {
    return 0;
  }
  if (url.length() <= prefix) return 0;
  for (int i = 0; i < url.length(); ++i) {
    const unsigned char c = url[i];
    if (c < 32 || c == 127) return 0;
  }
  return 1;
}

int LaunchWebBrowser(const char* launcherPath, const StringValue& url) {
  if (!launcherPath || !*launcherPath || !WebAddressAcceptable(url)) return 0;
  if (access(launcherPath, X_OK) != 0) return 0;
  // Everything the children need is made before the fork.
  std::string path = launcherPath;
  std::string address(url.c_str(), static_cast<size_t>(url.length()));
  char* argv[] = {path.data(), address.data(), nullptr};
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return 0;

  const pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return 0;
  }
  if (child == 0) {
    close(report[0]);
    setsid();
    const pid_t browser = fork();
    if (browser < 0) {
      Report(report[1], errno);
      _exit(1);
    }
    if (browser > 0) _exit(0);
    BecomeBrowser(path.c_str(), argv, report[1]);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return n == 0 ? 1 : 0;
}

int OpenWebPage(const StringValue& url) {
  if (!WebAddressAcceptable(url)) return 0;
  if (access(kSensibleBrowser, X_OK) == 0) return LaunchWebBrowser(kSensibleBrowser, url);
  const std::string xdgOpen = FindInPath("xdg-open");
  return xdgOpen.empty() ? 0 : LaunchWebBrowser(xdgOpen.c_str(), url);
}

}  // namespace vxl
