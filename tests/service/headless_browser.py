"""Debian's headless Chromium, driven over the DevTools protocol on a pipe.

Python standard library only: the browser reads commands from its fd 3 and
writes replies and events to its fd 4, one JSON message per NUL byte. One
page target is attached in flat mode; every event of it is kept, so a test
can look at the requests the page made and what it logged.
"""
import base64
import fcntl
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

CHROMIUM = "/usr/bin/chromium"


class BrowserError(RuntimeError):
    pass


class Browser:
    def __init__(self, timeout=30.0):
        if not os.path.exists(CHROMIUM):
            raise BrowserError("chromium is not installed (scripts/install-deps.sh)")
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="hiscored-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire_pipes():
            # Lift both ends clear of 3 and 4 first, so neither dup2 can
            # overwrite the other's source.
            a = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 20)
            b = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 20)
            os.dup2(a, 3)
            os.dup2(b, 4)

        args = [CHROMIUM, "--headless", "--remote-debugging-pipe", "--no-sandbox",
                "--disable-gpu", "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-extensions", "--disable-default-apps",
                "--mute-audio", "--hide-scrollbars", "--force-color-profile=srgb",
                "--user-data-dir=" + self.profile, "about:blank"]
        self.log_path = os.path.join(self.profile, "chromium.log")
        self._log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self._log,
                                     stderr=self._log, pass_fds=(3, 4), preexec_fn=wire_pipes)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next_id = 0
        self._lock = threading.Condition()
        self._replies = {}
        self.events = []  # (method, params, sessionId), in arrival order
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.session = None

    # ---- the wire ----
    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                with self._lock:
                    self._closed = True
                    self._lock.notify_all()
                return
            buffer += chunk
            while b"\0" in buffer:
                raw, buffer = buffer.split(b"\0", 1)
                message = json.loads(raw)
                with self._lock:
                    if "id" in message:
                        self._replies[message["id"]] = message
                    else:
                        self.events.append((message.get("method"), message.get("params", {}),
                                            message.get("sessionId")))
                    self._lock.notify_all()

    def call(self, method, params=None, session=True, timeout=None):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._lock:
            while ident not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise BrowserError("no reply to %s%s" % (method, "; the browser exited"
                                                             if self._closed else ""))
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise BrowserError("%s: %s" % (method, reply["error"]))
        return reply.get("result", {})

    def wait_event(self, method, since=0, predicate=lambda p: True, timeout=None):
        """The first event `method` at index >= since that satisfies predicate."""
        deadline = time.monotonic() + (timeout or self.timeout)
        with self._lock:
            while True:
                for i in range(since, len(self.events)):
                    name, params, session = self.events[i]
                    if name == method and session == self.session and predicate(params):
                        return params
                left = deadline - time.monotonic()
                if left <= 0 or self._closed:
                    raise BrowserError("no %s event" % method)
                self._lock.wait(left)

    def mark(self):
        with self._lock:
            return len(self.events)

    def page_events(self, method, since=0):
        with self._lock:
            return [p for name, p, s in self.events[since:] if name == method and s == self.session]

    # ---- a page ----
    def open_page(self):
        target = self.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = self.call("Target.attachToTarget",
                             {"targetId": target["targetId"], "flatten": True}, session=False)
        self.session = attached["sessionId"]
        for domain in ("Page", "Network", "Runtime", "Log"):
            self.call(domain + ".enable")
        return self

    def viewport(self, width, height, mobile=False):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile})

    def navigate(self, url):
        since = self.mark()
        result = self.call("Page.navigate", {"url": url})
        if result.get("errorText"):
            raise BrowserError("navigate %s: %s" % (url, result["errorText"]))
        self.wait_event("Page.loadEventFired", since)
        return since

    def reload(self):
        since = self.mark()
        self.call("Page.reload", {"ignoreCache": False})
        self.wait_event("Page.loadEventFired", since)
        return since

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            raise BrowserError("evaluate: %s" % result["exceptionDetails"])
        return result["result"].get("value")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        try:
            if not self._closed:
                self.call("Browser.close", session=False, timeout=5)
        except BrowserError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        for fd in (self._to_browser, self._from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)
