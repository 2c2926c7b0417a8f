"""The page in a headless browser, Chromium (through WebDriver) or Firefox
(through Marionette): opened from disk, a file given through the picker,
keys typed as real key events, the console read back as text."""
import base64
import os
import pathlib
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

import marionette

# Chromium without its own network traffic (the machine may have none), in a
# profile of its own.
CHROMIUM_FLAGS = [
    "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--window-size=1000,900", "--disable-dev-shm-usage",
]


def find_program(setting, *names):
    """The program an environment variable names, else the first on the path."""
    if os.environ.get(setting):
        return os.environ[setting]
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise RuntimeError("none of %s on the path; set %s" % (", ".join(names), setting))


class Page:
    """One browser with the page open; close() ends it. screen: (width,
    height, touch) of the viewport the page is opened in, a phone's when
    touch (mobile metrics, touch events, a coarse pointer); media: CSS media
    features to emulate, as {"prefers-color-scheme": "dark"}."""

    def __init__(self, page_path, screen=None, media=None, before_load=None):
        self.profile = tempfile.mkdtemp(prefix="dgsetup-web-")
        self.downloads = os.path.join(self.profile, "downloads")
        os.mkdir(self.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = find_program("DGSETUP_CHROMIUM", "chromium", "chromium-browser", "google-chrome")
        for flag in CHROMIUM_FLAGS:
            options.add_argument(flag)
        options.add_argument("--user-data-dir=" + os.path.join(self.profile, "profile"))
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium will not start as root without it
        options.add_experimental_option("prefs", {
            "download.default_directory": self.downloads,
            "download.prompt_for_download": False,
        })
        service = Service(find_program("DGSETUP_CHROMEDRIVER", "chromedriver"))
        self.driver = webdriver.Chrome(service=service, options=options)
        if screen:
            width, height, touch = screen
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": width, "height": height, "deviceScaleFactor": 2 if touch else 1, "mobile": touch})
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5})
            if touch:
                self.driver.execute_cdp_cmd("Emulation.setEmitTouchEventsForMouse", {"enabled": True})
        if media:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": name, "value": value} for name, value in media.items()]})
        if before_load:
            # Runs ahead of the page's own script, as a browser's own API would be there.
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": before_load})
        self.driver.get(pathlib.Path(page_path).resolve().as_uri())

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def pick(self, path):
        """Gives the file to the page's file picker, as a user choosing it."""
        self.driver.find_element(By.ID, "file").send_keys(str(path))

    def drop(self, files):
        """Drops files, (name, bytes) each, on the page at once, as a drag from the desktop would."""
        self.driver.execute_script(
            "const dropped = new DataTransfer();"
            "for (const [name, data] of arguments[0])"
            "  dropped.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name));"
            "document.body.dispatchEvent(new DragEvent('drop', {dataTransfer: dropped, bubbles: true,"
            " cancelable: true}));", [[name, base64.b64encode(data).decode("ascii")] for name, data in files])

    def drop_paths(self, paths):
        """Drags files or folders of the disk onto the page, as from a file manager."""
        for kind in ["dragEnter", "dragOver", "drop"]:
            self.driver.execute_cdp_cmd("Input.dispatchDragEvent", {
                "type": kind, "x": 100, "y": 100, "data": {"items": [], "files": list(paths), "dragOperationsMask": 1}})

    def selected_console_text(self):
        """The console's text as a user selecting all of it would copy it."""
        return self.driver.execute_script(
            "const range = document.createRange();"
            "range.selectNodeContents(document.getElementById('console'));"
            "const selection = window.getSelection();"
            "selection.removeAllRanges(); selection.addRange(range);"
            "const text = selection.toString(); selection.removeAllRanges(); return text")

    def start_again(self):
        """Starts DGSETUP once more, and waits until the new run has drawn
        its screen (the same as the last one's, it may be)."""
        self.driver.execute_script("document.querySelector('#console .cursor').dataset.drawnBefore = 'yes'")
        self.driver.find_element(By.ID, "again").click()
        self.wait_for("a fresh run", lambda: "ended with status" not in self.text_of("status") and self.driver.execute_script(
            "const c = document.querySelector('#console .cursor'); return c !== null && !c.dataset.drawnBefore"))

    def text_of(self, element_id):
        return self.driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)

    def screen(self):
        """The console's 25 rows as the page shows them, trailing blanks
        dropped, and where its cursor stands, as (row, column)."""
        rows = [row.rstrip() for row in self.text_of("console").split("\n")]
        before = self.driver.execute_script(
            "const c = document.querySelector('#console .cursor');"
            "return c ? c.previousSibling.textContent : null")
        cursor = None
        if before is not None:
            lines = before.split("\n")
            cursor = (len(lines) - 1, len(lines[-1]))
        return (rows + [""] * 25)[:25], cursor

    def wait_for(self, what, condition, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for " + what)
            time.sleep(0.02)

    def wait_for_screen(self, screen, timeout=60):
        """Waits until the console shows screen (rows and cursor); fails
        showing both when it never does."""
        try:
            self.wait_for("the screen", lambda: self.screen() == screen, timeout)
        except AssertionError:
            rows, cursor = self.screen()
            raise AssertionError("the console shows, cursor at %s,\n%s\nnot, cursor at %s,\n%s" % (
                cursor, "\n".join(rows), screen[1], "\n".join(screen[0])))

    def type(self, *keys):
        """Types each key as the keyboard would: a character, a selenium Keys
        value, or a tuple of modifiers and a key held together."""
        actions = ActionChains(self.driver)
        for key in keys:
            if isinstance(key, tuple):
                *held, last = key
                for modifier in held:
                    actions.key_down(modifier)
                actions.send_keys(last)
                for modifier in reversed(held):
                    actions.key_up(modifier)
            else:
                actions.send_keys(key)
        actions.perform()

    def press(self, key, code):
        """One key down and up through DevTools, for keys WebDriver cannot
        name (a dead key of a foreign layout)."""
        for kind in ["keyDown", "keyUp"]:
            self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code})

    def tap(self, element_id=None, selector=None):
        """A finger's tap on the element's middle, as touch events."""
        element = self.driver.find_element(By.CSS_SELECTOR, selector) if selector else self.driver.find_element(
            By.ID, element_id)
        box = self.driver.execute_script(
            "const r = arguments[0].getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]",
            element)
        point = {"x": box[0], "y": box[1]}
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def insert_text(self, text, composed=False):
        """Text as a touch keyboard puts it into the focused box: a keydown
        229 ("Unidentified") first, then the text, with no key codes; composed:
        as a keyboard that composes a word, the text shown as a composition
        before it is committed."""
        for kind in ["rawKeyDown", "keyUp"]:
            self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
                "type": kind, "key": "Unidentified", "windowsVirtualKeyCode": 229, "nativeVirtualKeyCode": 229})
        if composed:
            self.driver.execute_cdp_cmd("Input.imeSetComposition", {
                "text": text, "selectionStart": len(text), "selectionEnd": len(text)})
        self.driver.execute_cdp_cmd("Input.insertText", {"text": text})

    def compose(self, text):
        """The word a composing keyboard shows so far, replacing the one it
        showed before (a correction, a prediction, kana turned to kanji)."""
        self.driver.execute_cdp_cmd("Input.imeSetComposition", {
            "text": text, "selectionStart": len(text), "selectionEnd": len(text)})

    def commit(self, text):
        """The word the keyboard settles on, ending its composition."""
        self.driver.execute_cdp_cmd("Input.insertText", {"text": text})

    def delete_backward(self):
        """A phone keyboard's own Backspace: no key code, the box's editing
        command, as deleteContentBackward."""
        for kind in ["rawKeyDown", "keyUp"]:
            self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", dict({
                "type": kind, "key": "Unidentified", "windowsVirtualKeyCode": 229, "nativeVirtualKeyCode": 229},
                **({"commands": ["deleteBackward"]} if kind == "rawKeyDown" else {})))

    def downloaded(self, name, timeout=60):
        """The bytes of the file the page offered as a download under name."""
        path = os.path.join(self.downloads, name)
        self.wait_for("the download of " + name, lambda: os.path.exists(path) and not any(
            f.endswith(".crdownload") for f in os.listdir(self.downloads)), timeout)
        with open(path, "rb") as f:
            return f.read()

    def downloads_made(self):
        return sorted(os.listdir(self.downloads))

    def network_requests(self):
        """Every resource the page asked for beyond itself."""
        return self.driver.execute_script(
            "return performance.getEntriesByType('resource').map(e => e.name)")

    def errors(self):
        return [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]

    def screenshot(self, path, element_id="console"):
        """The element as shown, or the whole viewport when element_id is None."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if element_id:
            self.driver.find_element(By.ID, element_id).screenshot(path)
        else:
            self.driver.save_screenshot(path)


class FirefoxPage(Page):
    """The same page in Firefox ESR. What only Chromium's DevTools can do
    (touch, colour schemes, IME compositions, drags of real folders) is not
    here: those cases are Chromium's."""

    def __init__(self, page_path, screen=None, media=None, before_load=None):
        if screen or media or before_load:
            raise ValueError("emulation is Chromium's: this case runs in Chromium only")
        self.profile = tempfile.mkdtemp(prefix="dgsetup-web-")
        self.downloads = os.path.join(self.profile, "downloads")
        os.mkdir(self.downloads)
        self.driver = marionette.Firefox(find_program("DGSETUP_FIREFOX", "firefox-esr", "firefox"), self.downloads)
        self.driver.get(pathlib.Path(page_path).resolve().as_uri())
        # Script errors from here on, as Chromium's log has them.
        self.driver.execute_script(
            "window.pageErrors = []; addEventListener('error', (e) => pageErrors.push(String(e.message)));"
            "addEventListener('unhandledrejection', (e) => pageErrors.push(String(e.reason)))")

    def type(self, *keys):
        actions = []
        for key in keys:
            *held, last = key if isinstance(key, tuple) else ((), key)
            held = [k for k in held if k]
            actions += [{"type": "keyDown", "value": k} for k in held]
            for ch in last:
                actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
            actions += [{"type": "keyUp", "value": k} for k in reversed(held)]
        self.driver.perform_keys(actions)

    def downloaded(self, name, timeout=60):
        path = os.path.join(self.downloads, name)
        self.wait_for("the download of " + name, lambda: os.path.exists(path) and not any(
            f.endswith(".part") for f in os.listdir(self.downloads)) and os.path.getsize(path) > 0, timeout)
        with open(path, "rb") as f:
            return f.read()

    def downloads_made(self):
        return sorted(f for f in os.listdir(self.downloads) if not f.endswith(".part"))

    def errors(self):
        return self.driver.execute_script("return window.pageErrors")


ENGINES = {"chromium": Page, "firefox": FirefoxPage}

ALT = Keys.ALT
CTRL = Keys.CONTROL
ENTER = Keys.RETURN  # the main Enter key; Keys.ENTER is the keypad's
ESC = Keys.ESCAPE
BACKSPACE = Keys.BACKSPACE
