#!/usr/bin/env python3
"""Runs a command under a pseudo-terminal of 80 columns in raw mode, as wine
needs to give its programs a console; what the terminal shows is dropped
(the console driver reads the screen back itself). Exits with the
command's status.

    on_console.py COMMAND [ARGUMENT...]
"""
import fcntl
import os
import pty
import select
import struct
import subprocess
import sys
import termios
import tty

master, slave = pty.openpty()
tty.setraw(slave)
attributes = termios.tcgetattr(slave)
attributes[3] &= ~termios.ECHO
termios.tcsetattr(slave, termios.TCSANOW, attributes)
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 80, 0, 0))
process = subprocess.Popen(sys.argv[1:], stdin=slave, stdout=slave, stderr=slave,
                           start_new_session=True, close_fds=True)
os.close(slave)
# Drained while the command runs, so that it never waits for room; wine's
# own helpers may hold the terminal a while longer, and are not waited for.
# Kept, to be shown when the command fails: its own messages are there.
shown = bytearray()
while process.poll() is None:
    ready, _, _ = select.select([master], [], [], 0.05)
    if ready:
        try:
            shown += os.read(master, 65536)
        except OSError:  # EIO: nobody holds the terminal any more
            break
status = process.wait()
if status != 0:
    sys.stderr.write("on_console: the command ended with %d; the terminal showed:\n%s\n" % (
        status, shown[-4000:].decode("utf-8", "replace")))
sys.exit(status)
