#!/usr/bin/env python3
"""Makes the one static page: the HTML with its style and script inline and
the module inside the script as base64 (a page opened from disk may not
fetch a .wasm file)."""
import base64
import sys


def main():
    html, css, js, wasm, out = sys.argv[1:6]
    with open(wasm, "rb") as f:
        module = base64.b64encode(f.read()).decode("ascii")
    with open(js, encoding="utf-8") as f:
        script = f.read().replace("@MODULE@", module, 1)
    with open(css, encoding="utf-8") as f:
        style = f.read()
    with open(html, encoding="utf-8") as f:
        page = f.read()
    page = page.replace("@STYLE@", style.rstrip("\n"), 1).replace("@SCRIPT@", script.rstrip("\n"), 1)
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
