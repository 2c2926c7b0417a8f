#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of 80x25 as a person at a terminal
would: waits until TEXT shows, types KEYS, and waits for the command's end.
What the command shows is copied to standard output with the terminal's
control sequences taken out, so that a log stays readable.

    on_terminal.py --wait TEXT --keys KEYS [--timeout SECONDS] -- COMMAND...

Exit status: the command's, or 1 when TEXT never showed or it did not end
within the time-out after the keys (it is then ended)."""

import argparse
import fcntl
import os
import pty
import re
import select
import signal
import struct
import sys
import termios
import time

CONTROL = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|[=>78cDEHM])")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wait", required=True, help="text to wait for before typing")
    parser.add_argument("--keys", required=True, help="what to type once it shows")
    parser.add_argument("--timeout", type=float, default=900, help="seconds for the whole run")
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()

    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(options.command[0], options.command)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    started = time.monotonic()
    deadline = started + options.timeout
    wanted = options.wait.encode()
    seen = b""
    typed = False
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:  # the terminal's other side closed: the command ended
            data = b""
        if not data:
            break
        text = CONTROL.sub(b"", data)
        sys.stdout.buffer.write(text)
        sys.stdout.flush()
        if not typed:
            # Kept short: only the last lines can still hold the text.
            seen = (seen + text)[-4096:]
            if wanted in seen:
                print("\n[on_terminal.py: %r shown after %.0f s; typing %r]"
                      % (options.wait, time.monotonic() - started, options.keys), flush=True)
                os.write(fd, options.keys.encode())
                typed = True

    # Its end follows the terminal's close closely; a moment is allowed.
    ended, status = os.waitpid(pid, os.WNOHANG)
    for _ in range(50):
        if ended:
            break
        time.sleep(0.1)
        ended, status = os.waitpid(pid, os.WNOHANG)
    if ended == 0:
        print("\n[on_terminal.py: no end within %.0f s; ending it]" % options.timeout, flush=True)
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        return 1
    if not typed:
        print("\n[on_terminal.py: ended without showing %r]" % options.wait, flush=True)
        return 1
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main())
