"""The PC text screen as the BIOS teletype writes it, for expected texts:
bytes in, the 25 rows of 80 columns out (trailing blanks dropped)."""

ROWS = 25
COLUMNS = 80


def glyph(code):
    """What the screen shows for a CP437 code (0 as a blank)."""
    if code == 0:
        return " "
    if 0x20 <= code < 0x7F:
        return chr(code)
    return bytes([code]).decode("cp437")


def screen_of(transcript):
    """The screen after writing transcript (bytes) from the top left of a
    blank screen: CR, LF, BS and BEL act, the rest is shown; the last column
    wraps and the last row scrolls. Its rows, and the cursor as (row, column)."""
    cells = [[" "] * COLUMNS for _ in range(ROWS)]
    row = column = 0

    def line_feed():
        nonlocal row
        if row + 1 < ROWS:
            row += 1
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
    return ["".join(line).rstrip() for line in cells], (row, column)
