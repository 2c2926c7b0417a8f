"""Firefox driven through its own remote protocol, Marionette: a TCP socket
carrying JSON messages, each sent as its length, a colon and the text. A
command is [0, id, name, parameters]; its answer [1, id, error, result].
The commands are WebDriver's, under the names Marionette gives them. Only
what the page's tests use is here: a session, navigation, scripts, elements,
key actions and screenshots."""
import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"  # how WebDriver marks an element in JSON

# A profile that asks the network for nothing and saves a download without asking.
PREFERENCES = {
    "browser.download.folderList": 2,
    "browser.download.useDownloadDir": True,
    "browser.download.always_ask_before_handling_new_types": False,
    "browser.download.start_downloads_in_tmp_dir": False,
    "browser.download.manager.showWhenStarting": False,
    "browser.download.alwaysOpenPanel": False,
    "browser.helperApps.neverAsk.saveToDisk": "application/octet-stream",
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "app.update.enabled": False,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "extensions.update.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "browser.newtabpage.enabled": False,
    "remote.prefs.recommended": True,
}


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class MarionetteError(Exception):
    pass


class Element:
    def __init__(self, driver, reference):
        self.driver = driver
        self.reference = reference
        self.id = reference[ELEMENT]

    def click(self):
        self.driver.command("WebDriver:ElementClick", {"id": self.id})

    def send_keys(self, *text):
        self.driver.command("WebDriver:ElementSendKeys", {"id": self.id, "text": "".join(text)})

    def screenshot(self, path):
        data = self.driver.command("WebDriver:TakeScreenshot", {"id": self.id, "full": False, "hash": False})
        with open(path, "wb") as f:
            f.write(base64.b64decode(data["value"]))


class Firefox:
    """Firefox, headless, in a profile of its own; downloads go to downloads."""

    def __init__(self, binary, downloads, width=1000, height=900):
        self.profile = tempfile.mkdtemp(prefix="dgsetup-firefox-")
        port = free_port()
        preferences = dict(PREFERENCES, **{"marionette.port": port, "browser.download.dir": downloads})
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for name, value in preferences.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_HEADLESS_WIDTH=str(width), MOZ_HEADLESS_HEIGHT=str(height))
        self.process = subprocess.Popen(
            [binary, "--headless", "--marionette", "--no-remote", "--profile", self.profile,
             "--width", str(width), "--height", str(height)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.socket = self._connect(port)
        self.buffer = b""
        self.next_id = 0
        self._receive()  # the server's greeting
        self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})
        self.script_timeout = 30

    def _connect(self, port, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            if self.process.poll() is not None:
                raise MarionetteError("Firefox ended with %d before it listened" % self.process.returncode)
            try:
                return socket.create_connection(("127.0.0.1", port), timeout=300)
            except OSError:
                if time.monotonic() > deadline:
                    raise MarionetteError("Firefox never listened on port %d" % port)
                time.sleep(0.1)

    def _receive(self):
        while b":" not in self.buffer:
            self._fill()
        length, _, rest = self.buffer.partition(b":")
        length = int(length)
        self.buffer = rest
        while len(self.buffer) < length:
            self._fill()
        message, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(message)

    def _fill(self):
        chunk = self.socket.recv(65536)
        if not chunk:
            raise MarionetteError("Firefox closed the connection")
        self.buffer += chunk

    def command(self, name, parameters=None):
        self.next_id += 1
        text = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.socket.sendall(b"%d:%s" % (len(text), text))
        while True:
            kind, number, error, result = self._receive()
            if kind == 1 and number == self.next_id:
                break
        if error:
            raise MarionetteError("%s: %s: %s" % (name, error.get("error"), error.get("message")))
        return result

    # ---- what the tests call, as Selenium names it ----------------------------

    def get(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def _arguments(self, arguments):
        return [a.reference if isinstance(a, Element) else a for a in arguments]

    def _unwrap(self, value):
        if isinstance(value, dict) and ELEMENT in value:
            return Element(self, value)
        if isinstance(value, list):
            return [self._unwrap(v) for v in value]
        if isinstance(value, dict):
            return {k: self._unwrap(v) for k, v in value.items()}
        return value

    def execute_script(self, script, *arguments):
        result = self.command("WebDriver:ExecuteScript", {"script": script, "args": self._arguments(arguments)})
        return self._unwrap(result.get("value"))

    def execute_async_script(self, script, *arguments):
        result = self.command("WebDriver:ExecuteAsyncScript", {
            "script": script, "args": self._arguments(arguments), "scriptTimeout": self.script_timeout * 1000})
        return self._unwrap(result.get("value"))

    def set_script_timeout(self, seconds):
        self.script_timeout = seconds
        self.command("WebDriver:SetTimeouts", {"script": seconds * 1000})

    def find_element(self, by, value):
        using = {"id": "css selector", "css selector": "css selector"}[by]
        if by == "id":
            value = "#" + value
        return Element(self, self.command("WebDriver:FindElement", {"using": using, "value": value})["value"])

    def perform_keys(self, actions):
        """Key actions as WebDriver has them: [{"type": "keyDown", "value": key}, ...]."""
        self.command("WebDriver:PerformActions", {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})
        self.command("WebDriver:ReleaseActions")

    def save_screenshot(self, path):
        data = self.command("WebDriver:TakeScreenshot", {"full": False, "hash": False})
        with open(path, "wb") as f:
            f.write(base64.b64decode(data["value"]))

    def quit(self):
        try:
            self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (MarionetteError, OSError):
            pass
        finally:
            self.socket.close()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.terminate()  # the profile is thrown away: nothing to keep
                try:
                    self.process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
            shutil.rmtree(self.profile, ignore_errors=True)
