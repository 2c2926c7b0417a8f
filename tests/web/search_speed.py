#!/usr/bin/python3
"""The page's signature search against a plain read, in headless Chromium:
a 256 MiB file with no signature (random bytes, or the file given) is
picked and searched (Start again repeats it), and the same page reads the
same file in the same 16 MiB slices (Blob.slice, arrayBuffer, as the page
reads it) and does nothing with them, the two taking turns round by round.
Prints both times (best and median) and the search's cost as a multiple of
the read (1.0: nothing beyond reading). A benchmark, run by hand with
Debian's Python, whose python3-selenium the page tests use too:

    /usr/bin/python3 tests/web/search_speed.py --page build/web/dgsetup.html [--mib 256] [--rounds 5]
    /usr/bin/python3 tests/web/search_speed.py --page build/web/dgsetup.html --file FILE

(build/bench/dgsetup_bench leaves its files, those shaped against the
search too, in TMPDIR as dgsetup-bench-*.bin.)
"""
import argparse
import os
import random
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_page import Page  # noqa: E402

SLICE = 16 << 20  # what the page reads from the file at a time

# A file input of the benchmark's own gives the same file to this script.
READ_ONLY = """
const slice = arguments[0], done = arguments[arguments.length - 1];
const file = document.getElementById('bench-file').files[0];
(async () => {
  const started = performance.now();
  let total = 0;
  for (let offset = 0; offset < file.size; offset += slice)
    total += (await file.slice(offset, Math.min(offset + slice, file.size)).arrayBuffer()).byteLength;
  done([performance.now() - started, total]);
})();
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--file", help="a file to search instead of random bytes (it must hold no signature)")
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    work = None
    if options.file:
        path = os.path.abspath(options.file)
    else:
        work = tempfile.mkdtemp(prefix="dgsetup-web-speed-")
        path = os.path.join(work, "BIG.COM")
        with open(path, "wb") as f:
            chunk = random.Random(1).randbytes(1 << 20)
            for _ in range(options.mib):
                f.write(chunk)
    size = os.path.getsize(path)
    page = Page(options.page)
    page.driver.set_script_timeout(300)
    try:
        page.driver.execute_script(
            "const input = document.createElement('input'); input.type = 'file'; input.id = 'bench-file';"
            "document.body.append(input)")
        page.driver.find_element("id", "bench-file").send_keys(path)
        searches, reads = [], []
        search_ms = "return document.getElementById('file-info').dataset.searchMs || ''"
        for round_ in range(options.rounds):
            if round_ == 0:
                page.pick(path)
            else:
                page.driver.execute_script("document.getElementById('file-info').dataset.searchMs = ''")
                page.driver.find_element("id", "again").click()
            page.wait_for("the end of the search", lambda: page.driver.execute_script(search_ms) != "" and (
                "ended with status" in page.text_of("status")), 300)
            searches.append(float(page.driver.execute_script(search_ms)))
            elapsed, total = page.driver.execute_async_script(READ_ONLY, SLICE)
            assert total == size, total
            reads.append(elapsed)
    finally:
        page.close()
        if work:
            os.remove(path)
            os.rmdir(work)
    print("file: %s, %.0f MiB, no signature; %d rounds each, search and read in turns" % (
        options.file or "random bytes", size / (1 << 20), options.rounds))
    for name, times in (("search", searches), ("plain read of the same slices", reads)):
        print("%s: best %.1f ms, median %.1f ms (all %s)" % (
            name, min(times), statistics.median(times), ", ".join("%.0f" % t for t in times)))
    print("search / read: %.2f best, %.2f median" % (
        min(searches) / min(reads), statistics.median(searches) / statistics.median(reads)))


if __name__ == "__main__":
    main()
