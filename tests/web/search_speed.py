#!/usr/bin/env python3
"""The page's signature search against a plain read, in headless Chromium:
a 256 MiB file with no signature is picked and searched (Start again
repeats it), then the same page reads the same bytes in the same 16 KiB
slices into a WebAssembly memory and does nothing with them. Prints both
times (medians) and the share, read time / search time (1.0: the search
costs nothing beyond reading). A benchmark, run by hand:

    tests/web/search_speed.py --page build/web/dgsetup.html [--mib 256] [--rounds 5]
"""
import argparse
import os
import random
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_page import Page  # noqa: E402

BLOCK = 16384  # the page's file layer reads this much at a time

READ_ONLY = """
const size = arguments[0], block = arguments[1], done = arguments[arguments.length - 1];
const bytes = window.benchBytes || (window.benchBytes = new Uint8Array(size).map((_, i) => (i * 2654435761) >>> 24));
const memory = new WebAssembly.Memory({ initial: 2 });
// The page's fileRead, without the search around it.
function fileRead(offset, address, length) {
  const from = Math.min(offset, bytes.length);
  const part = bytes.subarray(from, Math.min(from + length, bytes.length));
  new Uint8Array(memory.buffer, address, part.length).set(part);
  return part.length;
}
const started = performance.now();
let offset = 0;
for (let got; (got = fileRead(offset, 1024, block)) > 0;) offset += got;
done([performance.now() - started, offset]);
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--rounds", type=int, default=5)
    options = parser.parse_args()
    size = options.mib << 20
    work = tempfile.mkdtemp(prefix="dgsetup-web-speed-")
    path = os.path.join(work, "BIG.COM")
    with open(path, "wb") as f:
        chunk = random.Random(1).randbytes(1 << 20)
        for _ in range(options.mib):
            f.write(chunk)
    page = Page(options.page)
    page.driver.set_script_timeout(300)
    try:
        searches = []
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
        reads = []
        for _ in range(options.rounds):
            elapsed, total = page.driver.execute_async_script(READ_ONLY, size, BLOCK)
            assert total == size, total
            reads.append(elapsed)
    finally:
        page.close()
        os.remove(path)
        os.rmdir(work)
    search, read = statistics.median(searches), statistics.median(reads)
    print("file: %d MiB, no signature; %d rounds each" % (options.mib, options.rounds))
    print("search: %.1f ms (median; all %s)" % (search, ", ".join("%.0f" % t for t in searches)))
    print("plain read of the same slices: %.1f ms (median; all %s)" % (read, ", ".join("%.0f" % t for t in reads)))
    print("share: %.2f" % (read / search))


if __name__ == "__main__":
    main()
