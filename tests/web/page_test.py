#!/usr/bin/env python3
"""DGSETUP's web page in a real browser: the page from disk, a file through
the picker, keys as key events, the console's text against the expected
screens, and the file it gives back against the Linux build's for the same
keys.

    page_test.py CASE --page dgsetup.html --sample DIMGUARD.COM --dgsetup BIN
                 --expected-text BIN --make-sample BIN --artifacts DIR
"""
import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linux_run  # noqa: E402
import teletype  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from web_page import ALT, BACKSPACE, CTRL, ENTER, ESC, Page  # noqa: E402

ENDED = "DGSETUP ended with status %d."


class Key:
    """One keystroke: as the page's keyboard types it, and as a terminal sends it."""

    def __init__(self, page, terminal):
        self.page = page
        self.terminal = terminal


def keys_of(text):
    return [Key(c, c.encode()) for c in text]


RETURN = Key(ENTER, b"\r")
KEYPAD_ENTER = Key(Keys.ENTER, b"\r")  # the gray twin: the same word once int 16h has it
ERASE = Key(BACKSPACE, b"\x7f")  # what a Linux terminal's Backspace sends


class Case:
    def __init__(self, options, work):
        self.options = options
        self.work = work
        self.page = None

    def text(self, name, *arguments):
        """An expected text, as the console gets it."""
        return subprocess.run([self.options.expected_text, name, *map(str, arguments)], check=True,
                              stdout=subprocess.PIPE).stdout

    def screen(self, *texts):
        return teletype.screen_of(b"".join(texts))

    def sample(self, name, *settings):
        """A DIMGUARD file in the work folder: the bundled sample, or one
        made with the sample maker's settings."""
        path = os.path.join(self.work, name)
        if settings:
            subprocess.run([self.options.make_sample, path, *settings], check=True)
        else:
            shutil.copyfile(self.options.sample, path)
        return path

    def open(self, path):
        self.page = Page(self.options.page)
        self.page.pick(path)

    def type(self, keys):
        self.page.type(*[key.page for key in keys])

    def ended(self, status):
        self.page.wait_for("the end line", lambda: self.page.text_of("status") == ENDED % status)

    def linux_result(self, path, keys):
        """The file as the Linux build leaves it after the same keys, and its
        status. (The page never writes the picked file itself.)"""
        folder = tempfile.mkdtemp(dir=self.work)
        copy = os.path.join(folder, os.path.basename(path))
        shutil.copyfile(path, copy)
        status, _ = linux_run.run_dgsetup(self.options.dgsetup, folder, os.path.basename(path),
                                          b"".join(key.terminal for key in keys))
        with open(copy, "rb") as f:
            return f.read(), status

    def same_as_linux(self, path, keys, status):
        """The page's download and the Linux build's file, byte for byte."""
        name = os.path.basename(path)
        downloaded = self.page.downloaded(name)
        expected, linux_status = self.linux_result(path, keys)
        check(linux_status == status, "the Linux build ended with %d, not %d" % (linux_status, status))
        check(downloaded == expected, "the download differs from the Linux build's file")
        with open(path, "rb") as f:
            check(downloaded != f.read(), "the download is the file unchanged")
        check(self.page.downloads_made() == [name], "downloads: %s" % self.page.downloads_made())
        saved = self.page.text_of("saved")
        check(saved.startswith(name + " was changed here and offered as a download under the same name."),
              "the page says: " + saved)

    def nothing_left(self):
        """No download, no network request, no script error."""
        check(self.page.downloads_made() == [], "unexpected downloads: %s" % self.page.downloads_made())
        check(self.page.text_of("saved") == "", "the page says: " + self.page.text_of("saved"))

    def close(self):
        """Ends the browser, after checking it made no request and met no error."""
        page, self.page = self.page, None
        if page:
            requests = page.network_requests()
            errors = page.errors()
            page.close()
            check(requests == [], "the page asked the network for %s" % requests)
            check(errors == [], "script errors: %s" % errors)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# ---- the cases --------------------------------------------------------------

def settings_and_quit(case):
    """The settings screen from the bundled sample; Q, Esc and Shift-Q quit,
    each after Start again, the file untouched."""
    path = case.sample("DIMGUARD.COM")
    screen = case.screen(case.text("settings-screen", 4, "Z", "L", "D"))
    case.open(path)
    case.page.wait_for_screen(screen)
    case.page.screenshot(os.path.join(case.options.artifacts, "settings.png"))
    # Real text: what a screen reader is given, and what a user copies.
    spoken = case.page.text_of("spoken")
    check("Screen save delay      -->  4 minute(s)" in spoken and "Q = Quit." in spoken,
          "a screen reader is told: " + spoken)
    copied = case.page.selected_console_text()
    check("\n".join(screen[0]).strip() in copied, "selecting the console copies: " + copied)
    # Tab is the browser's: the focus leaves the console (no keyboard trap).
    case.page.type(Keys.TAB)
    focused = case.page.driver.execute_script("return document.activeElement.id")
    check(focused != "console", "Tab left the focus on the console")
    case.page.driver.find_element("id", "console").click()
    for quit_key in ["q", ESC, "Q"]:
        case.page.type(quit_key)
        case.ended(0)
        case.page.wait_for_screen(screen)
        case.page.start_again()
        case.page.wait_for_screen(screen)
    case.nothing_left()


def restore(case):
    """R writes the default settings: the download is the Linux build's file."""
    path = case.sample("DG.COM", "--delay", str(7 * 1092), "--keys", "0x2D78,0x2F76,0x3062", "--password", "0x1E")
    case.open(path)
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    keys = keys_of("r")
    case.type(keys)
    case.ended(0)
    case.same_as_linux(path, keys, 0)


def change_dialogue(case):
    """The whole change dialogue with a password, Backspace editing both
    lines; the name shown upper-cased;
    the download under the picked name, the Linux build's bytes."""
    path = case.sample("dimguard.com")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path)
    case.page.wait_for_screen(case.screen(settings))
    delay = keys_of("c7") + [ERASE] + keys_of("5") + [RETURN]
    case.type(delay)
    shown = settings + case.text("delay-step", 4, "7\b \b5", 5)
    case.page.wait_for_screen(case.screen(shown, case.text("hotkey-prompt", 0)))
    hotkeys = keys_of("xvb")
    case.type(hotkeys)
    start = delay + hotkeys
    shown += case.text("hotkey-steps", "X", "V", "B")
    case.page.wait_for_screen(case.screen(shown, case.text("password-prompt")))
    password = keys_of("AB1X") + [ERASE] + keys_of("2") + [RETURN]
    case.type(password)
    shown += case.text("password-step", "****\b \b*") + case.text("save-menu", "DIMGUARD.COM")
    case.page.wait_for_screen(case.screen(shown))
    case.type(keys_of("s"))
    case.ended(0)
    case.page.wait_for_screen(case.screen(shown))
    case.same_as_linux(path, start + password + keys_of("s"), 0)
    # Once more on the page's copy: the saved settings are there.
    case.page.start_again()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 5, "X", "V", "B")))


def not_dimguard(case):
    """A file that is not DIMGUARD: the message, status 0, nothing given back."""
    path = os.path.join(case.work, "NOTES.TXT")
    with open(path, "wb") as f:
        f.write(b"No settings here.\r\n" * 40)
    case.open(path)
    case.ended(0)
    case.page.wait_for_screen(case.screen(case.text("not-dimguard")))
    case.nothing_left()


def dropped_file(case):
    """A file dropped on the page replaces the one DGSETUP was waiting on."""
    case.open(case.sample("DIMGUARD.COM"))
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
    path = case.sample("DG.COM", "--delay", str(7 * 1092), "--keys", "0x2D78,0x2F76,0x3062")
    with open(path, "rb") as f:
        case.page.drop("DG.COM", f.read())
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    case.type(keys_of("r"))
    case.ended(0)
    case.same_as_linux(path, keys_of("r"), 0)


def alt_hotkey(case):
    """A hotkey typed with Alt held is stored as its Alt word, as on a PC."""
    path = case.sample("DIMGUARD.COM")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path)
    case.page.wait_for_screen(case.screen(settings))
    keys = keys_of("c") + [RETURN, Key((ALT, "x"), b"\x1bx")] + keys_of("ld") + [KEYPAD_ENTER]
    case.type(keys)
    shown = (settings + case.text("delay-step", 4, "", 4) + case.text("hotkey-steps", "0x00", "L", "D")
             + case.text("password-step", "") + case.text("save-menu", "DIMGUARD.COM"))
    case.page.wait_for_screen(case.screen(shown))
    case.type(keys_of("s"))
    case.ended(0)
    case.same_as_linux(path, keys + keys_of("s"), 0)


def ctrl_c_at_delay(case):
    """Ctrl-C at the delay prompt ends the program as DOS does, nothing
    written; a dead key before it types nothing."""
    path = case.sample("DIMGUARD.COM")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path)
    case.page.wait_for_screen(case.screen(settings))
    case.type(keys_of("c"))
    case.page.wait_for_screen(case.screen(settings, case.text("change-intro"), case.text("delay-prompt", 4)))
    case.page.press("Dead", "Quote")  # the accent key of an international layout: nothing typed yet
    keys = keys_of("c") + [Key((CTRL, "c"), b"\x03")]
    case.type(keys[1:])
    case.ended(130)
    case.page.wait_for_screen(case.screen(settings, case.text("change-intro"), case.text("delay-prompt", 4),
                                          case.text("ctrl-c-echo")))
    case.nothing_left()
    with open(path, "rb") as f:
        expected, status = case.linux_result(path, keys)
        check(status == 130, "the Linux build ended with %d" % status)
        check(f.read() == expected, "the file changed")


# The browser's file access API as the page uses it, over a file of the
# test's own: the picker hands over one handle, whose file is window.disk
# (bytes the test sets and reads back); window.diskWrites counts the files
# written whole.
FILE_ACCESS_STUB = """
window.disk = new Uint8Array(0);
window.diskName = "DIMGUARD.COM";
window.diskWrites = 0;
window.showOpenFilePicker = async () => [{
  kind: "file",
  get name() { return window.diskName; },
  async getFile() { return new File([window.disk], window.diskName); },
  async requestPermission() { return "granted"; },
  async createWritable() {
    const parts = [];
    return {
      async write(data) { parts.push(new Uint8Array(data)); },
      async close() {
        const whole = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
        let at = 0;
        for (const p of parts) { whole.set(p, at); at += p.length; }
        window.disk = whole;
        window.diskWrites += 1;
      },
    };
  },
}];
"""


def saved_in_place(case):
    """A file opened through the file access API is saved over itself while
    the disk still holds the bytes it was read from, as often as the runs
    save; a file changed on disk meanwhile is left as it is and offered as
    a download instead."""
    path = case.sample("DG.COM", "--delay", str(7 * 1092), "--keys", "0x2D78,0x2F76,0x3062")
    case.page = Page(case.options.page, before_load=FILE_ACCESS_STUB)
    with open(path, "rb") as f:
        case.page.driver.execute_script(
            "window.disk = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0)); window.diskName = arguments[1]",
            base64.b64encode(f.read()).decode("ascii"), "DG.COM")
    case.page.driver.find_element("id", "open-in-place").click()

    def disk():
        return base64.b64decode(case.page.driver.execute_script(
            "let s = ''; for (const b of window.disk) s += String.fromCharCode(b); return btoa(s)"))

    def saved_as_linux(before, keys, what):
        case.ended(0)
        said = case.page.wait_for("the page's word on the save", lambda: case.page.text_of("saved"))
        check(said == "Saved into DG.COM in place.", what + ": the page says: " + said)
        on_disk = os.path.join(case.work, "before.COM")
        with open(on_disk, "wb") as f:
            f.write(before)
        expected, status = case.linux_result(on_disk, keys)
        check(status == 0, "the Linux build ended with %d" % status)
        check(disk() == expected, what + ": the file on disk is not the Linux build's")
        check(disk() != before, what + ": the file on disk is unchanged")
        check(case.page.downloads_made() == [], "downloads: %s" % case.page.downloads_made())

    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    first = disk()
    case.type(keys_of("r"))
    saved_as_linux(first, keys_of("r"), "the first save")

    # Again: the disk now holds what the page saved, the very bytes it compares with.
    case.page.start_again()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
    second = disk()
    keys = keys_of("c9") + [RETURN] + keys_of("xvb") + [RETURN] + keys_of("s")
    case.type(keys)
    saved_as_linux(second, keys, "the second save")
    check(case.page.driver.execute_script("return window.diskWrites") == 2, "the file written other than twice")

    # Another program changes the file meanwhile: it stays as that one left it.
    case.page.start_again()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 9, "X", "V", "B")))
    case.page.driver.execute_script("window.disk = window.disk.slice(); window.disk[0] ^= 1")
    changed = disk()
    case.type(keys_of("r"))
    case.ended(0)
    downloaded = case.page.downloaded("DG.COM")
    check(disk() == changed, "a file changed on disk was written over")
    check(downloaded != changed and len(downloaded) == len(changed), "the download is not the page's own change")
    check(case.page.text_of("saved").startswith("DG.COM changed on disk since it was opened, so it was not written "
                                                "over."), "the page says: " + case.page.text_of("saved"))


CASES = {f.__name__: f for f in [settings_and_quit, restore, change_dialogue, not_dimguard, dropped_file,
                                  alt_hotkey, ctrl_c_at_delay, saved_in_place]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ["page", "sample", "dgsetup", "expected-text", "make-sample", "artifacts"]:
        parser.add_argument("--" + option, required=True)
    options = parser.parse_args()
    work = tempfile.mkdtemp(prefix="dgsetup-web-case-")
    case = Case(options, work)
    try:
        CASES[options.case](case)
        case.close()
    except BaseException:
        if case.page:
            os.makedirs(options.artifacts, exist_ok=True)
            case.page.driver.save_screenshot(os.path.join(options.artifacts, options.case + "-failed.png"))
            case.page.close()
        raise
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: passed" % options.case)


if __name__ == "__main__":
    main()
