#!/usr/bin/env python3
"""Makes the one static page: the HTML with its style and script inline and
the module inside the script as base64 (a page opened from disk may not
fetch a .wasm file). The page's content security policy admits exactly that
style and that script, by their hashes, and nothing from anywhere."""
import base64
import hashlib
import sys


def digest(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode("utf-8")).digest()).decode("ascii")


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
    # The template holds each on lines of its own: the element's text is
    # the content with a line break either side.
    style = style.rstrip("\n")
    script = script.rstrip("\n")
    page = page.replace("@STYLE_HASH@", digest("\n" + style + "\n"), 1)
    page = page.replace("@SCRIPT_HASH@", digest("\n" + script + "\n"), 1)
    page = page.replace("@STYLE@", style, 1).replace("@SCRIPT@", script, 1)
    with open(out, "w", encoding="utf-8") as f:
        f.write(page)


if __name__ == "__main__":
    main()
