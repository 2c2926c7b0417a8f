"""The PC text screen as the BIOS teletype writes it, for the expected texts
of the tests that read a screen back (the web page's, the Windows
console's): bytes in, rows of 80 columns out (trailing blanks dropped).
Every code that is not CR, LF, backspace or the bell shows as its CP437
glyph, the low codes and 7Fh as the PC shows them."""

ROWS = 25
COLUMNS = 80
# What the PC shows for the codes Python's cp437 takes for controls.
LOW_GLYPHS = (" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
              "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")


def glyph(code):
    """What the screen shows for a CP437 code (0 as a blank)."""
    if code < 0x20:
        return LOW_GLYPHS[code]
    if code == 0x7F:
        return "\u2302"
    return bytes([code]).decode("cp437")


def screen_of(transcript, rows=ROWS):
    """The screen after writing transcript (bytes) from the top left of a
    blank screen: CR, LF, BS (never past the left edge) and BEL act, the rest
    is shown; the last column wraps. With rows, the last row scrolls and all
    of them come back; with rows None the screen grows downwards instead, as
    a console's buffer, and comes back top to the cursor's row. Its rows, and
    the cursor as (row, column)."""
    cells = [[" "] * COLUMNS for _ in range(rows or 1)]
    row = column = 0

    def line_feed():
        nonlocal row
        if rows is None or row + 1 < rows:
            row += 1
            if row == len(cells):
                cells.append([" "] * COLUMNS)
        else:
            del cells[0]
            cells.append([" "] * COLUMNS)

    for code in transcript:
        if code == 0x0D:
            column = 0
        elif code == 0x0A:
            line_feed()
        elif code == 0x08:
            column = max(column - 1, 0)
        elif code == 0x07:
            pass
        else:
            cells[row][column] = glyph(code)
            column += 1
            if column == COLUMNS:
                column = 0
                line_feed()
    return ["".join(line).rstrip(" ") for line in cells], (row, column)


def console_rows(transcript):
    """A console's rows, top to the cursor's, after these bytes."""
    return screen_of(transcript, rows=None)[0]
