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
import random
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "common"))
import pc_screen  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "wine_run.sh")
ON_CONSOLE = os.path.join(HERE, "on_console.py")
HOST = os.environ.get("DGSETUP_HOST_BUILD", "")
DGSETUP_EXE = os.environ["WIN32_DGSETUP"]
DGSET_EXE = os.environ["WIN32_DGSET"]
DRIVER = os.environ["WIN32_DRIVER"]
LOCK_HOLDER = os.environ["WIN32_LOCK_HOLDER"]
SCRAMBLE_KEY = int(os.environ.get("DGSETUP_SCRAMBLE_KEY", "0xA7"), 0)
TIMEOUT = 180  # a program run under wine, with room for a loaded 2-core machine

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
    for attempt in range(2):
        run = subprocess.run([WINE_RUN, "run", windows_path(program)] + arguments, input=data, cwd=directory,
                             env=env, capture_output=True, timeout=TIMEOUT)
        # Neither program ends 1 without a word (its help or its message
        # comes first): that is wine not starting it, seen about once in a
        # few thousand runs on a loaded machine. It is said, and tried once more.
        if (run.returncode, run.stdout, run.stderr) != (1, b"", b"") or attempt == 1:
            break
        print("wine ended %s with 1 and no output before it ran: tried again" % os.path.basename(program),
              file=sys.stderr)
    return run.returncode, run.stdout, run.stderr


def run_linux(program, arguments, data, directory, environment=None):
    env = dict(os.environ, **(environment or {}))
    run = subprocess.run([os.path.join(HOST, program)] + arguments, input=data, cwd=directory, env=env,
                         capture_output=True, timeout=TIMEOUT)
    return run.returncode, run.stdout, run.stderr


def windows_text(run, name=None):
    """A Linux DGSET's (status, out, err) with its lines ended as Windows text ends them, CR LF,
    and name, which Linux shows as typed, upper-cased as Windows shows it in a message (a line
    that names a path to type instead keeps it as typed)."""
    status, out, err = run
    if name is not None:
        err = re.sub(b"(?<=[^\n])" + re.escape(name.encode()), lambda _: name.upper().encode(), err)
    return status, out.replace(b"\n", b"\r\n"), err.replace(b"\n", b"\r\n")


def windows_errors(run, name=None):
    """A Linux DGSETUP's (status, out, err) as on Windows: its screen into a pipe keeps CR LF on
    both, its messages end their lines with LF on Linux, CR LF on Windows; name as Windows shows it."""
    status, out, err = windows_text(run, name)
    return status, run[1], err


def expected_text(*arguments):
    return subprocess.run([os.path.join(HOST, "tests/expected_text")] + list(arguments), check=True,
                          capture_output=True).stdout


def dgset_text(*arguments):
    """An expected message as DGSET writes it into a pipe or file: no bell,
    which rings on a console only."""
    return expected_text(*arguments).replace(b"\a", b"")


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
        if program == DGSET:
            linux_status, out, err = windows_text((linux_status, out, err))
        check_rows("the console against the Linux program's output", rows, pc_screen.console_rows(out))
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
    check_rows("the settings screen", rows, pc_screen.console_rows(default_screen()))
    c.same_target(changed=False)


def case_esc_quits(c):
    rows, status, unread = run_console(DGSETUP_EXE, [], [ESC], c.windows)
    check_rows("the settings screen", rows, pc_screen.console_rows(default_screen()))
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
    echo = pc_screen.console_rows(expected_text("ctrl-c-echo"))
    check("^C shown after the prompt", rows[-2].endswith(echo[0]) and rows[-1] == echo[-1], True)
    c.same_target(changed=False)


# Ctrl-C as a key, and Ctrl-C as the console's event (wine sends no
# Ctrl-Break event), while the menu waits: neither ends the program, which
# then restores the defaults.
def case_ctrl_keys_in_menu(c):
    rows, status, unread = run_console(DGSETUP_EXE, [], [ctrl("c")] + typed("r"), c.windows, control_events=True)
    check_rows("the settings screen", rows, pc_screen.console_rows(default_screen()))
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
    check_rows("the settings screen", rows, pc_screen.console_rows(default_screen()))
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
    check("the hotkey saved as the key's word", b"blank_word=1040\n" in listing, True)
    check("shown as typed", any("@" in row for row in rows), True)


def case_redirected_keys(c):
    data = b"c7\rxvbAB12\rs"
    got = run_redirected(DGSETUP_EXE, [], data, c.windows)
    check("status, output and errors as on Linux", got,
          windows_errors(run_linux("platform/host/dgsetup", [], data, c.linux)))
    c.same_target()


# Windows text ends its lines with CR LF: one Enter, where Linux sees two.
def case_crlf_is_one_enter(c):
    got = run_redirected(DGSETUP_EXE, [], b"c7\r\nxvbAB12\r\ns", c.windows)
    check("CR LF as CR on Linux", got,
          windows_errors(run_linux("platform/host/dgsetup", [], b"c7\rxvbAB12\rs", c.linux)))
    c.same_target()


def case_input_ended(c):
    status, out, err = run_redirected(DGSETUP_EXE, [], b"c", c.windows)
    check("status, output and errors as on Linux", (status, out, err),
          windows_errors(run_linux("platform/host/dgsetup", [], b"c", c.linux)))
    check("the message", err, expected_text("input-ended"))
    c.same_target(changed=False)


def case_open_error(c):
    status, out, err = run_redirected(DGSETUP_EXE, ["nosuch.com"], b"", c.windows)
    check("status", status, 255)
    check("the message", err, expected_text("open-error", "NOSUCH.COM"))


# The error stream on the console: the bell rings, it is no glyph.
def case_open_error_on_console(c):
    rows, status, unread = run_console(DGSETUP_EXE, ["nosuch.com"], [], c.windows)
    check_rows("the message", rows, pc_screen.console_rows(expected_text("open-error", "NOSUCH.COM")))
    check("status", status, 255)


def case_device_refused(c):
    for name in ("NUL", "CON", "COM1", "\\\\.\\NUL"):
        status, out, err = run_redirected(DGSETUP_EXE, [name], b"q", c.windows)
        check(name + ": status", status, 255)
        check(name + ": the message", err, expected_text("open-error", name.upper()))


# Wine takes the command line from the locale: UTF-8, so that any name
# reaches the program as typed.
TYPED = {"LC_ALL": "C.UTF-8"}


# A character CP437 lacks shows as '?', and that '?' asks for no help.
def case_help_as_typed(c):
    for program, name in ((DGSETUP_EXE, "\u0414\u0438\u043c.COM"), (DGSETUP_EXE, "/\u0414.COM"),
                          (DGSET_EXE, "\u20ac.COM"), (DGSET_EXE, "-\u20ac")):
        status, out, err = run_redirected(program, [name], b"", c.windows, TYPED)
        shown = name.encode("cp437", "replace").decode("cp437").upper()
        if program == DGSETUP_EXE:
            wanted = (255, expected_text("open-error", shown))
        elif shown.startswith("-"):
            # Not help, and not a file either: an option DGSET does not know.
            wanted = (1, dgset_text("unknown-option", "-"))
        else:
            wanted = (255, dgset_text("dgset-open-error", shown, "not-found"))
        check(name + ": status and message", (status, err), wanted)
    status, out, err = run_redirected(DGSETUP_EXE, ["?\u0414"], b"", c.windows, TYPED)
    check("a typed '?' first: the help", (status, out), (1, expected_text("dgsetup-help")))


def sample_at(path, *settings):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    subprocess.run([os.path.join(HOST, "tools/dgsetup_make_sample"), path] + list(settings), check=True,
                   capture_output=True)
    with open(path, "rb") as f:
        return f.read()


# The name opened is the name typed, whatever CP437 shows of it.
def case_names_as_typed(c):
    house, rubout = os.path.join(c.windows, "\u2302.COM"), os.path.join(c.windows, "\x7f.COM")
    other = sample_at(rubout)
    status, out, err = run_redirected(DGSET_EXE, ["\u2302.COM", "delay=44"], b"", c.windows, TYPED)
    check("no such file: status", status, 255)
    check("no such file: the message", err, dgset_text("dgset-open-error", "\x7f.COM", "not-found"))
    before = sample_at(house)
    status, out, err = run_redirected(DGSET_EXE, ["\u2302.COM", "delay=44"], b"", c.windows, TYPED)
    check("the file typed: status", status, 0)
    with open(house, "rb") as f:
        check("the file typed changed", f.read() != before, True)
    with open(rubout, "rb") as f:
        check("the file with byte 7Fh untouched", f.read() == other, True)
    for folder in ("\u674e", "\u0414\u0438\u043c", "caf\u00e9"):
        sample_at(os.path.join(c.windows, folder, "DIMGUARD.COM"))
        name = folder + "\\DIMGUARD.COM"
        status, out, err = run_redirected(DGSET_EXE, [name], b"", c.windows, TYPED)
        check(name + ": listed", (status, err), (0, b""))
        status, out, err = run_redirected(DGSETUP_EXE, [name], b"q", c.windows, TYPED)
        check(name + ": DGSETUP shows it", (status, err), (0, b""))


# Names past the classic 260 characters open (through "\\?\" inside the
# program), relative or whole; a "\\?\" name typed stays refused.
def case_long_names(c):
    name = "\\".join(part * 100 for part in "abc") + "\\DIMGUARD.COM"
    sample_at(os.path.join(c.windows, name.replace("\\", "/")))
    whole = windows_path(os.path.join(c.windows, name.replace("\\", "/")))
    for typed in (name, whole):
        status, out, err = run_redirected(DGSET_EXE, [typed, "delay=9"], b"", c.windows)
        check("%d characters: saved" % len(typed), (status, err), (0, b""))
        status, out, err = run_redirected(DGSET_EXE, [typed], b"", c.windows)
        check("%d characters: listed" % len(typed), (status, b"delay=9\r\n" in out), (0, True))
        status, out, err = run_redirected(DGSETUP_EXE, [typed], b"q", c.windows)
        check("%d characters: DGSETUP shows it" % len(typed), (status, err), (0, b""))
    typed = "\\\\?\\" + windows_path(os.path.join(c.windows, "DIMGUARD.COM"))
    status, out, err = run_redirected(DGSET_EXE, [typed], b"", c.windows)
    check(typed + ": refused", (status, err), (255, dgset_text("dgset-open-error", typed.upper(), "device-name")))


# A name holding CP437's control glyphs shows them, never acted on: in the
# open error and on the save menu.
def case_control_glyphs_in_names(c):
    name = "\u266a\u25d9\u2022.COM"  # CR, LF and the bell in CP437
    rows, status, unread = run_console(DGSETUP_EXE, ["N" + name], [], c.windows, TYPED)
    check("no such file: status", status, 255)
    check("no such file: the message on one row", "Error! Can not find or error opening N" + name + "!" in rows, True)
    sample_at(os.path.join(c.windows, name))
    keys = typed("c7") + [ENTER] + typed("XVBab12") + [ENTER] + typed("q")
    rows, status, unread = run_console(DGSETUP_EXE, [name], keys, c.windows, TYPED)
    check("the save menu: status", status, 0)
    check("the save menu names it on one row", " S = Save current settings to " + name in rows, True)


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
    check_rows("the console against the Linux program's output", rows, pc_screen.console_rows(linux[1]))
    check("status", status, 0)
    check("the offer shown", pc_screen.console_rows(expected_text("resident-offer"))[2] in rows, True)
    c.same_target()
    check("the image as the Linux build leaves it", c.target("windows", "memory.img"), c.target("linux", "memory.img"))
    check("the image updated", c.target("windows", "memory.img") != image, True)


DGSET = ("platform/host/dgset", DGSET_EXE)
DGSETUP = ("platform/host/dgsetup", DGSETUP_EXE)


# DGSETUP_MEMORY naming the image past the system's checks of names, or a
# raw volume, is refused as the target's name would be: the file saved, the
# image untouched, status 255, as when the image can not be opened.
def case_memory_names_refused(c):
    image = resident_image(c)
    path = os.path.abspath(os.path.join(c.windows, "memory.img"))
    for name in ("\\\\?\\" + windows_path(path), "\\??\\" + windows_path(path), "\\\\.\\" + windows_path(path),
                 "//?/" + windows_path(path), "\\\\.\\Z:", "\\\\.\\PhysicalDrive0"):
        got = run_redirected(DGSET_EXE, ["/R", "DIMGUARD.COM", "delay=9"], b"", c.windows, {"DGSETUP_MEMORY": name})
        check(name + ": status and message", got, (255, b"", dgset_text("resident-search-failed")))
        check(name + ": the image untouched", c.target("windows", "memory.img") == image, True)


def case_dgset_listing_console(c):
    rows = c.console_against_linux([], ["DIMGUARD.COM"], program=DGSET, status=0)
    check_rows("the listing", rows, pc_screen.console_rows(expected_text("dgset-listing", "4", "4370", "Z", "L", "D", "2C5A", "264C",
                                                         "2044", "set")))


def case_dgset_listing_redirected(c):
    got = run_redirected(DGSET_EXE, ["DIMGUARD.COM"], b"", c.windows)
    check("status, listing and errors as on Linux", got,
          windows_text(run_linux(DGSET[0], ["DIMGUARD.COM"], b"", c.linux)))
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
    check("status, output and errors as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux)))
    check("status", got[0], 0)
    c.same_target()


def case_dgset_refused(c):
    for line in (["DIMGUARD.COM", "delay=61"], ["DIMGUARD.COM", "colour=red"], ["DIMGUARD.COM", "blank=X", "blank=Y"]):
        got = run_redirected(DGSET_EXE, line, b"", c.windows)
        check(" ".join(line) + ": as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux)))
        check(" ".join(line) + ": status", got[0], 1)
    c.same_target(changed=False)


# DGSET lists a read-only file and refuses a change to it saying so; its
# open errors say why, as on Linux.
def case_dgset_open_failures(c):
    for d in (c.windows, c.linux):
        os.chmod(os.path.join(d, "DIMGUARD.COM"), 0o444)
        os.makedirs(os.path.join(d, "FOLDER"))
    listing = run_redirected(DGSET_EXE, ["DIMGUARD.COM"], b"", c.windows)
    check("a read-only file listed as on Linux", listing, windows_text(run_linux(DGSET[0], ["DIMGUARD.COM"], b"", c.linux)))
    check("a read-only file listed", (listing[0], len(listing[1]) > 0), (0, True))
    for line, why in ((["DIMGUARD.COM", "delay=5"], "read-only"), (["NOSUCH.COM"], "not-found"),
                      (["NOFOLDER\\DG.COM", "delay=5"], "not-found"), (["FOLDER"], "folder"),
                      (["NUL"], "not-a-file")):
        got = run_redirected(DGSET_EXE, line, b"", c.windows)
        shown = line[0].upper()
        check(" ".join(line), got, (255, b"", dgset_text("dgset-open-error", shown, why)))
        if "\\" not in line[0] and line[0] != "NUL":
            check(" ".join(line) + ": as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux)))
    c.same_target(changed=False)


def case_dgset_resident(c):
    image = resident_image(c)
    line = ["/R", "DIMGUARD.COM", "delay=9"]
    env = {"DGSETUP_MEMORY": "memory.img"}
    got = run_redirected(DGSET_EXE, line, b"", c.windows, env)
    check("status, output and errors as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux, env)))
    c.same_target()
    check("the image as the Linux build leaves it", c.target("windows", "memory.img"), c.target("linux", "memory.img"))
    check("the image updated", c.target("windows", "memory.img") != image, True)
    # No image named: the save stands, and DGSET says no copy was made.
    got = run_redirected(DGSET_EXE, line, b"", c.windows)
    check("without DGSETUP_MEMORY: as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux)))
    check("without DGSETUP_MEMORY: the note", got, (0, b"", expected_text("no-memory-named")))


# Piped keys follow one rule on both builds: a byte is a key (CR, LF or CR
# LF one Enter); escape sequences and UTF-8 belong to a terminal. Random
# streams, and the ones that once differed, leave the same file, status
# and output on Linux as on Windows.
KEY_PIECES = [b"c", b"r", b"s", b"q", b"y", b"n", b"x", b"V", b"7", b"0", b"6", b"A", b"1", b"\r", b"\n", b"\r\n",
              b"\x1b", b"\x1b7", b"\x1b[A", b"\x1bOP", b"\x1b[1;5C", b"\x9b", b"\x9bA", b"\x8f", b"\xe4",
              b"\xc3\xa4", b"\xe2\x82\xac", b"\x7f", b"\x08", b"\t", b"\x00", b"\x01", b"\x1c", b" ", b"~"]


def random_stream(rng):
    def noise(most):
        return b"".join(rng.choice(KEY_PIECES) for _ in range(rng.randint(0, most)))
    if rng.random() < 0.3:
        return noise(24)
    # Through the change dialogue to the save, with noise at every step.
    return (b"c" + noise(3) + b"\r" + b"".join(rng.choice(KEY_PIECES) for _ in range(3)) + noise(4) + b"\r"
            + noise(1) + b"s")


def case_random_key_streams(c):
    rng = random.Random(26)
    streams = [b"c\x1b7\rxvb\rs", b"c\r\xe4xv\rs", b"c\r\x9bxvb\rs", b"c7\r\nxvb\r\ns"]
    streams += [random_stream(rng) for _ in range(300)]
    saved = 0
    for data in streams:
        for d in (c.windows, c.linux):
            with open(os.path.join(d, "DIMGUARD.COM"), "wb") as f:
                f.write(c.original)
        got = run_redirected(DGSETUP_EXE, [], data, c.windows)
        linux = windows_errors(run_linux("platform/host/dgsetup", [], data, c.linux, {"LANG": "C.UTF-8"}))
        check("%r: status, output and errors as on Linux" % data, got, linux)
        check("%r: the target as on Linux" % data, c.target("windows"), c.target("linux"))
        saved += c.target("windows") != c.original
    print("%d streams, %d of them saved a change" % (len(streams), saved))
    check("some streams saved a change", saved > 10, True)


# Help and the version are successes; an unknown option is refused with the
# short usage, as on Linux; a message into a pipe rings no bell. DGSETUP
# takes --version as its sole argument only, and keeps its help's status 1.
def case_options(c):
    for words in (["--help"], ["-h"], ["/?"]):
        got = run_redirected(DGSET_EXE, words, b"", c.windows)
        check(" ".join(words), got, (0, expected_text("dgset-help"), b""))
    for program, name in ((DGSET_EXE, "DGSET"), (DGSETUP_EXE, "DGSETUP")):
        got = run_redirected(program, ["--version"], b"", c.windows)
        check(name + " --version", got, (0, expected_text("version", name), b""))
    check("DGSETUP --help", run_redirected(DGSETUP_EXE, ["--help"], b"", c.windows)[0], 1)
    # The name a message shows: as typed on Linux, upper-cased on Windows.
    for line, name in ((["--dry-run", "DIMGUARD.COM", "delay=3"], None), (["DIMGUARD.COM", "password:SECRET7"], None),
                       (["nosuch.com"], "nosuch.com")):
        got = run_redirected(DGSET_EXE, line, b"", c.windows)
        check(" ".join(line) + ": as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux), name))
        check(" ".join(line) + ": no bell into a pipe", b"\a" in got[2], False)
    got = run_redirected(DGSETUP_EXE, ["nosuch.com"], b"", c.windows)
    check("DGSETUP's message keeps its bell", got[2], expected_text("open-error", "NOSUCH.COM"))
    c.same_target(changed=False)


# A Windows program may get a wildcard expanded into many names: DGSETUP
# given two or more is a bad command line, nothing opened; help comes first.
def case_two_names_refused(c):
    for words in (["DIMGUARD.COM", "x"], ["*.COM", "B.COM", "C.COM"]):
        got = run_redirected(DGSETUP_EXE, words, b"r", c.windows)
        check(" ".join(words), got, (1, b"", expected_text("one-name-only")))
    check("? x", run_redirected(DGSETUP_EXE, ["?", "x"], b"", c.windows), (1, expected_text("dgsetup-help"), b""))
    c.same_target(changed=False)


# ---- targets inside disk images -------------------------------------------

def floppy_with_target(c):
    """One 1.44M floppy holding the case's DIMGUARD.COM as \\DOS\\DIMGUARD.COM, the
    same image in both folders."""
    image = os.path.join(c.windows, "DOS.IMG")
    subprocess.run(["mformat", "-C", "-f", "1440", "-i", image, "::"], check=True, capture_output=True)
    subprocess.run(["mmd", "-i", image, "::/DOS"], check=True, capture_output=True)
    subprocess.run(["mcopy", "-i", image, os.path.join(c.windows, "DIMGUARD.COM"), "::/DOS/DIMGUARD.COM"],
                   check=True, capture_output=True)
    shutil.copyfile(image, os.path.join(c.linux, "DOS.IMG"))
    return c.target("windows", "DOS.IMG")


def without_entry_time(image):
    """The image with the DIMGUARD.COM entry's time and date cleared: two
    saves a second apart stamp it differently."""
    data = bytearray(image)
    at = data.find(b"DIMGUARDCOM")
    data[at + 22:at + 26] = bytes(4)
    return bytes(data)


def case_dgset_image(c):
    original = floppy_with_target(c)
    line = ["dos.img::\\DOS\\dimguard.com", "delay=7", "blank=X", "password=AB12"]
    got = run_redirected(DGSET_EXE, line, b"", c.windows)
    check("status, output and errors as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux)))
    check("status", got[0], 0)
    changed = c.target("windows", "DOS.IMG")
    check("the image as the Linux build leaves it", without_entry_time(changed),
          without_entry_time(c.target("linux", "DOS.IMG")))
    check("the image written", changed != original, True)


def case_dgset_container_images(c):
    """qcow2 and VDI made of the floppy: DGSET on Windows edits them as on
    Linux, in place."""
    floppy_with_target(c)
    for fmt, name in (("qcow2", "DOS.QCOW2"), ("vdi", "DOS.VDI")):
        for d in (c.windows, c.linux):
            subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", fmt, os.path.join(d, "DOS.IMG"),
                            os.path.join(d, name)], check=True, capture_output=True)
        original = c.target("windows", name)
        line = [name.lower() + "::\\DOS\\dimguard.com", "delay=7", "blank=X", "password=AB12"]
        got = run_redirected(DGSET_EXE, line, b"", c.windows)
        check(fmt + ": status, output and errors as on Linux", got, windows_text(run_linux(DGSET[0], line, b"", c.linux)))
        check(fmt + ": status", got[0], 0)
        check(fmt + ": the file written in place", len(c.target("windows", name)) == len(original) and
              c.target("windows", name) != original, True)
        disks = []
        for d in (c.windows, c.linux):
            back = os.path.join(d, "back.img")
            subprocess.run(["qemu-img", "convert", "-f", fmt, "-O", "raw", os.path.join(d, name), back], check=True,
                           capture_output=True)
            with open(back, "rb") as f:
                disks.append(without_entry_time(f.read()))
            check(fmt + ": qemu-img check", subprocess.run(["qemu-img", "check", "-f", fmt, os.path.join(d, name)],
                                                           capture_output=True).returncode, 0)
        check(fmt + ": the disk as the Linux build leaves it", disks[0], disks[1])


def case_image_refused(c):
    floppy_with_target(c)
    for program in (DGSETUP, DGSET):
        # The image named as a plain file: refused, the files inside named.
        for name in ("dos.img::\\DOS\\NONE.COM", "dos.img::3:\\DIMGUARD.COM", "none.img::\\DIMGUARD.COM", "dos.img"):
            got = run_redirected(program[1], [name], b"", c.windows)
            linux = run_linux(program[0], [name], b"", c.linux)
            check(name + ": as on Linux", got, windows_text(linux, name) if program is DGSET else windows_errors(linux, name))
            check(name + ": status", got[0], 255)


# Another program that has the image open for writing (an emulator, or a
# DGSETUP in its menu) keeps DGSET from saving into it.
def case_image_in_use(c):
    original = floppy_with_target(c)
    fifo = os.path.join(c.root, "keys")
    os.mkfifo(fifo)
    screen = os.path.join(c.root, "screen")
    with open(screen, "wb") as out:
        holder = subprocess.Popen([WINE_RUN, "run", windows_path(DGSETUP_EXE), "DOS.IMG::\\DOS\\DIMGUARD.COM"],
                                  stdin=os.open(fifo, os.O_RDONLY | os.O_NONBLOCK), stdout=out, stderr=out,
                                  cwd=c.windows)
    keys = open(fifo, "wb")
    try:
        # Its settings screen is up: it holds the image open.
        for _ in range(TIMEOUT * 10):
            with open(screen, "rb") as f:
                if b"Screen save delay" in f.read():
                    break
            subprocess.run(["sleep", "0.1"])
        got = run_redirected(DGSET_EXE, ["DOS.IMG::\\DOS\\DIMGUARD.COM", "delay=7"], b"", c.windows)
        check("status and message", got[::2], (255, dgset_text("open-error", "DOS.IMG::\\DOS\\DIMGUARD.COM")
                                               + expected_text("image-open-elsewhere")))
    finally:
        keys.close()
        holder.wait(timeout=TIMEOUT)
    check("the image untouched", c.target("windows", "DOS.IMG"), original)


# A Windows program that only has the image open for writing, as an
# emulator with it mounted does, with no lock (under wine, only a Windows
# program's handle is seen): the save is refused, naming why.
def case_image_open_in_a_windows_program(c):
    original = floppy_with_target(c)
    holder = subprocess.Popen([WINE_RUN, "run", windows_path(LOCK_HOLDER), "--open", "DOS.IMG"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, cwd=c.windows)
    try:
        check("the image held", holder.stdout.readline().strip(), b"held")
        got = run_redirected(DGSET_EXE, ["DOS.IMG::\\DOS\\DIMGUARD.COM", "delay=7"], b"", c.windows)
        check("status and message", got[::2], (255, dgset_text("open-error", "DOS.IMG::\\DOS\\DIMGUARD.COM")
                                               + expected_text("image-open-elsewhere")))
    finally:
        holder.stdin.close()
        check("the holder let go", holder.wait(timeout=TIMEOUT), 0)
    check("the image untouched", c.target("windows", "DOS.IMG"), original)
    got = run_redirected(DGSET_EXE, ["DOS.IMG::\\DOS\\DIMGUARD.COM", "delay=7"], b"", c.windows)
    check("free again: saved", got, (0, b"", b""))


def hold_lock(command, directory):
    """The lock_holder holding the save's lock on DIMGUARD.COM, once it says so."""
    holder = subprocess.Popen(command + ["DIMGUARD.COM"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              cwd=directory)
    check("the lock held", holder.stdout.readline().strip(), b"locked")
    return holder


def release(holder):
    holder.stdin.close()
    check("the lock let go", holder.wait(timeout=TIMEOUT), 0)


# A save by one build while the other build holds the save's lock on the
# same file waits, then fails with the write error: no change is lost.
def case_locks_seen_across_builds(c):
    linux_holder = [os.path.join(HOST, "tests/lock_holder")]
    windows_holder = [WINE_RUN, "run", windows_path(LOCK_HOLDER)]
    linux_dgset = [os.path.join(HOST, DGSET[0])]
    windows_dgset = [WINE_RUN, "run", windows_path(DGSET_EXE)]
    # Each DGSET's message ends its line as its platform's text does.
    windows_message = dgset_text("write-error", "DIMGUARD.COM")
    linux_message = windows_message.replace(b"\r\n", b"\n")
    for holder, saver, who, message in ((linux_holder, windows_dgset, "Linux holds, Windows saves", windows_message),
                                        (windows_holder, linux_dgset, "Windows holds, Linux saves", linux_message)):
        held = hold_lock(holder, c.windows)
        try:
            run = subprocess.run(saver + ["DIMGUARD.COM", "blank=Q"], cwd=c.windows, capture_output=True,
                                 timeout=TIMEOUT)
        finally:
            release(held)
        check(who + ": status and message", (run.returncode, run.stderr),
              (255, message))
        check(who + ": the file untouched", c.target("windows") == c.original, True)
    # A Windows program reading under a shared LockFileEx: wine makes it a
    # shared range lock, which the Linux save's exclusive one must not pass.
    held = hold_lock(windows_holder + ["--shared"], c.windows)
    try:
        run = subprocess.run(linux_dgset + ["DIMGUARD.COM", "blank=Q"], cwd=c.windows, capture_output=True,
                             timeout=TIMEOUT)
    finally:
        release(held)
    check("Windows reads under a shared lock, Linux saves", (run.returncode, run.stderr), (255, linux_message))
    check("the file untouched under the shared lock", c.target("windows") == c.original, True)
    for saver in (windows_dgset, linux_dgset):
        run = subprocess.run(saver + ["DIMGUARD.COM", "delay=21"], cwd=c.windows, capture_output=True,
                             timeout=TIMEOUT)
        check("no lock held: saved", (run.returncode, run.stderr), (0, b""))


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
