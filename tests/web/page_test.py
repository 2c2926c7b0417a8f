#!/usr/bin/env python3
"""DGSETUP's web page in a real browser: the page from disk, a file through
the picker, keys as key events, the console's text against the expected
screens, and the file it gives back against the Linux build's for the same
keys.

    page_test.py CASE --page dgsetup.html --sample DIMGUARD.COM --dgsetup BIN --dgset BIN
                 --expected-text BIN --make-sample BIN --artifacts DIR --axe FILE
"""
import argparse
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import linux_run  # noqa: E402
from fat_images import ACROSS, entry_position, fragmented_floppy  # noqa: E402
import pc_screen  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from web_page import ALT, BACKSPACE, CTRL, ENGINES, ENTER, ESC  # noqa: E402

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
        rows, cursor = pc_screen.screen_of(b"".join(texts))
        return [row.rstrip() for row in rows], cursor

    def sample(self, name, *settings):
        """A DIMGUARD file in the work folder: the bundled sample, or one
        made with the sample maker's settings."""
        path = os.path.join(self.work, name)
        if settings:
            subprocess.run([self.options.make_sample, path, *settings], check=True)
        else:
            shutil.copyfile(self.options.sample, path)
        return path

    def new_page(self, *arguments, **settings):
        """The page, opened in the browser the case runs in."""
        return ENGINES[self.options.browser](self.options.page, *arguments, **settings)

    def open(self, path, screen=None, media=None):
        self.page = self.new_page(screen, media)
        self.page.pick(path)

    def watch_statuses(self):
        """From now on, every text the status line shows is kept, for
        statuses_seen: the search's progress passes too fast to poll."""
        self.page.driver.execute_script(
            "window.statusesSeen = [];"
            "new MutationObserver(() => statusesSeen.push(document.getElementById('status').textContent))"
            ".observe(document.getElementById('status'), {childList: true, characterData: true, subtree: true})")

    def statuses_seen(self):
        return self.page.driver.execute_script("return statusesSeen")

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

    def nothing_left_but(self, said):
        """No download; the page's word on the save is said."""
        check(self.page.downloads_made() == [], "unexpected downloads: %s" % self.page.downloads_made())
        check(self.page.text_of("saved") == said, "the page says: " + self.page.text_of("saved"))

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
    case.page.wait_for("the end line", lambda: case.page.text_of("status") == (
        "NOTES.TXT is not DIMGUARD: it holds no DIMGUARD settings, so nothing was changed. " + ENDED % 0))
    case.page.wait_for_screen(case.screen(case.text("not-dimguard")))
    case.nothing_left()


def dropped_file(case):
    """Files dropped on the page: the first replaces the one DGSETUP was
    waiting on, and the page says the others are not taken."""
    case.open(case.sample("DIMGUARD.COM"))
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
    path = case.sample("DG.COM", "--delay", str(7 * 1092), "--keys", "0x2D78,0x2F76,0x3062")
    with open(path, "rb") as f:
        case.page.drop([("DG.COM", f.read()), ("OTHER.COM", b"other")])
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    info = case.page.text_of("file-info")
    check("DG.COM" in info and "2 files were given; only DG.COM is taken" in info, "the page says: " + info)
    case.type(keys_of("r"))
    case.ended(0)
    case.same_as_linux(path, keys_of("r"), 0)


def dropped_folder(case):
    """A folder dropped is said to be no file the page can open, nothing
    started; dropped with a file, the file is taken."""
    folder = os.path.join(case.work, "UTIL")
    os.mkdir(folder)
    path = case.sample("DG.COM", "--delay", str(7 * 1092))
    case.page = case.new_page()
    case.page.drop_paths([folder])
    case.page.wait_for("the refusal", lambda: case.page.text_of("status") ==
                       "A folder can not be opened: drop DIMGUARD.COM itself, or a disk image file.")
    check(case.page.text_of("console") == "", "DGSETUP ran on a folder")
    case.page.drop_paths([folder, path])
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "Z", "L", "D")))
    case.type(keys_of("q"))
    case.ended(0)
    case.nothing_left()


def picked_names(case):
    """A picked file is a file, never a request for the help text, whatever
    its name: "-?x.COM", names CP437 shows as "?.COM", one with a slash."""
    case.open(case.sample("-?x.COM"))
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
    for delay, name in enumerate(["\u20ac.COM", "\u0414\u0438\u043c.COM", "/?.COM", "?"], start=5):
        path = case.sample("DG%d.COM" % delay, "--delay", str(delay * 1092))
        with open(path, "rb") as f:
            case.page.drop([(name, f.read())])
        case.page.wait_for_screen(case.screen(case.text("settings-screen", delay, "Z", "L", "D")))
    case.type(keys_of("q"))
    case.ended(0)
    case.nothing_left()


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


PHONE = (360, 740, True)


def large_file(case):
    """A 64 MiB file: the status says how far the search is while it runs,
    and the open file's name and size and the search's time are shown."""
    size = 64 << 20
    path = case.sample("BIG.COM", "--offset", str(size - 4096), "--size", str(size))
    case.page = case.new_page()
    case.watch_statuses()
    case.page.pick(path)
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")), timeout=60)
    seen = case.statuses_seen()
    progress = [line for line in seen if line.startswith("Searching BIG.COM: ") and " of 64 MiB read (" in line]
    check(progress and all(0 < int(line.split("(")[1].split("%")[0]) < 100 for line in progress),
          "the statuses shown: %s" % seen)
    info = case.page.text_of("file-info")
    check(info.startswith("Open: BIG.COM, 64.0 MiB (67,108,864 bytes); searched in ") and (info.endswith(" s.") or info.endswith(" ms.")),
          "the page says: " + info)
    check(case.page.text_of("status") == "DGSETUP is running on BIG.COM.", "status: " + case.page.text_of("status"))
    case.type(keys_of("q"))
    case.ended(0)
    case.nothing_left()


def past_2_gib(case):
    """A plain file past 2 GiB whose record lies beyond: the page searches
    its first 2 GiB, as Linux does, says so as it goes and at the end, and
    never says the whole file holds no settings."""
    with open(case.sample("DIMGUARD.COM"), "rb") as f:
        program = f.read()
    path = os.path.join(case.work, "HUGE.COM")
    with open(path, "wb") as f:  # sparse up to the program's bytes
        f.truncate((2 << 30) + (16 << 20))
        f.seek((2 << 30) + 4096)
        f.write(program)
    case.page = case.new_page()
    case.watch_statuses()
    case.page.pick(path)
    case.page.wait_for("the end line", lambda: "ended with status" in case.page.text_of("status"), timeout=240)
    said = case.page.text_of("status")
    check(said == "HUGE.COM holds no DIMGUARD settings in its first 2 GiB, all that is searched of a file this large,"
          " so nothing was changed. " + ENDED % 0, "the page says: " + said)
    progress = [line for line in case.statuses_seen()
                if line.startswith("Searching HUGE.COM: ")]
    percents = [int(line.split("(")[1].split("%")[0]) for line in progress]
    check(progress and all(" of its first 2048 MiB read (" in line for line in progress) and max(percents) >= 90
          and max(percents) <= 100, "the progress shown: %s" % progress[-3:])
    case.page.wait_for_screen(case.screen(case.text("not-dimguard")))
    case.nothing_left()


def no_horizontal_scroll(page):
    """The page's width and the console's against the viewport."""
    return page.driver.execute_script(
        "const e = document.getElementById('console'); const c = e.getBoundingClientRect();"
        "const s = document.getElementById('status').getBoundingClientRect();"
        "return {page: document.documentElement.scrollWidth, view: document.documentElement.clientWidth,"
        " left: c.left, right: c.right, width: c.width, top: c.top, height: c.height, scrolled: scrollY, fits: e.scrollWidth <= e.clientWidth, statusBottom: s.bottom, viewHeight: innerHeight,"
        " hint: getComputedStyle(document.getElementById('turn-hint')).display,"
        " keys: getComputedStyle(document.getElementById('key-row')).display,"
        " viewport: document.querySelector('meta[name=viewport]').content}")


# The console's 25 rows, each with its text, measured where the console
# clips them: the first row's top and the last row's bottom against the
# inside of its border.
ROWS_WHOLE = """
const c = document.getElementById('console');
c.textContent = Array.from({length: 25}, (_, r) => 'row' + (r + 1)).join('\\n');
const text = c.firstChild, range = document.createRange();
const box = c.getBoundingClientRect(), style = getComputedStyle(c);
range.setStart(text, 0); range.setEnd(text, 1);
const first = range.getBoundingClientRect().top;
range.setStart(text, text.length - 1); range.setEnd(text, text.length);
const last = range.getBoundingClientRect().bottom;
return [first - box.top - parseFloat(style.borderTopWidth), box.bottom - parseFloat(style.borderBottomWidth) - last];
"""


def layouts(case):
    """At 320 and 360 px (phones, held upright), 740 px (one on its side),
    1000, 1366 and 1920 px: no horizontal scrolling, the console as wide as
    the page lets it be and no wider than 1100 px, the status line in view
    (with the whole console, on a screen 600 px tall or more), pinch zoom
    allowed, the hint to turn the phone only on a phone held upright, the
    key row only on touch; all 25 rows whole; a laptop's screen just under
    600 px tall still shows the header, the console and the status line."""
    path = case.sample("DIMGUARD.COM")
    screen = case.screen(case.text("settings-screen", 4, "Z", "L", "D"))
    for width, height, touch in [(320, 640, True), PHONE, (740, 360, True), (1000, 900, False), (1366, 768, False),
                                 (1366, 590, False), (1920, 1080, False)]:
        case.open(path, (width, height, touch))
        case.page.wait_for_screen(screen)
        shown = no_horizontal_scroll(case.page)
        where = "%dx%d: %s" % (width, height, shown)
        check(shown["page"] <= shown["view"] <= width, "the page scrolls sideways at " + where)
        check(shown["left"] >= 0 and shown["right"] <= width and shown["fits"],
              "the console leaves the page at " + where)
        # As wide as the page, or as tall as the screen lets it be beside the header and status.
        check((shown["width"] >= min(0.85 * width, 1000) or shown["height"] >= 0.65 * height)
              and shown["width"] <= 1100, "the console is not scaled to the width at " + where)
        check(shown["statusBottom"] <= shown["viewHeight"] + 1, "the status line is out of view at " + where)
        if height >= 560:
            check(shown["top"] >= 0 and shown["scrolled"] == 0,
                  "the header, the console and the status line are not on one screen at " + where)
        check("user-scalable" not in shown["viewport"] and "maximum-scale" not in shown["viewport"],
              "zoom is held: " + shown["viewport"])
        check((shown["hint"] != "none") == (touch and width < height), "the turning hint at " + where)
        check((shown["keys"] != "none") == touch, "the key row at " + where)
        case.page.screenshot(os.path.join(case.options.artifacts, "page-%dx%d.png" % (width, height)), None)
        above, below = case.page.driver.execute_script(ROWS_WHOLE)
        check(above >= 0 and below >= -0.01, "rows cut at %s: %.2f px above the first, %.2f px below the last" % (
            where, -above, -below))
        case.close()
    # As the window's height changes, the console's size follows it without a jump.
    case.open(path, (1366, 640, False))
    case.page.wait_for_screen(screen)
    heights = []
    for height in range(640, 520, -8):
        case.page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 1366, "height": height, "deviceScaleFactor": 1, "mobile": False})
        heights.append(case.page.driver.execute_script("return document.getElementById('console').offsetHeight"))
    steps = [abs(a - b) for a, b in zip(heights, heights[1:])]
    check(max(steps) <= 12, "the console's height, 8 px of window at a time: %s" % heights)
    case.close()


def colours_and_motion(case):
    """The page follows the dark colour scheme around the console, and the
    cursor keeps still when reduced motion is asked for; axe-core finds
    nothing in either scheme."""
    path = case.sample("DIMGUARD.COM")
    screen = case.screen(case.text("settings-screen", 4, "Z", "L", "D"))
    looks = ("return [getComputedStyle(document.body).backgroundColor,"
             " getComputedStyle(document.querySelector('#console .cursor')).animationName]")
    case.open(path)
    case.page.wait_for_screen(screen)
    light = case.page.driver.execute_script(looks)
    check(light == ["rgb(244, 244, 240)", "blink"], "light, in motion: %s" % light)
    case.close()
    case.open(path, media={"prefers-color-scheme": "dark", "prefers-reduced-motion": "reduce"})
    case.page.wait_for_screen(screen)
    dark = case.page.driver.execute_script(looks)
    check(dark == ["rgb(23, 25, 27)", "none"], "dark, still: %s" % dark)
    check_axe(case)
    case.close()
    # The box's "Type here" is read in either scheme (axe-core does not look at it).
    for scheme in ["light", "dark"]:
        case.open(path, (360, 740, True), media={"prefers-color-scheme": scheme})
        case.page.wait_for_screen(screen)
        ratio = contrast(*case.page.driver.execute_script(
            "const t = document.getElementById('typing');"
            "return [getComputedStyle(t, '::placeholder').color, getComputedStyle(t).backgroundColor]"))
        check(ratio >= 4.5, "the placeholder's contrast in the %s scheme is %.2f:1" % (scheme, ratio))
        case.close()


def contrast(*colours):
    """The contrast ratio of two CSS rgb() colours, as WCAG reckons it."""
    def luminance(colour):
        channels = [int(v) / 255 for v in colour[colour.index("(") + 1:colour.index(")")].split(",")[:3]]
        linear = [c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    light, dark = sorted(map(luminance, colours), reverse=True)
    return (light + 0.05) / (dark + 0.05)


def check_axe(case):
    """axe-core, every rule of its default run, over the page as it stands."""
    axe = case.options.axe
    check(os.path.isfile(axe), "axe-core is missing at %s: tools/setup.sh installs it" % axe)
    with open(axe, encoding="utf-8") as f:
        source = f.read()
    result = case.page.driver.execute_async_script(
        source + ";const done = arguments[arguments.length - 1];"
        "axe.run(document).then(r => done(r.violations.map(v => v.id + ': ' + v.nodes.map(n => n.html).join(' | '))),"
        " e => done(['axe failed: ' + e]))")
    check(result == [], "axe-core finds: %s" % result)


def accessibility(case):
    """The console is one landmark with a valid role and name, every control
    is named (axe-core clean, at the start and in the change dialogue, the
    key row shown), what the program prints is announced, and keys reach
    the program while the console has the focus."""
    path = case.sample("DIMGUARD.COM")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path)
    check_axe(case)
    case.page.wait_for_screen(case.screen(settings))
    case.page.driver.find_element("id", "show-keys").click()
    check_axe(case)
    landmark = case.page.driver.execute_script(
        "const c = document.getElementById('console'); const s = c.closest('section');"
        "return [s.getAttribute('aria-label'), c.getAttribute('role'), c.getAttribute('aria-label'),"
        " document.getElementById('spoken').getAttribute('aria-live')]")
    check(landmark[0] == "DGSETUP console" and landmark[1] == "application" and landmark[2]
          and landmark[3] == "polite", "the console's landmark: %s" % landmark)
    case.page.driver.find_element("id", "console").click()
    shown = settings
    check_spoken(case, b"", shown)
    # Each step's lines, the screen scrolled or not, a prompt rewritten or not.
    asked = case.text("change-intro") + case.text("delay-prompt", 4)
    for keys, step in [("c", asked), ("5", b"5"),
                       ("\r", case.text("delay-step", 4, "5", 5)[len(asked) + 1:] + case.text("hotkey-prompt", 0)),
                       ("x", case.text("hotkey-confirmation", 0, "X") + case.text("hotkey-prompt", 1)),
                       ("v", case.text("hotkey-confirmation", 1, "V") + case.text("hotkey-prompt", 2)),
                       ("b", case.text("hotkey-confirmation", 2, "B") + case.text("password-prompt")),
                       ("A", b"*"),
                       # The password's row is left as it was: not said again.
                       ("\r", case.text("save-menu", "DIMGUARD.COM"))]:
        case.type([RETURN] if keys == "\r" else keys_of(keys))
        case.page.wait_for_screen(case.screen(shown, step))
        check_spoken(case, shown, step)
        shown += step
    check_axe(case)


def check_spoken(case, before, step):
    """What the live region says after the step's text was written on
    before: the rows the step wrote, in order, blank ones left out, as a
    console that never scrolls would hold them."""
    rows_before, (row, _) = pc_screen.screen_of(before, rows=None) if before else ([""], (0, 0))
    rows, (last, _) = pc_screen.screen_of(before + step, rows=None)
    first = row if rows[row] != rows_before[row] else row + 1
    wanted = [line for line in rows[first:last + 1] if line.strip()]
    spoken = case.page.text_of("spoken").split("\n")
    check(spoken == wanted, "a screen reader is told:\n%s\nnot:\n%s" % ("\n".join(spoken), "\n".join(wanted)))


def unsaved_warning(case):
    """Closing or reloading warns (the page cancels beforeunload, which makes
    the browser ask) while a change is typed and not saved; not before
    anything is typed, nor after the save."""
    def warns():
        return case.page.driver.execute_script(
            "const e = new Event('beforeunload', {cancelable: true}); window.dispatchEvent(e); return e.defaultPrevented")

    path = case.sample("DIMGUARD.COM")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path)
    case.page.wait_for_screen(case.screen(settings))
    check(not warns(), "the settings screen, nothing typed, warns")
    case.page.driver.find_element("id", "console").click()
    case.type(keys_of("c7"))
    case.page.wait_for_screen(case.screen(settings, case.text("change-intro"), case.text("delay-prompt", 4), b"7"))
    check(warns(), "a change typed gives no warning")
    keys = keys_of("c7") + [RETURN] + keys_of("xvb") + [RETURN] + keys_of("s")
    case.type(keys[2:])
    case.ended(0)
    case.same_as_linux(path, keys, 0)
    check(not warns(), "the change saved and offered as a download still warns")


def touch_dialogue(case):
    """On a phone (a 360x740 touch screen, no key events): letters and digits
    inserted as text into the box, each after a keydown 229 and some composed
    first as a phone's keyboard does, Esc, Enter and Backspace tapped on the
    key row; the whole change dialogue with a password and a hotkey X gives
    the Linux build's file for the same keys."""
    path = case.sample("DIMGUARD.COM")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path, PHONE)
    case.page.wait_for_screen(case.screen(settings))
    tap_key = {"\r": '#key-row [data-code="Enter"]', "\x7f": '#key-row [data-code="Backspace"]',
               "\x1b": '#key-row [data-code="Escape"]'}
    case.page.tap("console")  # the console's tap summons the keyboard
    check(case.page.driver.execute_script("return document.activeElement.id") == "typing",
          "tapping the console left the focus on " + case.page.driver.execute_script(
              "return document.activeElement.id"))

    def by_touch(terminal):
        for ch in terminal:
            if ch in tap_key:
                case.page.tap(selector=tap_key[ch])
            else:
                case.page.insert_text(ch, composed=ch in "vA")
        return [Key(None, terminal.encode())]

    keys = by_touch("c7\x7f5\r")
    shown = settings + case.text("delay-step", 4, "7\b \b5", 5)
    case.page.wait_for_screen(case.screen(shown, case.text("hotkey-prompt", 0)))
    keys += by_touch("Xvb")
    shown += case.text("hotkey-steps", "X", "V", "B")
    case.page.wait_for_screen(case.screen(shown, case.text("password-prompt")))
    keys += by_touch("AB1X\x7f2\r")
    shown += case.text("password-step", "****\b \b*") + case.text("save-menu", "DIMGUARD.COM")
    case.page.wait_for_screen(case.screen(shown))
    case.page.screenshot(os.path.join(case.options.artifacts, "phone-save-menu.png"), None)
    keys += by_touch("s")
    case.ended(0)
    check(case.page.driver.execute_script("return document.activeElement.id") == "typing", "the box lost the focus")
    case.same_as_linux(path, keys, 0)
    # Esc from the row quits the next run.
    case.page.start_again()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 5, "X", "V", "B")))
    by_touch("\x1b")
    case.ended(0)


def rewrite(path, change):
    """Another program writes the file again, at the same size, a second
    later than it last did: change(bytes) gives what it writes."""
    with open(path, "rb") as f:
        data = f.read()
    stamp = os.stat(path).st_mtime + 1
    with open(path, "r+b") as f:
        f.write(change(data))
    os.utime(path, (stamp, stamp))


def changed_on_disk(case):
    """A file changed on disk after the page opened it: one a few KiB long
    is held as read, so its change is the Linux build's on the bytes read,
    and Start again works on them; of one past 64 MiB the slices the program
    read are read again, and when they differ the page says so and offers
    nothing."""
    path = case.sample("DG.COM", "--delay", str(7 * 1092), "--keys", "0x2D78,0x2F76,0x3062")
    with open(path, "rb") as f:
        as_read = f.read()
    case.open(path)
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    rewrite(path, lambda data: bytes(b ^ 0xFF for b in data))
    case.type(keys_of("r"))
    case.ended(0)
    kept = os.path.join(case.work, "as-read.COM")
    with open(kept, "wb") as f:
        f.write(as_read)
    expected, _ = case.linux_result(kept, keys_of("r"))
    check(case.page.downloaded("DG.COM") == expected, "the download is not the change of the bytes read")
    case.page.start_again()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
    case.close()

    size = 72 << 20
    big = case.sample("BIG.COM", "--offset", str(size - 4096), "--size", str(size))
    # A page served over plain HTTP has no crypto.subtle: Chromium shows that page here.
    chromium = case.options.browser == "chromium"
    case.page = case.new_page(before_load="delete Crypto.prototype.subtle" if chromium else None)
    case.page.pick(big)
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")), timeout=120)
    rewrite(big, lambda data: data[:1000] + bytes([data[1000] ^ 1]) + data[1001:])
    case.type(keys_of("r"))
    case.ended(0)
    said = case.page.wait_for("the page's word", lambda: case.page.text_of("saved"))
    check(said == "BIG.COM changed on disk since it was opened, so the change made here can not be saved into it nor "
          "offered as a download: open it again and make the change once more.", "the page says: " + said)
    case.nothing_left_but(said)
    if chromium:  # Firefox reads the new bytes; Chromium refuses to read them
        case.page.driver.find_element("id", "again").click()
        case.page.wait_for("the end line", lambda: case.page.text_of("status").startswith(
            "BIG.COM can no longer be read: it changed on disk since it was opened, or was removed. Open it again. "
            "DGSETUP ended with status "))


def dgset_result(case, path, *settings, inside=""):
    """The file as the Linux dgset leaves a copy of path after the settings
    (of the file inside it, when it is a disk image)."""
    copy = os.path.join(tempfile.mkdtemp(dir=case.work), os.path.basename(path))
    shutil.copyfile(path, copy)
    subprocess.run([case.options.dgset, copy + inside, *settings], check=True, capture_output=True)
    with open(copy, "rb") as f:
        return f.read()


def composed_text(case):
    """A phone keyboard that composes its words: a delay and a password
    corrected inside the composition give the file dgset makes of the text
    committed; a composition of "k" turned into "\u304b" at a hotkey is no
    hotkey K; the keyboard's own Backspace takes back a character, in the
    composed text and in an empty box; Enter tapped while a word is still
    composed ends the line as the box holds it."""
    path = case.sample("DIMGUARD.COM")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path, PHONE)
    case.page.wait_for_screen(case.screen(settings))
    case.page.tap("console")
    case.page.insert_text("c")
    shown = settings + case.text("change-intro") + case.text("delay-prompt", 4)
    case.page.wait_for_screen(case.screen(shown))
    for word in ["3", "31", "3", "35"]:
        case.page.compose(word)
    case.page.commit("35")
    case.page.tap(selector='#key-row [data-code="Enter"]')
    shown = settings + case.text("delay-step", 4, "31\b \b5", 35)
    case.page.wait_for_screen(case.screen(shown, case.text("hotkey-prompt", 0)))
    case.page.compose("k")
    case.page.commit("\u304b")
    for letter in "xvb":
        case.page.insert_text(letter)
    shown += case.text("hotkey-steps", "X", "V", "B")
    case.page.wait_for_screen(case.screen(shown, case.text("password-prompt")))
    for word in ["A", "AB", "AB3", "AB", "AB1", "AB12"]:
        case.page.compose(word)
    case.page.commit("AB12")
    case.page.delete_backward()  # the composed 2
    case.page.tap(selector='#key-row [data-code="Backspace"]')  # the 1, the box emptied
    case.page.delete_backward()  # the B, from an empty box
    for word in ["7", "78", "7"]:
        case.page.compose(word)
    # Enter tapped before the word is committed: the line has it as it stands.
    case.page.tap(selector='#key-row [data-code="Enter"]')
    stars = "***\b \b**\b \b\b \b\b \b**\b \b"
    shown += case.text("password-step", stars) + case.text("save-menu", "DIMGUARD.COM")
    case.page.wait_for_screen(case.screen(shown))
    case.page.commit("7")  # at the save menu: no key
    case.page.insert_text("s")
    case.ended(0)
    expected = dgset_result(case, path, "delay=35", "blank=word:2D78", "lock=word:2F76", "toggle=word:3062",
                            "password=A7")
    check(case.page.downloaded("DIMGUARD.COM") == expected, "the download differs from dgset's file")


def save_bound_to_its_file(case):
    """A second file opened while the first one's save waits for the
    browser's permission to write in place: the first file gets its own
    change when permission comes, the second stays as it was."""
    first = case.sample("DIMGUARD.COM")
    second = case.sample("DG.COM", "--delay", str(7 * 1092), "--keys", "0x2D78,0x2F76,0x3062")
    case.page = case.new_page()
    with open(first, "rb") as f:
        first_bytes = f.read()
    # A handle such as the File System Access API gives, asking permission
    # until the case answers.
    case.page.driver.execute_script(
        "const bytes = Uint8Array.from(atob(arguments[0]), c => c.charCodeAt(0));"
        "window.written = []; window.asked = 0;"
        "const file = new File([bytes], 'DIMGUARD.COM');"
        "const handle = {kind: 'file', name: 'DIMGUARD.COM', getFile: async () => file,"
        " requestPermission: () => { asked += 1; return new Promise(r => { window.grant = () => r('granted'); }); },"
        " createWritable: async () => ({ write: async (data) => written.push("
        "   btoa(String.fromCharCode(...new Uint8Array(await data.arrayBuffer())))),"
        "   close: async () => {} })};"
        "window.showOpenFilePicker = async () => [handle];",
        base64.b64encode(first_bytes).decode("ascii"))
    case.page.driver.find_element("id", "open-in-place").click()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
    case.page.driver.find_element("id", "console").click()
    case.type(keys_of("r"))
    case.page.wait_for("the permission prompt", lambda: case.page.driver.execute_script("return asked") == 1)
    case.page.pick(second)
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    case.page.driver.execute_script("grant()")
    case.page.wait_for("the save", lambda: case.page.text_of("saved") == "Saved into DIMGUARD.COM in place.")
    written = [base64.b64decode(w) for w in case.page.driver.execute_script("return written")]
    expected, status = case.linux_result(first, keys_of("r"))
    check(status == 0 and written == [expected], "written in place: %d writes, the Linux file's: %s" % (
        len(written), written == [expected]))
    check(case.page.downloads_made() == [], "downloads: %s" % case.page.downloads_made())
    # The second file's run goes on, untouched by the first one's save.
    case.type(keys_of("q"))
    case.ended(0)
    check(case.page.downloads_made() == [], "downloads: %s" % case.page.downloads_made())


def image_files_offered(case, name):
    """Waits until the page has looked into the image it was given; checks
    it offers one DIMGUARD.COM file in it, and returns the names it lists."""
    offered = name + " is a disk image holding 1 DIMGUARD.COM file: choose one and start DGSETUP on it."
    status = case.page.wait_for("the page to look into " + name, lambda: (
        lambda now: now if now and not now.startswith(("Looking into ", "Reading ", "Open DIMGUARD.COM, or drop"))
        else None)(case.page.text_of("status")))
    check(status == offered, "the page says: " + status)
    return case.page.driver.execute_script(
        "return Array.from(document.getElementById('image-files').options, o => o.value)")


def disk_image(case):
    """DIMGUARD.COM inside a disk image, fragmented, its record across two
    clusters apart: the floppy dropped on the page, the file chosen from
    those the page lists, the delay and hotkeys changed; the image offered
    for download is the one the Linux dgset makes of the same image, but
    the save's time in the file's directory entry; nothing else changed."""
    sample = case.sample("sample.com", "--size", str(20 * 512), "--offset", str(7 * 512 - ACROSS))
    image = os.path.join(case.work, "DOS.IMG")
    fragmented_floppy(image, os.path.join(case.work, "filler"), sample)
    with open(image, "rb") as f:
        before = f.read()
    case.page = case.new_page()
    case.page.drop([("DOS.IMG", before)])
    listed = image_files_offered(case, "DOS.IMG")
    check(listed == ["\\DIMGUARD.COM"], "the page offers %s" % listed)
    check_axe(case)
    case.page.driver.find_element("css selector", "#image-choice button[type=submit]").click()
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.page.wait_for_screen(case.screen(settings))
    case.page.driver.find_element("id", "console").click()
    case.type(keys_of("c7") + [RETURN] + keys_of("xvb") + [RETURN] + keys_of("s"))
    case.ended(0)
    saved_at = time.time()
    downloaded = case.page.downloaded("DOS.IMG")
    check(case.page.text_of("saved").startswith("DOS.IMG was changed here and offered as a download"),
          "the page says: " + case.page.text_of("saved"))

    linux = os.path.join(case.work, "linux.img")
    shutil.copyfile(image, linux)
    subprocess.run([case.options.dgset, linux + "::\\DIMGUARD.COM", "delay=7", "blank=word:2D78", "lock=word:2F76",
                    "toggle=word:3062", "password="], check=True, capture_output=True)
    with open(linux, "rb") as f:
        expected = f.read()
    entry = entry_position(before, b"DIMGUARDCOM")
    stamp = range(entry + 22, entry + 26)  # the save's time and date

    def unstamped(data):
        return bytes(0 if p in stamp else b for p, b in enumerate(data[:entry + 32])) + data[entry + 32:]

    check(len(downloaded) == len(before) and unstamped(downloaded) == unstamped(expected),
          "the download differs from the Linux dgset's image at %s" % [
              p for p in range(min(len(downloaded), len(expected))) if downloaded[p] != expected[p]][:20])
    changed = [p for p in range(len(before)) if downloaded[p] != before[p] and not entry <= p < entry + 32]
    check(0 < len(changed) <= 73 and changed[-1] - changed[0] > 512,
          "outside the entry, bytes changed at %s: not the record's alone, in two clusters apart" % changed)
    check(downloaded[entry + 11] == before[entry + 11] | 0x20, "the archive bit is not set")
    time_word, date_word = struct.unpack_from("<HH", downloaded, entry + 22)
    stamped = time.mktime(((date_word >> 9) + 1980, date_word >> 5 & 15, date_word & 31, time_word >> 11,
                           time_word >> 5 & 63, (time_word & 31) * 2, 0, 0, -1))
    check(abs(stamped - saved_at) < 120, "the entry's time is %s" % time.ctime(stamped))


def container_images(case):
    """A qcow2 and a VDI of a floppy dropped on the page, listed, the file
    changed: each download, converted back to raw, is the disk the Linux
    dgset makes of the same file (but the entry's time), and has its size."""
    sample = case.sample("sample.com", "--size", str(20 * 512), "--offset", str(7 * 512 - ACROSS))
    floppy = os.path.join(case.work, "DOS.IMG")
    fragmented_floppy(floppy, os.path.join(case.work, "filler"), sample)
    with open(floppy, "rb") as f:
        entry = entry_position(f.read(), b"DIMGUARDCOM")

    def as_raw(fmt, data, name):
        path = os.path.join(case.work, name)
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["qemu-img", "convert", "-f", fmt, "-O", "raw", path, path + ".raw"], check=True)
        with open(path + ".raw", "rb") as f:
            raw = bytearray(f.read())
        raw[entry + 22:entry + 26] = bytes(4)  # the save's time and date
        return bytes(raw)

    for fmt, name in (("qcow2", "DOS.QCOW2"), ("vdi", "DOS.VDI")):
        image = os.path.join(case.work, name)
        subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", fmt, floppy, image], check=True)
        with open(image, "rb") as f:
            before = f.read()
        case.page = case.new_page()
        case.page.drop([(name, before)])
        listed = image_files_offered(case, name)
        check(listed == ["\\DIMGUARD.COM"], "the page offers %s" % listed)
        case.page.driver.find_element("css selector", "#image-choice button[type=submit]").click()
        case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
        case.page.driver.find_element("id", "console").click()
        case.type(keys_of("c7") + [RETURN] + keys_of("xvb") + [RETURN] + keys_of("s"))
        case.ended(0)
        downloaded = case.page.downloaded(name)
        linux = os.path.join(case.work, "linux." + fmt)
        shutil.copyfile(image, linux)
        subprocess.run([case.options.dgset, linux + "::\\DIMGUARD.COM", "delay=7", "blank=word:2D78",
                        "lock=word:2F76", "toggle=word:3062", "password="], check=True, capture_output=True)
        with open(linux, "rb") as f:
            expected = f.read()
        check(len(downloaded) == len(before), "%s: the download has the file's size" % name)
        check(as_raw(fmt, downloaded, "page." + fmt) == as_raw(fmt, expected, "expected." + fmt),
              "%s: the download differs from the Linux dgset's" % name)
        case.close()


def image_beyond_first_slice(case):
    """A 64 MiB FAT16 image whose DIMGUARD.COM lies in two pieces far past
    the page's first 16 MiB slice, its folder elsewhere again, the record
    across the two: the reads jump from the FAT to the folder, to the first
    piece, past the slice read ahead to the second, and back. The file is
    listed and changed; the image given back is the one the Linux dgset
    makes, but the save's time in the entry."""
    image = os.path.join(case.work, "BIG.IMG")
    subprocess.run(["mkfs.fat", "-F", "16", "-C", image, str(64 << 10)], check=True, capture_output=True)
    filler, hole = os.path.join(case.work, "filler"), os.path.join(case.work, "hole")
    with open(filler, "wb") as f:
        f.write(b"\xF6" * (17 << 20))
    with open(hole, "wb") as f:
        f.write(b"\xF6" * 4096)
    # Clusters go to the first free ones: the folder after the first filler,
    # the file's first 4 KiB where the hole was, the rest after the last filler.
    for command in [["mcopy", filler, "::/FILLER1.DAT"], ["mmd", "::/UTIL"], ["mcopy", filler, "::/FILLER2.DAT"],
                    ["mcopy", hole, "::/HOLE.DAT"], ["mcopy", filler, "::/FILLER3.DAT"], ["mdel", "::/HOLE.DAT"],
                    ["mcopy", case.sample("sample.com", "--size", "9000", "--offset", str(4096 - ACROSS)),
                     "::/UTIL/DIMGUARD.COM"]]:
        subprocess.run([command[0], "-i", image] + command[1:], check=True)
    with open(image, "rb") as f:
        before = f.read()
    entry = entry_position(before, b"DIMGUARDCOM")
    check(entry > 16 << 20, "the folder lies at %d, in the first slice" % entry)
    case.page = case.new_page()
    case.page.pick(image)
    listed = image_files_offered(case, "BIG.IMG")
    check(listed == ["\\UTIL\\DIMGUARD.COM"], "the page offers %s" % listed)
    case.page.driver.find_element("css selector", "#image-choice button[type=submit]").click()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 4, "Z", "L", "D")))
    case.page.driver.find_element("id", "console").click()
    case.type(keys_of("c7") + [RETURN] + keys_of("xvb") + [RETURN] + keys_of("s"))
    case.ended(0)
    downloaded = case.page.downloaded("BIG.IMG")
    expected = dgset_result(case, image, "delay=7", "blank=word:2D78", "lock=word:2F76", "toggle=word:3062",
                            "password=", inside="::\\UTIL\\DIMGUARD.COM")
    record = [p for p in range(len(before)) if expected[p] != before[p] and not entry <= p < entry + 32]
    check(record and record[-1] - record[0] > 16 << 20, "the record's pieces lie at %s" % (record[:4] + record[-4:]))
    stamp = range(entry + 22, entry + 26)  # the save's time and date
    differ = [p for p in range(len(expected)) if downloaded[p] != expected[p] and p not in stamp]
    check(len(downloaded) == len(expected) and not differ,
          "the download differs from the Linux dgset's at %s" % differ[:20])
    check(downloaded != before, "the image came back unchanged")


def key_row(case):
    """The key row, shown by the "On-screen keys" button: letters typed in
    its box, Esc, Enter and Backspace clicked; the focus stays in the box;
    the file given back is the Linux build's for the same keys."""
    path = case.sample("DIMGUARD.COM")
    settings = case.text("settings-screen", 4, "Z", "L", "D")
    case.open(path)
    case.page.wait_for_screen(case.screen(settings))
    case.page.driver.find_element("id", "show-keys").click()
    case.page.driver.find_element("id", "typing").click()
    buttons = {"\r": "Enter", "\x7f": "Backspace", "\x1b": "Escape"}
    keys = "c7\x7f5\rxvbAB\rs"
    for key in keys:
        if key in buttons:
            case.page.driver.find_element("css selector", '#key-row [data-code="%s"]' % buttons[key]).click()
        else:
            case.page.type(key)
    case.ended(0)
    focused = case.page.driver.execute_script("return document.activeElement.id")
    check(focused == "typing", "the focus went to %s" % focused)
    case.same_as_linux(path, [Key(None, keys.encode())], 0)
    case.page.start_again()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 5, "X", "V", "B")))
    case.page.driver.find_element("css selector", '#key-row [data-code="Escape"]').click()
    case.ended(0)


def image_past_4_gib(case):
    """A disk whose FAT partition starts past 4 GiB (5 GiB, sparse), opened
    to be saved in place: the page reads and writes it by 64-bit positions,
    never whole; what it writes back has the image's size and, where the
    record and the entry lie, the bytes the Linux dgset writes there."""
    MiB = 1 << 20
    start, size = 4096 * MiB + MiB, 64 * MiB
    image = os.path.join(case.work, "DISK.IMG")
    with open(image, "wb") as f:
        f.truncate(start + size + MiB)
    subprocess.run(["sfdisk", "--no-reread", "--no-tell-kernel", image], check=True, capture_output=True,
                   input=b"label: dos\nstart=%d, size=%d, type=06\n" % (start // 512, size // 512))
    subprocess.run(["mkfs.fat", "-F", "16", "--offset", str(start // 512), image, str(size // 1024)], check=True,
                   capture_output=True)
    sample = case.sample("sample.com", "--size", str(9000), "--offset", str(4096 - ACROSS), "--delay", str(7 * 1092),
                         "--keys", "0x2D78,0x2F76,0x3062")
    subprocess.run(["mcopy", "-i", "%s@@%d" % (image, start), sample, "::/DIMGUARD.COM"], check=True)
    linux = os.path.join(case.work, "linux.img")
    subprocess.run(["cp", "--sparse=always", image, linux], check=True)
    subprocess.run([case.options.dgset, linux + "::\\DIMGUARD.COM", "defaults"], check=True, capture_output=True)

    def volume(path):
        with open(path, "rb") as f:
            f.seek(start)
            return f.read(size)

    before, expected = volume(image), volume(linux)
    entry = entry_position(before, b"DIMGUARDCOM")
    record = [p for p in range(size) if before[p] != expected[p] and not entry <= p < entry + 32]
    check(record and record[-1] - record[0] < 73, "the Linux dgset changed %s" % record[:80])

    case.page = case.new_page()
    # A file input of the case's own gives the page's stand-in handle its File.
    case.page.driver.execute_script(
        "const input = document.createElement('input'); input.type = 'file'; input.id = 'case-file';"
        "document.body.append(input);")
    case.page.driver.find_element("id", "case-file").send_keys(image)
    case.page.driver.execute_script(
        "const file = document.getElementById('case-file').files[0]; window.written = null;"
        "const handle = {kind: 'file', name: file.name, getFile: async () => file,"
        " requestPermission: async () => 'granted',"
        " createWritable: async () => ({write: async (blob) => { window.written = blob; }, close: async () => {},"
        "  abort: async () => {}})};"
        "window.showOpenFilePicker = async () => [handle];")
    case.page.driver.find_element("id", "open-in-place").click()
    listed = image_files_offered(case, "DISK.IMG")
    check(listed == ["1:\\DIMGUARD.COM"], "the page offers %s" % listed)
    case.page.driver.find_element("css selector", "#image-choice button[type=submit]").click()
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    case.page.driver.find_element("id", "console").click()
    case.type(keys_of("r"))
    case.ended(0)
    case.page.wait_for("the save", lambda: case.page.text_of("saved") == "Saved into DISK.IMG in place.")
    # The record's clusters, the entry and the image's end, as written back.
    pieces = [(record[0] - 4096, record[-1] + 4096), (entry, entry + 32)]
    got = case.page.driver.execute_async_script(
        "const done = arguments[arguments.length - 1]; const blob = window.written;"
        "Promise.all(arguments[0].map(([from, to]) => blob.slice(from, to).arrayBuffer()"
        " .then(b => btoa(String.fromCharCode(...new Uint8Array(b)))))).then(parts => done([blob.size, parts]));",
        [(start + a, start + b) for a, b in pieces])
    check(got[0] == os.path.getsize(image), "written back: %d bytes, not %d" % (got[0], os.path.getsize(image)))
    record_bytes, entry_bytes = (base64.b64decode(part) for part in got[1])
    check(record_bytes == expected[pieces[0][0]:pieces[0][1]], "the record's clusters differ from the Linux dgset's")
    wanted = expected[entry:entry + 32]
    check(entry_bytes[:22] + entry_bytes[26:] == wanted[:22] + wanted[26:] and entry_bytes != before[entry:entry + 32],
          "the entry %s, not %s" % (entry_bytes.hex(), wanted.hex()))


def image_refused_or_named(case):
    """A disk image the reader refuses: the page says why and starts
    nothing. One that holds DIMGUARD under another name: the page says it
    holds no DIMGUARD.COM, and the path typed in opens it (a wrong one is
    DGSETUP's own error)."""
    gpt = os.path.join(case.work, "GPT.IMG")
    with open(gpt, "wb") as f:
        f.truncate(8 << 20)
    subprocess.run(["sfdisk", "--no-reread", "--no-tell-kernel", gpt], check=True, capture_output=True,
                   input=b"label: gpt\nstart=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n")
    floppy = os.path.join(case.work, "DOS.IMG")
    subprocess.run(["mformat", "-C", "-f", "1440", "-i", floppy, "::"], check=True)
    subprocess.run(["mmd", "-i", floppy, "::/UTIL"], check=True)
    sample = case.sample("DG.COM", "--delay", str(7 * 1092), "--keys", "0x2D78,0x2F76,0x3062")
    subprocess.run(["mcopy", "-i", floppy, sample, "::/UTIL/DG.COM"], check=True)
    case.page = case.new_page()
    with open(gpt, "rb") as f:
        case.page.drop([("GPT.IMG", f.read())])
    case.page.wait_for("the refusal", lambda: case.page.text_of("status") ==
                       "GPT.IMG is a disk image DGSETUP can not read: GPT disks are not supported.")
    check(case.page.driver.execute_script("return document.getElementById('image-choice').hidden"),
          "the choice is offered for a refused image")
    check(case.page.text_of("console") == "", "DGSETUP ran on the refused image")
    with open(floppy, "rb") as f:
        floppy_bytes = f.read()
    none_there = "DOS.IMG is a disk image holding no DIMGUARD.COM: give the path of DIMGUARD under another name."
    case.page.drop([("DOS.IMG", floppy_bytes)])
    case.page.wait_for("the path field", lambda: case.page.text_of("status") == none_there)
    shown = case.page.driver.execute_script(
        "return [document.getElementById('image-files').hidden, document.activeElement.id]")
    check(shown == [True, "image-path"], "the list hidden, the path field focused: %s" % shown)
    check_axe(case)
    case.page.driver.find_element("id", "image-path").send_keys("/util/nothere.com", ENTER)
    case.ended(255)
    check("Error! Can not find or error opening DOS.IMG::/UTIL/NOTHERE.COM!" in case.page.text_of("console"),
          "the console shows: " + case.page.text_of("console"))
    case.page.drop([("DOS.IMG", floppy_bytes)])
    case.page.wait_for("the path field", lambda: case.page.text_of("status") == none_there)
    case.page.driver.find_element("id", "image-path").send_keys("\\UTIL\\dg.com", ENTER)
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    case.type(keys_of("q"))
    case.ended(0)
    # A program whose bytes 510-511 happen to be 55 AA is no disk image.
    with open(sample, "rb") as f:
        program = bytearray(f.read().ljust(1024, b"\0"))
    program[510:512] = b"\x55\xAA"
    case.page.drop([("DG.COM", bytes(program))])
    case.page.wait_for_screen(case.screen(case.text("settings-screen", 7, "X", "V", "B")))
    case.type(keys_of("q"))
    case.ended(0)
    case.nothing_left()


# The browser's file access API as the page uses it, over a file of the
# test's own: the picker hands over one handle, whose file is window.disk
# (bytes the test sets and reads back), last changed at window.diskTime as a
# file system keeps it; window.diskWrites counts the files written whole.
FILE_ACCESS_STUB = """
window.disk = new Uint8Array(0);
window.diskName = "DIMGUARD.COM";
window.diskWrites = 0;
window.diskTime = 1000;
window.showOpenFilePicker = async () => [{
  kind: "file",
  get name() { return window.diskName; },
  async getFile() { return new File([window.disk], window.diskName, {lastModified: window.diskTime}); },
  async requestPermission() { return "granted"; },
  async createWritable() {
    const parts = [];
    return {
      async write(data) { parts.push(new Uint8Array(data instanceof Blob ? await data.arrayBuffer() : data)); },
      async close() {
        const whole = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
        let at = 0;
        for (const p of parts) { whole.set(p, at); at += p.length; }
        window.disk = whole;
        window.diskTime += 1000;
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
    case.page = case.new_page(before_load=FILE_ACCESS_STUB)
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
    case.page.driver.execute_script("window.disk = window.disk.slice(); window.disk[0] ^= 1; window.diskTime += 1000")
    changed = disk()
    case.type(keys_of("r"))
    case.ended(0)
    downloaded = case.page.downloaded("DG.COM")
    check(disk() == changed, "a file changed on disk was written over")
    check(downloaded != changed and len(downloaded) == len(changed), "the download is not the page's own change")
    check(case.page.text_of("saved").startswith("DG.COM changed on disk since it was opened, so it was not written "
                                                "over."), "the page says: " + case.page.text_of("saved"))


CASES = {f.__name__: f for f in [settings_and_quit, restore, change_dialogue, not_dimguard, dropped_file,
                                 dropped_folder, picked_names, alt_hotkey, ctrl_c_at_delay, composed_text,
                                 changed_on_disk, large_file, past_2_gib, layouts, colours_and_motion, accessibility,
                                 unsaved_warning, touch_dialogue, save_bound_to_its_file, saved_in_place, disk_image,
                                 container_images, image_beyond_first_slice, key_row, image_past_4_gib,
                                 image_refused_or_named]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--browser", choices=sorted(ENGINES), default="chromium")
    for option in ["page", "sample", "dgsetup", "dgset", "expected-text", "make-sample", "artifacts", "axe"]:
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
            case.page.driver.save_screenshot(os.path.join(options.artifacts, "%s-%s-failed.png" % (
                options.browser, options.case)))
            case.page.close()
        raise
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%s: passed" % options.case)


if __name__ == "__main__":
    main()
