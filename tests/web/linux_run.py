"""The Linux dgsetup on a terminal: a pseudo-terminal, keys as a terminal
sends them, the status it ends with."""
import os
import pty
import select
import subprocess
import time


def _read_until(master, wanted, deadline):
    seen = b""
    while wanted not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("dgsetup never showed %r; it showed %r" % (wanted, seen[-400:]))
        ready, _, _ = select.select([master], [], [], left)
        if ready:
            try:
                chunk = os.read(master, 4096)
            except OSError:  # the terminal closed: the program ended
                break
            if not chunk:
                break
            seen += chunk
    return seen


def run_dgsetup(binary, folder, name, keys, timeout=60):
    """Runs dgsetup NAME in folder; once its menu is up, types keys (bytes,
    all at once) and waits for it to end. Returns its status and output."""
    master, slave = pty.openpty()
    env = dict(os.environ, TERM="xterm", LANG="C", LC_ALL="C")
    env.pop("DGSETUP_MEMORY", None)  # no resident copy: the page has none either
    process = subprocess.Popen([binary, name], cwd=folder, stdin=slave, stdout=slave, stderr=slave,
                               env=env, start_new_session=True)
    os.close(slave)
    deadline = time.monotonic() + timeout
    try:
        output = _read_until(master, b"Q = Quit.", deadline)
        os.write(master, keys)
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("dgsetup did not end; it showed %r" % output[-400:])
            ready, _, _ = select.select([master], [], [], min(left, 0.2))
            if ready:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    chunk = b""
                output += chunk
                if not chunk and process.poll() is not None:
                    break
            elif process.poll() is not None:
                break
        return process.wait(timeout=5), output
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
        os.close(master)
