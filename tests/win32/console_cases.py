#!/usr/bin/env python3
"""DGSETUP and DGSET for Windows as their users run them, under wine.

    console_cases.py CASE

On a wine console (a pseudo-terminal in raw mode, on_console.py): exact keys
go in as console input records and the screen comes back as cells
(console_driver.exe); the expected byte streams, from expected_text or from
the Linux programs given the same keys, are rendered through an 80-column
screen model and compared cell for cell. With redirected streams the bytes
themselves are compared. Target files and memory images are compared byte
for byte with the Linux programs' results. Status 77: no Linux build to
compare with.
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "wine_run.sh")
ON_CONSOLE = os.path.join(HERE, "on_console.py")
HOST = os.environ.get("DGSETUP_HOST_BUILD", "")
DGSETUP_EXE = os.environ["WIN32_DGSETUP"]
DGSET_EXE = os.environ["WIN32_DGSET"]
DRIVER = os.environ["WIN32_DRIVER"]
SCRAMBLE_KEY = int(os.environ.get("DGSETUP_SCRAMBLE_KEY", "0xA7"), 0)
TIMEOUT = 120  # a hung program; wine on a loaded machine starts one in seconds

# ---- the screen model ---------------------------------------------------

COLUMNS = 80
# What the PC shows for the codes Python's cp437 takes for controls.
LOW_GLYPHS = (" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
              "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")


def glyph(code):
    if code < 0x20:
        return LOW_GLYPHS[code]
    if code == 0x7F:
        return "\u2302"
    return bytes([code]).decode("cp437")


def render(data):
    """The console's rows, top to the cursor's, after these bytes: CR, LF,
    backspace (never past the left edge) and the bell act, everything else
    is a glyph; a full row wraps to the next."""
    rows = [[]]
    x = y = 0
    for code in data:
        if code == 0x0D:
            x = 0
        elif code == 0x0A:
            y += 1
        elif code == 0x08:
            x = max(0, x - 1)
        elif code == 0x07:
            pass
        else:
            while len(rows) <= y:
                rows.append([])
            row = rows[y]
            row.extend(" " * (x + 1 - len(row)))
            row[x] = glyph(code)
            x += 1
            if x == COLUMNS:
                x = 0
                y += 1
        while len(rows) <= y:
            rows.append([])
    return ["".join(row).rstrip(" ") for row in rows[: y + 1]]


# ---- keys ---------------------------------------------------------------

SHIFT, LEFT_CTRL, RIGHT_ALT, ENHANCED = 0x10, 0x08, 0x01, 0x100
US_ROWS = [(0x02, "1234567890-=", "!@#$%^&*()_+"), (0x10, "qwertyuiop[]", "QWERTYUIOP{}"),
           (0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"), (0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?")]


class Key:
    """One key: its console event and the byte a pipe gives for it (None: no byte does)."""

    def __init__(self, vk, scan, char, state, byte):
        self.record = "%x %x %x %x" % (vk, scan, char, state)
        self.byte = byte


def typed(text):
    keys = []
    for c in text:
        if c == " ":
            keys.append(Key(0x20, 0x39, 0x20, 0, b" "))
            continue
        for first, plain, shifted in US_ROWS:
            for row, state in ((plain, 0), (shifted, SHIFT)):
                if c in row:
                    vk = ord(c.upper()) if c.isalnum() else 0
                    keys.append(Key(vk, first + row.index(c), ord(c), state, c.encode()))
                    break
            else:
                continue
            break
        else:
            raise ValueError("no US key types %r" % c)
    return keys


ENTER = Key(0x0D, 0x1C, 0x0D, 0, b"\r")
KEYPAD_ENTER = Key(0x0D, 0x1C, 0x0D, ENHANCED, b"\r")
ESC = Key(0x1B, 0x01, 0x1B, 0, None)
BACKSPACE = Key(0x08, 0x0E, 0x08, 0, b"\x7f")
F1 = Key(0x70, 0x3B, 0, 0, None)
HOME = Key(0x24, 0x47, 0, ENHANCED, None)
CTRL_UP = Key(0x26, 0x48, 0, ENHANCED | LEFT_CTRL, None)
ALTGR_Q = Key(ord("Q"), 0x10, ord("@"), RIGHT_ALT | LEFT_CTRL, None)  # @ on a German layout


def ctrl(letter):
    code = ord(letter.upper()) - 0x40
    return Key(ord(letter.upper()), next(f + r.index(letter) for f, r, _ in US_ROWS if letter in r), code,
               LEFT_CTRL, bytes([code]))


def piped(keys):
    return b"".join(k.byte for k in keys)


# ---- running the programs -----------------------------------------------

def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_console(program, arguments, keys, directory, environment=None, control_events=False):
    """The program on a wine console: (rows, status, unread key events)."""
    keys_file = os.path.join(directory, "..", "keys.txt")
    screen_file = os.path.join(directory, "..", "screen.txt")
    with open(keys_file, "w") as f:
        if control_events:
            f.write("ctrl-events\n")
        for k in keys:
            f.write(k.record + "\n")
    env = dict(os.environ, **(environment or {}))
    subprocess.run([sys.executable, ON_CONSOLE, WINE_RUN, "run", windows_path(DRIVER), windows_path(keys_file),
                    windows_path(screen_file), windows_path(program)] + arguments,
                   cwd=directory, env=env, timeout=TIMEOUT, check=True)
    with open(screen_file, encoding="utf-8") as f:
        lines = f.read().split("\n")
    mode = lines[-2].split()[1:]
    check("the console's mode put back at the end", mode[1], mode[0])
    unread = int(lines[-3].split()[1])
    status = lines[-4].split()[1]
    return lines[:-4], (int(status) if status != "timeout" else status), unread


def run_redirected(program, arguments, data, directory, environment=None):
    """The program with standard input from bytes and its output captured: (status, out, err)."""
    env = dict(os.environ, **(environment or {}))
    run = subprocess.run([WINE_RUN, "run", windows_path(program)] + arguments, input=data, cwd=directory,
                         env=env, capture_output=True, timeout=TIMEOUT)
    return run.returncode, run.stdout, run.stderr


def run_linux(program, arguments, data, directory, environment=None):
    env = dict(os.environ, **(environment or {}))
    run = subprocess.run([os.path.join(HOST, program)] + arguments, input=data, cwd=directory, env=env,
                         capture_output=True, timeout=TIMEOUT)
    return run.returncode, run.stdout, run.stderr


def expected_text(*arguments):
    return subprocess.run([os.path.join(HOST, "tests/expected_text")] + list(arguments), check=True,
                          capture_output=True).stdout


failures = []


def check(what, got, wanted):
    if got != wanted:
        failures.append("%s:\n  got:    %r\n  wanted: %r" % (what, got, wanted))


def check_rows(what, got, wanted):
    if got != wanted:
        lines = ["%s: the screens differ" % what]
        for i in range(max(len(got), len(wanted))):
            a = got[i] if i < len(got) else "<none>"
            b = wanted[i] if i < len(wanted) else "<none>"
            lines.append(("   " if a == b else "!! ") + "%-40r %r" % (a, b))
        failures.append("\n".join(lines))


# ---- the cases ----------------------------------------------------------

class Case:
    """Two folders, one for each build, each holding the same target file."""

    def __init__(self, target=None):
        self.root = tempfile.mkdtemp(prefix="dgsetup-win32-")
        self.windows = os.path.join(self.root, "windows")
        self.linux = os.path.join(self.root, "linux")
        for d in (self.windows, self.linux):
            os.makedirs(d)
            subprocess.run([os.path.join(HOST, "tools/dgsetup_make_sample"), os.path.join(d, "DIMGUARD.COM")]
                           + (target or []), check=True, capture_output=True)
        self.original = self.target("windows")

    def target(self, which, name="DIMGUARD.COM"):
        with open(os.path.join(self.root, which, name), "rb") as f:
            return f.read()

    def same_target(self, changed=True):
        check("the target file, as the Linux build leaves it", self.target("windows"), self.target("linux"))
        if changed:
            check("the target was written", self.target("windows") != self.original, True)
        else:
            check("the target untouched", self.target("windows"), self.original)

    def console_against_linux(self, keys, arguments=(), program=("platform/host/dgsetup", DGSETUP_EXE),
                              environment=None, status=None):
        rows, got_status, unread = run_console(program[1], list(arguments), keys, self.windows, environment)
        linux_status, out, err = run_linux(program[0], list(arguments), piped(keys), self.linux, environment)
        check_rows("the console against the Linux program's output", rows, render(out))
        check("status as on Linux", got_status, linux_status)
        if status is not None:
            check("status", got_status, status)
        check("every key read", unread, 0)
        return rows

    def done(self):
        shutil.rmtree(self.root, ignore_errors=True)


def default_screen():
    return expected_text("settings-screen", "4", "Z", "L", "D")


def case_settings_screen(c):
    rows = c.console_against_linux(typed("q"), status=0)
    check_rows("the settings screen", rows, render(default_screen()))
    c.same_target(changed=False)


def case_esc_quits(c):
    rows, status, unread = run_console(DGSETUP_EXE, [], [ESC], c.windows)
    check_rows("the settings screen", rows, render(default_screen()))
    check("status", status, 0)
    check("every key read", unread, 0)
    c.same_target(changed=False)


def case_restore(c):
    c.console_against_linux(typed("r"), status=0)
    c.same_target()


def case_change_saved(c):
    c.console_against_linux(typed("c7") + [ENTER] + typed("xvbAB12") + [ENTER] + typed("s"), status=0)
    c.same_target()


def case_backspace_at_delay(c):
    c.console_against_linux(typed("c1") + [BACKSPACE] + typed("9") + [ENTER] + typed("xvb") + [ENTER] + typed("s"),
                            status=0)
    c.same_target()


def case_ctrl_c_at_delay(c):
    rows = c.console_against_linux(typed("c") + [ctrl("c")], status=130)
    echo = render(expected_text("ctrl-c-echo"))
    check("^C shown after the prompt", rows[-2].endswith(echo[0]) and rows[-1] == echo[-1], True)
    c.same_target(changed=False)


# Ctrl-C as a key, and Ctrl-C as the console's event (wine sends no
# Ctrl-Break event), while the menu waits: neither ends the program, which
# then restores the defaults.
def case_ctrl_keys_in_menu(c):
    rows, status, unread = run_console(DGSETUP_EXE, [], [ctrl("c")] + typed("r"), c.windows, control_events=True)
    check_rows("the settings screen", rows, render(default_screen()))
    check("status", status, 0)
    check("every key read", unread, 0)
    run_linux("platform/host/dgsetup", [], b"r", c.linux)
    c.same_target()


def case_hotkey_glyphs(c):
    c.console_against_linux(typed("c") + [ENTER, ctrl("a"), ctrl("c"), ctrl("d"), ENTER] + typed("s"), status=0)
    c.same_target()


# Keys function 00h gives no word for, or a word no menu takes.
def case_keys_without_a_word(c):
    rows, status, unread = run_console(DGSETUP_EXE, [], [F1, HOME, CTRL_UP] + typed("q"), c.windows)
    check_rows("the settings screen", rows, render(default_screen()))
    check("status", status, 0)
    check("every key read", unread, 0)


def case_keypad_enter(c):
    keys = typed("c5") + [KEYPAD_ENTER] + typed("xvb") + [KEYPAD_ENTER] + typed("s")
    c.console_against_linux(keys, status=0)
    c.same_target()


# AltGr-q on a German layout types @: a character, with the key's own scan code.
def case_altgr_character(c):
    rows, status, unread = run_console(DGSETUP_EXE, [], typed("c") + [ENTER, ALTGR_Q] + typed("xv") + [ENTER]
                                       + typed("s"), c.windows)
    check("status", status, 0)
    check("every key read", unread, 0)
    linux_status, listing, err = run_linux("platform/host/dgset", ["DIMGUARD.COM"], b"", c.windows)
    check("the hotkey saved as the key's word", b"blank_word=1040\r\n" in listing, True)
    check("shown as typed", any("@" in row for row in rows), True)


def case_redirected_keys(c):
    data = b"c7\rxvbAB12\rs"
    got = run_redirected(DGSETUP_EXE, [], data, c.windows)
    check("status, output and errors as on Linux", got, run_linux("platform/host/dgsetup", [], data, c.linux))
    c.same_target()


# Windows text ends its lines with CR LF: one Enter, where Linux sees two.
def case_crlf_is_one_enter(c):
    got = run_redirected(DGSETUP_EXE, [], b"c7\r\nxvbAB12\r\ns", c.windows)
    check("CR LF as CR on Linux", got, run_linux("platform/host/dgsetup", [], b"c7\rxvbAB12\rs", c.linux))
    c.same_target()


def case_input_ended(c):
    status, out, err = run_redirected(DGSETUP_EXE, [], b"c", c.windows)
    check("status, output and errors as on Linux", (status, out, err),
          run_linux("platform/host/dgsetup", [], b"c", c.linux))
    check("the message", err, expected_text("input-ended"))
    c.same_target(changed=False)


def case_open_error(c):
    status, out, err = run_redirected(DGSETUP_EXE, ["nosuch.com"], b"", c.windows)
    check("status", status, 255)
    check("the message", err, expected_text("open-error", "NOSUCH.COM"))


# The error stream on the console: the bell rings, it is no glyph.
def case_open_error_on_console(c):
    rows, status, unread = run_console(DGSETUP_EXE, ["nosuch.com"], [], c.windows)
    check_rows("the message", rows, render(expected_text("open-error", "NOSUCH.COM")))
    check("status", status, 255)


def case_device_refused(c):
    for name in ("NUL", "CON", "COM1", "\\\\.\\NUL"):
        status, out, err = run_redirected(DGSETUP_EXE, [name], b"q", c.windows)
        check(name + ": status", status, 255)
        check(name + ": the message", err, expected_text("open-error", name.upper()))


# Wine as root would open it for writing; DOS and DGSETUP do not.
def case_read_only_refused(c):
    os.chmod(os.path.join(c.windows, "DIMGUARD.COM"), 0o444)
    status, out, err = run_redirected(DGSETUP_EXE, [], b"r", c.windows)
    check("status", status, 255)
    check("the message", err, expected_text("open-error", "DIMGUARD.COM"))
    c.same_target(changed=False)


def resident_image(c):
    """A memory image holding a resident copy of the target's record, toggle key d."""
    with open(os.path.join(c.linux, "DIMGUARD.COM"), "rb") as f:
        target = f.read()
    offset = 177
    plain = bytes(b ^ ((offset - 174 + k) & 0xFF) ^ SCRAMBLE_KEY for k, b in enumerate(target[offset:offset + 73]))
    image = bytearray(0x110000)
    image[0x2345 * 16:0x2345 * 16 + 3] = b"IN="
    image[0x2345 * 16 + 3:0x2345 * 16 + 76] = plain
    for d in (c.windows, c.linux):
        with open(os.path.join(d, "memory.img"), "wb") as f:
            f.write(image)
    return bytes(image)


def case_resident_update(c):
    image = resident_image(c)
    keys = typed("ry")
    rows, status, unread = run_console(DGSETUP_EXE, [], keys, c.windows, {"DGSETUP_MEMORY": "memory.img"})
    linux = run_linux("platform/host/dgsetup", [], piped(keys), c.linux, {"DGSETUP_MEMORY": "memory.img"})
    check_rows("the console against the Linux program's output", rows, render(linux[1]))
    check("status", status, 0)
    check("the offer shown", render(expected_text("resident-offer"))[2] in rows, True)
    c.same_target()
    check("the image as the Linux build leaves it", c.target("windows", "memory.img"), c.target("linux", "memory.img"))
    check("the image updated", c.target("windows", "memory.img") != image, True)


DGSET = ("platform/host/dgset", DGSET_EXE)


def case_dgset_listing_console(c):
    rows = c.console_against_linux([], ["DIMGUARD.COM"], program=DGSET, status=0)
    check_rows("the listing", rows, render(expected_text("dgset-listing", "4", "4370", "Z", "L", "D", "2C5A", "264C",
                                                         "2044", "set")))


def case_dgset_listing_redirected(c):
    got = run_redirected(DGSET_EXE, ["DIMGUARD.COM"], b"", c.windows)
    check("status, listing and errors as on Linux", got, run_linux(DGSET[0], ["DIMGUARD.COM"], b"", c.linux))
    check("listed", len(got[1]) > 0, True)


# A listing that cannot be written whole (a closed pipe, a full disk) is
# a failure, not a listing.
def case_dgset_listing_fails(c):
    for what in ("a closed pipe", "a full disk"):
        statuses = []
        for program, directory in ((WINE_RUN, c.windows), (os.path.join(HOST, DGSET[0]), c.linux)):
            arguments = ["run", windows_path(DGSET_EXE)] if program == WINE_RUN else []
            if what == "a closed pipe":
                reading, writing = os.pipe()
                os.close(reading)
                out = writing
            else:
                out = os.open("/dev/full", os.O_WRONLY)
            run = subprocess.run([program] + arguments + ["DIMGUARD.COM"], stdout=out, stderr=subprocess.PIPE,
                                 cwd=directory, timeout=TIMEOUT)
            os.close(out)
            statuses.append(run.returncode)
        check(what + ": status as on Linux", statuses[0], statuses[1])
        check(what + ": status", statuses[0], 255)
    c.same_target(changed=False)


def case_dgset_changes(c):
    line = ["DIMGUARD.COM", "delay=7", "blank=X", "toggle=word:1E01", "password=AB12"]
    got = run_redirected(DGSET_EXE, line, b"", c.windows)
    check("status, output and errors as on Linux", got, run_linux(DGSET[0], line, b"", c.linux))
    check("status", got[0], 0)
    c.same_target()


def case_dgset_refused(c):
    for line in (["DIMGUARD.COM", "delay=61"], ["DIMGUARD.COM", "colour=red"], ["DIMGUARD.COM", "blank=X", "blank=Y"]):
        got = run_redirected(DGSET_EXE, line, b"", c.windows)
        check(" ".join(line) + ": as on Linux", got, run_linux(DGSET[0], line, b"", c.linux))
        check(" ".join(line) + ": status", got[0], 1)
    c.same_target(changed=False)


def case_dgset_resident(c):
    image = resident_image(c)
    line = ["/R", "DIMGUARD.COM", "delay=9"]
    env = {"DGSETUP_MEMORY": "memory.img"}
    got = run_redirected(DGSET_EXE, line, b"", c.windows, env)
    check("status, output and errors as on Linux", got, run_linux(DGSET[0], line, b"", c.linux, env))
    c.same_target()
    check("the image as the Linux build leaves it", c.target("windows", "memory.img"), c.target("linux", "memory.img"))
    check("the image updated", c.target("windows", "memory.img") != image, True)


def main():
    name = sys.argv[1]
    case = globals().get("case_" + name)
    if case is None:
        print("no case " + name, file=sys.stderr)
        return 2
    if not HOST or not os.path.exists(os.path.join(HOST, "platform/host/dgsetup")):
        print("skipped: no Linux build to compare with (DGSETUP_HOST_BUILD)")
        return 77
    restoring = ("restore", "resident_update", "ctrl_keys_in_menu")
    target = ["--keys", "0x2C5A,0x264C,0x2064"] if name in restoring else None
    c = Case(target)
    try:
        case(c)
    finally:
        c.done()
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
