"use strict";
// DGSETUP in the page: the module is the program; this script is its PC.
// It shows the module's text screen, turns key events into keystroke words
// through the module's own key map, lends it the picked file (or a file
// inside the disk image picked), and hands the file back when the program
// has ended.
(() => {
  const MODULE = "@MODULE@";  // the module's bytes in base64, put here by the build
  const NO_WORD = 0xFFFF;
  const ROWS = 25;
  const COLUMNS = 80;

  const $ = (id) => document.getElementById(id);
  const consoleView = $("console");
  const fileInput = $("file");
  const openInPlace = $("open-in-place");
  const again = $("again");
  const typing = $("typing");
  const statusLine = $("status");
  const imageChoice = $("image-choice");
  const imageFiles = $("image-files");
  const imagePath = $("image-path");
  // The program reads the picked file through windows of this many bytes,
  // read from the file as it goes; a disk image's reads jump between its
  // FAT, its directories and the file, so a few windows are kept.
  const SLICE = 16 << 20;
  const SLICES_KEPT = 4;

  function bytesOfBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  const compiled = WebAssembly.compile(bytesOfBase64(MODULE));

  // The file DGSETUP works on: the picked file, what the program wrote over
  // it, and where it goes back. Each run keeps its own, so that a save goes
  // to the file it was made in.
  let target = null;  // see copyOf
  let run = null;     // the running program, or null
  let handingBack = 0;  // saves of ended runs not yet written back or offered

  function sizeText(bytes) {
    const exact = bytes.toLocaleString("en-US") + (bytes === 1 ? " byte" : " bytes");
    if (bytes < (1 << 20)) return exact;
    return (bytes / (1 << 20)).toFixed(1) + " MiB (" + exact + ")";
  }

  class ProgramExit {
    constructor(status) { this.status = status; }
  }

  // ---- the screen ---------------------------------------------------------

  let glyphs = null;  // CP437 code -> character, from the module's table

  function screenLines(exports, memory) {
    const cells = new Uint8Array(memory.buffer, exports.screenCells(), ROWS * COLUMNS);
    const lines = [];
    for (let r = 0; r < ROWS; ++r) {
      let line = "";
      for (let c = 0; c < COLUMNS; ++c) line += glyphs[cells[r * COLUMNS + c]];
      lines.push(line);
    }
    return lines;
  }

  // Real text, trailing blanks left off, the cursor cell marked.
  function draw(state) {
    const lines = screenLines(state.exports, state.memory);
    const row = state.exports.cursorRow();
    const column = state.exports.cursorColumn();
    const trimmed = lines.map((line, r) => (r === row ? line : line.trimEnd()));
    const before = trimmed.slice(0, row).concat(trimmed[row].slice(0, column)).join("\n");
    const cursor = document.createElement("span");
    cursor.className = "cursor";
    cursor.textContent = trimmed[row][column] || " ";
    const rest = trimmed[row].slice(column + 1).trimEnd();
    const after = [rest].concat(trimmed.slice(row + 1)).join("\n");
    consoleView.replaceChildren(document.createTextNode(before), cursor, document.createTextNode(after));
    const bells = state.exports.bellCount();
    if (bells !== state.bells) {
      state.bells = bells;
      ringBell();
    }
    state.lines = lines;
    // The status line is under the console: in view, the console's last lines are too.
    statusLine.scrollIntoView({ block: "nearest" });
  }

  // What a screen reader is told when the program waits or ends: the lines
  // it has written since it last waited, in order, ending with the cursor's
  // (the prompt), and nothing older. The row the cursor stood on then counts
  // only when something was written on it (an echo, a prompt rewritten).
  function speakChanges(state) {
    const row = state.exports.cursorRow();
    const scrolls = state.exports.scrollCount();
    let from = 0;
    const last = state.spoken;
    if (last) {
      const now = last.row - (scrolls - last.scrolls);  // where that row has scrolled to
      from = Math.max(0, now >= 0 && state.lines[now] === last.line ? now + 1 : now);
    }
    state.spoken = { row, scrolls, line: state.lines[row] };
    const written = state.lines.slice(from, row + 1).map((l) => l.trimEnd()).filter((l) => l.trim() !== "");
    if (written.length) $("spoken").textContent = written.join("\n");
  }

  let audio = null;
  function ringBell() {
    consoleView.classList.add("bell");
    setTimeout(() => consoleView.classList.remove("bell"), 150);
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const volume = audio.createGain();
      volume.gain.value = 0.05;
      tone.frequency.value = 800;
      tone.connect(volume).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) {
      // no sound here: the border still flashes
    }
  }

  // ---- keys ----------------------------------------------------------------

  function modifiersOf(event) {
    let m = 0;
    if (event.shiftKey) m |= 1;
    if (event.ctrlKey) m |= 2;
    if (event.altKey) m |= 4;
    if (event.getModifierState && event.getModifierState("AltGraph")) m |= 8;
    if (event.getModifierState && event.getModifierState("NumLock")) m |= 16;
    return m;
  }

  // KeyboardEvent.key when it is one character, else 0.
  function characterOf(key) {
    const first = key.codePointAt(0);
    return first !== undefined && String.fromCodePoint(first).length === key.length ? first : 0;
  }

  // A touch keyboard's Enter or Backspace may come without a code.
  const NAMED_CODES = { Enter: "Enter", Backspace: "Backspace", Escape: "Escape" };

  function codeWord(state, code, character, modifiers) {
    const size = state.exports.keyCodeSize();
    if (code.length > size) return NO_WORD;
    const buffer = new Uint8Array(state.memory.buffer, state.exports.keyCodeBuffer(), size);
    for (let i = 0; i < code.length; ++i) buffer[i] = code.charCodeAt(i) & 0x7F;
    return state.exports.keyWord(code.length, character, modifiers);
  }

  function wordOf(state, event) {
    return codeWord(state, event.code || NAMED_CODES[event.key] || "", characterOf(event.key || ""),
      modifiersOf(event));
  }

  // The browser keeps what DGSETUP has no use for: Tab (to move on),
  // anything with the Windows or Command key, and copying a selection.
  function leftToBrowser(event) {
    if (event.metaKey || event.key === "Tab") return true;
    const copying = event.ctrlKey && (event.code === "KeyC" || event.code === "Insert");
    return copying && String(window.getSelection()) !== "";
  }

  // A dead key or an input method's key types nothing yet: the character
  // it makes comes with a later event.
  const composing = (event) => event.isComposing || ["Dead", "Process", "Unidentified"].includes(event.key);

  const live = () => run && !run.ended && run.exports;

  // A keystroke word for the running program.
  function give(word) {
    if (!live() || word === NO_WORD) return;
    run.keysGiven += 1;
    if (run.keyWaiter) {
      const wake = run.keyWaiter;
      run.keyWaiter = null;
      wake(word);
    } else {
      run.keys.push(word);
    }
  }

  function onKeyDown(event) {
    // Before the module has started there is nothing to type to yet.
    if (!live() || composing(event) || leftToBrowser(event)) return;
    const word = wordOf(run, event);
    if (word === NO_WORD) return;
    event.preventDefault();
    giveKey(word);
  }
  consoleView.addEventListener("keydown", onKeyDown);
  typing.addEventListener("keydown", onKeyDown);

  // A touch keyboard sends keydown 229 ("Unidentified") and puts what was
  // typed into the box, often as a composition it goes on changing (a word
  // predicted, corrected, or kana turned into kanji). While a line is typed
  // the box holds it as typed so far: what its text gained since the last
  // look is typed, what it lost is taken back with Backspace. Where a
  // single key decides, only a finished word counts, and the box is emptied.
  let boxGiven = [];  // the box's characters as the program has them
  let composingNow = false;
  const giveText = (text) => { for (const ch of text) if (live()) give(run.exports.textWord(ch.codePointAt(0))); };
  const backspace = () => codeWord(run, "Backspace", 0, 0);

  function emptyBox() {
    if (composingNow) return;  // an input method keeps its word; the next look counts from it
    typing.value = "";
    boxGiven = [];
  }

  function followBox(finished) {
    if (!live()) return;
    const line = run.line;
    if (!line && !finished) return;
    const now = Array.from(typing.value);
    let same = 0;
    while (same < now.length && same < boxGiven.length && now[same] === boxGiven[same]) ++same;
    if (line) for (let i = same; i < boxGiven.length; ++i) give(backspace());
    giveText(now.slice(same).join(""));
    boxGiven = now;
    if (!line) emptyBox();
  }

  // A key from anywhere else ends what the box was following.
  function giveKey(word) {
    give(word);
    emptyBox();
  }

  typing.addEventListener("beforeinput", (event) => {
    if (!live()) return;
    const lineEnd = event.inputType === "insertLineBreak" || event.inputType === "insertParagraph";
    // Backspace in an empty box deletes nothing there: it is the program's.
    const takeBack = event.inputType === "deleteContentBackward" && typing.value === "";
    if (lineEnd || takeBack) {
      event.preventDefault();
      giveKey(lineEnd ? codeWord(run, "Enter", 0, 0) : backspace());
    }
  });
  typing.addEventListener("compositionstart", () => { composingNow = true; });
  typing.addEventListener("input", (event) => followBox(!event.isComposing && !composingNow));
  typing.addEventListener("compositionend", () => {
    composingNow = false;
    followBox(true);
  });

  // The key row's keys, tapped: the focus stays in the box (so the phone's
  // keyboard stays up), or on the console.
  for (const button of document.querySelectorAll("#key-row button")) {
    button.addEventListener("pointerdown", (event) => event.preventDefault());
    button.addEventListener("mousedown", (event) => event.preventDefault());
    button.addEventListener("click", () => { if (live()) giveKey(codeWord(run, button.dataset.code, 0, 0)); });
  }

  // The row shows by itself where the screen is touched and no fine pointer
  // is at hand; the toggle shows or hides it.
  const showKeys = $("show-keys");
  function setTouch(on) {
    document.body.classList.toggle("touch", on);
    showKeys.setAttribute("aria-pressed", String(on));
  }
  setTouch(matchMedia("(pointer: coarse)").matches || (navigator.maxTouchPoints > 0 && !matchMedia("(any-pointer: fine)").matches));
  showKeys.addEventListener("click", () => setTouch(!document.body.classList.contains("touch")));
  // A tap on the console summons the touch keyboard.
  consoleView.addEventListener("click", () => { if (document.body.classList.contains("touch")) typing.focus(); });

  // ---- the program ---------------------------------------------------------

  function nextKey(state) {
    if (state.keys.length) return Promise.resolve(state.keys.shift());
    return new Promise((resolve) => { state.keyWaiter = resolve; });
  }

  // CP437 bytes of the name, as the module's table has them.
  // Returns the name as written, in the module's glyphs.
  function writeName(state, name, address = state.exports.fileNameBuffer()) {
    const size = state.exports.fileNameSize();
    const buffer = new Uint8Array(state.memory.buffer, address, size);
    let n = 0;
    let written = "";
    for (const ch of name) {
      if (n === size - 1) break;
      const code = state.exports.codeFor(ch.codePointAt(0));
      buffer[n++] = code > 0 ? code : 0x3F;  // '?' where CP437 has no such character
      written += glyphs[buffer[n - 1]];
    }
    buffer[n] = 0;
    return written;
  }

  // The name DGSETUP works on: the picked file's, or IMAGE::[N:]PATH.
  const targetName = (file) => (file.inside ? file.name + "::" + file.inside : file.name);

  // Of a plain file the search reads what 32-bit offsets reach, as on
  // Linux; a disk image is read by position, whole.
  const SEARCHED = 2 ** 31;
  const searchedPart = (file) => (file.inside ? file.size : Math.min(file.size, SEARCHED));

  function showProgress(state, offset) {
    const file = state.target;
    const part = searchedPart(file);
    const percent = Math.floor((100 * offset) / Math.max(part, 1));
    const mib = (bytes) => Math.floor(bytes / (1 << 20));
    statusLine.textContent = "Searching " + targetName(file) + ": " + mib(offset) + " of "
      + (part < file.size ? "its first " : "") + mib(part) + " MiB read (" + percent + "%)\u2026";
  }

  // The search is over once the program first waits for a key, or ends.
  function searchDone(state) {
    if (state.searchTime !== null) return;
    state.searchTime = performance.now() - state.started;
    const info = $("file-info");
    info.dataset.searchMs = state.searchTime.toFixed(1);
    const size = (state.target.inside ? "in a disk image of " : "") + sizeText(state.target.size);
    info.textContent = "Open: " + targetName(state.target) + ", " + size + "; searched in "
      + (state.searchTime < 1000 ? state.searchTime.toFixed(1) + " ms." : (state.searchTime / 1000).toFixed(2) + " s.") + (state.target.note ? " " + state.target.note : "");
  }

  // The module's imports. waitKey and fileRead may suspend the program
  // (asyncify): the import unwinds the stack, the page awaits what it is
  // waiting for, then rewinds the stack and calls the import again, which
  // goes on from there.
  function importsOf(state) {
    const exports = () => state.exports;
    function suspend(promise) {
      const data = exports().suspendedStackBuffer();
      const bounds = new Int32Array(state.memory.buffer, data, 2);
      bounds[0] = data + 8;
      bounds[1] = data + exports().suspendedStackSize();
      exports().asyncify_start_unwind(data);
      state.waiting = promise;
      return 0;
    }
    function resuming() {
      if (!state.rewinding) return false;
      exports().asyncify_stop_rewind();
      state.rewinding = false;
      return true;
    }
    return {
      waitKey() {
        if (resuming()) return state.resumed;
        searchDone(state);
        state.asked += 1;
        if (state.keys.length) return state.keys.shift();
        statusLine.textContent = "DGSETUP is running on " + targetName(state.target) + ".";
        return suspend(nextKey(state));
      },
      keyKind(line) {
        state.line = line === 1;
        if (!state.line && state === run) emptyBox();  // the line, if any, is over
      },
      screenChanged() {},  // drawn whenever the program waits or ends
      programExit(status) { throw new ProgramExit(status); },
      fileSize: () => state.target.size,
      // Positions come as doubles: a disk image may lie past 4 GiB.
      fileRead(offset, address, length) {
        const back = resuming();
        const file = state.target;
        if (offset >= file.size) return 0;
        const end = Math.min(offset + length, file.size);
        const slice = state.slices.find((s) => offset >= s.offset && end <= s.offset + s.bytes.length);
        if (!slice) {
          if (back) return -1;  // the file could not be read there
          if (offset > 0 && state.asked === 0 && !state.listing) showProgress(state, offset);  // each slice of the search
          const ahead = state.ahead;
          state.ahead = null;
          return suspend((ahead && ahead.offset === offset ? ahead.bytes : readSlice(file, offset)).then((bytes) => {
            if (!bytes) {
              state.unreadable = true;
              return;
            }
            if (!file.held && !file.readBack.has(offset)) file.readBack.set(offset, digestOf(bytes));
            state.slices.unshift({ offset, bytes });
            state.slices.length = Math.min(state.slices.length, SLICES_KEPT);
            // The next slice is read while this one is searched.
            const next = offset + bytes.length;
            if (next < file.size) state.ahead = { offset: next, bytes: readSlice(file, next) };
          }));
        }
        const view = new Uint8Array(state.memory.buffer, address, end - offset);
        view.set(slice.bytes.subarray(offset - slice.offset, end - slice.offset));
        applyChanges(file, offset, view);
        return end - offset;
      },
      fileWrite(offset, address, length) {
        const file = state.target;
        const bytes = new Uint8Array(state.memory.buffer, address, length);
        for (let i = 0; i < length; ++i) file.changes.set(offset + i, bytes[i]);
        file.low = Math.min(file.low, offset);
        file.high = Math.max(file.high, offset + length);
        file.size = Math.max(file.size, offset + length);
        file.written = true;
        return length;
      },
      // As DOS stamps a file it saves: the local time.
      localTime(address) {
        const now = new Date();
        new Int32Array(state.memory.buffer, address, 6).set([now.getFullYear(), now.getMonth() + 1, now.getDate(),
          now.getHours(), now.getMinutes(), now.getSeconds()]);
        return 1;
      },
    };
  }

  function endLine(state, status) {
    const line = "DGSETUP ended with status " + status + ".";
    if (state.unreadable) {
      return targetName(state.target) + " can no longer be read: it changed on disk since it was opened, or was"
        + " removed. Open it again. " + line;
    }
    // Status 0 before any key was asked for: the file holds no settings.
    if (status === 0 && state.asked === 0 && !state.target.written) {
      if (searchedPart(state.target) < state.target.size) {
        return targetName(state.target) + " holds no DIMGUARD settings in its first 2 GiB, all that is searched of a"
          + " file this large, so nothing was changed. " + line;
      }
      return targetName(state.target) + " is not DIMGUARD: it holds no DIMGUARD settings, so nothing was changed. " + line;
    }
    return line;
  }

  // A run of the module on the file: the program, or the image's listing.
  function newRun(file, listing) {
    return {
      target: file, keys: [], keyWaiter: null, ended: false, bells: 0, lines: [], spoken: null,
      waiting: null, rewinding: false, resumed: 0, asked: 0, keysGiven: 0, listing, line: false,
      slices: [], ahead: null, started: 0, searchTime: null, unreadable: false,
    };
  }

  async function instantiate(state) {
    const instance = await WebAssembly.instantiate(await compiled, { dgsetup: importsOf(state) });
    state.exports = instance.exports;
    state.memory = instance.exports.memory;
    if (!glyphs) glyphs = Array.from({ length: 256 }, (_, code) => String.fromCodePoint(state.exports.glyph(code)));
  }

  // Calls the export until it returns, awaiting each time it suspends;
  // undefined when the run was dropped meanwhile.
  async function drive(state, call) {
    for (;;) {
      const status = call();
      if (!state.waiting) return status;
      state.exports.asyncify_stop_unwind();
      const waiting = state.waiting;
      state.waiting = null;
      if (state.asked) {  // the search's reads leave the screen as it is
        draw(state);
        speakChanges(state);
      }
      state.resumed = await waiting;
      if (state.ended) return undefined;  // another file was opened meanwhile
      state.rewinding = true;
      state.exports.asyncify_start_rewind(state.exports.suspendedStackBuffer());
    }
  }

  function dropRun() {
    if (run && !run.ended) {
      // A program still waiting for a key is dropped: its wait ends unanswered.
      run.ended = true;
      if (run.keyWaiter) run.keyWaiter(0);
    }
  }

  // slices: what the listing read of the file already, to read it not twice.
  async function startProgram(file, slices = []) {
    dropRun();
    const state = newRun(file, false);
    state.slices = slices;
    file.listingSlices = [];
    run = state;
    statusLine.textContent = "Searching " + targetName(file) + "\u2026";
    $("saved").textContent = "";
    consoleView.replaceChildren();  // blank until the program writes
    again.hidden = true;
    file.written = false;

    await instantiate(state);
    if (state.ended) return;  // another file was opened meanwhile
    writeName(state, file.name);
    writeName(state, file.inside, state.exports.insidePathBuffer());
    if (document.activeElement !== typing) consoleView.focus();

    let status;
    state.started = performance.now();
    try {
      status = await drive(state, () => state.exports.start());
      if (status === undefined) return;
    } catch (error) {
      if (!(error instanceof ProgramExit)) {
        draw(state);
        statusLine.textContent = "DGSETUP stopped: " + error;
        state.ended = true;
        again.hidden = false;
        return;
      }
      status = error.status;
    }
    searchDone(state);
    draw(state);
    speakChanges(state);
    state.ended = true;
    statusLine.textContent = endLine(state, status);
    again.hidden = false;
    if (file.written) {
      handingBack += 1;
      try {
        await handBack(file);
      } finally {
        handingBack -= 1;
      }
    }
    $("saved").scrollIntoView({ block: "nearest" });
  }

  // ---- the file, in and out ------------------------------------------------

  // The picked file stays where it is; what the program writes is kept
  // beside it, byte by byte, and laid over what is read.
  function copyOf(picked, handle, note) {
    return { name: picked.name, original: picked, size: picked.size, changes: new Map(), low: Infinity, high: -1,
      handle: handle || null, written: false, note, inside: "", held: false, diskTime: 0, readBack: new Map() };
  }

  // A file this small (a DIMGUARD.COM is a few KiB) is read whole once and
  // held: what goes back never depends on the file on disk after that.
  const HELD_WHOLE = 64 << 20;

  // Makes picked, as it is now, what the file's copy is read from; false
  // when it can not be read.
  async function hold(file, picked) {
    file.original = picked;
    file.diskTime = picked.lastModified;
    file.held = false;
    file.readBack = new Map();
    if (picked.size > HELD_WHOLE) return true;
    try {
      file.original = new Blob([await picked.arrayBuffer()]);
      file.held = true;
      return true;
    } catch (error) {
      return false;
    }
  }

  // What a slice held, to compare it with later: SHA-256 where the page has
  // the browser's (a secure context: from disk or HTTPS), else FNV-1a.
  function digestOf(bytes) {
    if (globalThis.crypto && crypto.subtle) {
      return crypto.subtle.digest("SHA-256", bytes).then((d) => Array.from(new Uint8Array(d)).join());
    }
    let hash = 0x811C9DC5;
    let sum = 0;
    for (let i = 0; i < bytes.length; ++i) {
      hash = Math.imul(hash ^ bytes[i], 16777619);
      sum = (sum + hash) | 0;
    }
    return Promise.resolve(hash + "," + sum);
  }

  // A larger file is read from disk as the program goes. Before what it
  // changed goes back, every slice the program read is read again and
  // compared: a browser may fail such a read, or give the new bytes of a
  // file rewritten at the same size with its time unchanged.
  async function stillAsRead(file) {
    for (const [offset, digest] of file.readBack) {
      const bytes = await readSlice(file, offset);
      if (!bytes || (await digestOf(bytes)) !== (await digest)) return false;
    }
    return true;
  }

  // The file's bytes from offset, a slice long at most (zeros past the
  // picked file's end, where the program wrote beyond it); null when the
  // file cannot be read.
  async function readSlice(file, offset) {
    const end = Math.min(offset + SLICE, file.size);
    try {
      const read = new Uint8Array(await file.original.slice(offset, end).arrayBuffer());
      if (read.length === end - offset) return read;
      const bytes = new Uint8Array(end - offset);
      bytes.set(read);
      return bytes;
    } catch (error) {
      return null;
    }
  }

  function applyChanges(file, offset, view) {
    if (file.high <= offset || file.low >= offset + view.length) return;
    for (const [at, value] of file.changes) if (at >= offset && at < offset + view.length) view[at - offset] = value;
  }

  // The page's copy whole: the picked file with the changes in their places.
  function blobOf(file) {
    const at = Array.from(file.changes.keys()).sort((a, b) => a - b);
    const parts = [];
    let from = 0;
    for (let i = 0; i < at.length;) {
      let j = i;
      while (j + 1 < at.length && at[j + 1] === at[j] + 1) ++j;
      parts.push(file.original.slice(from, Math.min(at[i], file.original.size)));
      const gap = at[i] - Math.max(from, file.original.size);
      if (gap > 0) parts.push(new Uint8Array(gap));
      parts.push(Uint8Array.from(at.slice(i, j + 1), (k) => file.changes.get(k)));
      from = at[j] + 1;
      i = j + 1;
    }
    parts.push(file.original.slice(from));
    return new Blob(parts, { type: "application/octet-stream" });
  }

  // The whole file goes back, so only over the file it was read from: one
  // changed on disk meanwhile (its size or time is not the same; reading
  // the picked file then fails too) is left alone.
  async function writeInPlace(file) {
    if ((await file.handle.requestPermission({ mode: "readwrite" })) !== "granted") return "refused";
    const now = await file.handle.getFile();
    if (now.size !== file.original.size || now.lastModified !== file.diskTime) return "changed";
    const writable = await file.handle.createWritable();
    try {
      await writable.write(blobOf(file));  // what was saved, whatever a later run does
      await writable.close();
    } catch (error) {
      await writable.abort().catch(() => {});
      throw error;
    }
    // The changes stay: laid over the file as now written, they change nothing.
    await hold(file, await file.handle.getFile());
    return "saved";
  }

  function download(file, why) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blobOf(file));
    link.download = file.name;
    link.textContent = "Download " + file.name + " again";
    $("saved").replaceChildren(why + file.name + " was changed here and offered as a download under the same name. ",
      link);
    link.click();
  }

  async function handBack(file) {
    if (!(await stillAsRead(file))) {
      $("saved").textContent = file.name + " changed on disk since it was opened, so the change made here can not be"
        + " saved into it nor offered as a download: open it again and make the change once more.";
      return;
    }
    let why = "";
    if (file.handle) {
      let result;
      try {
        result = await writeInPlace(file);
      } catch (error) {
        result = "failed";
      }
      if (result === "saved") {
        $("saved").textContent = "Saved into " + file.name + " in place.";
        return;
      }
      why = result === "changed" ? file.name + " changed on disk since it was opened, so it was not written over. "
        : result === "refused" ? "Writing to " + file.name + " was not allowed. "
          : "Writing to " + file.name + " failed. ";
    }
    download(file, why);
  }

  // A change typed and not yet saved, or a save not yet handed back.
  window.addEventListener("beforeunload", (event) => {
    if ((live() && run.keysGiven > 0) || handingBack > 0) {
      event.preventDefault();
      event.returnValue = "";
    }
  });

  // ---- a disk image --------------------------------------------------------

  // The DIMGUARD.COM files the picked file holds as a disk image, as the
  // module lists them: {names}, {refused: reason}, or null when the file
  // is no disk image at all (DGSETUP then works on the file itself).
  async function listImage(file) {
    const state = newRun(file, true);
    run = state;
    statusLine.textContent = "Looking into " + file.name + "\u2026";
    await instantiate(state);
    if (state.ended) return undefined;
    const written = writeName(state, file.name);
    let status;
    try {
      status = await drive(state, () => state.exports.listImage());
    } catch (error) {
      if (!(error instanceof ProgramExit)) return { refused: "the page could not read it (" + error + ")" };
      status = error.status;
    }
    if (state.ended || status === undefined) return undefined;
    state.ended = true;
    file.listingSlices = state.slices;
    const length = state.exports.listingLength();
    const bytes = new Uint8Array(state.memory.buffer, state.exports.listingText(), length);
    // Line ends as such, the refusal's bell left out, the rest as shown.
    let text = Array.from(bytes, (code) => (code === 10 ? "\n" : code === 7 || code === 13 ? "" : glyphs[code])).join("");
    // A list cut short loses its last, unfinished line.
    if (length === state.exports.listingSize()) text = text.slice(0, text.lastIndexOf("\n") + 1);
    const lines = text.split("\n").filter((line) => line !== "");
    if (status !== 0) {
      const reason = lines[lines.length - 1] || "";
      return reason === NOT_AN_IMAGE || reason === "" ? null : { refused: reason };
    }
    const prefix = written + "::";
    return { names: lines.filter((line) => line.startsWith(prefix)).map((line) => line.slice(prefix.length)) };
  }
  // What the listing says of a file that holds no FAT volume: a DOS program.
  const NOT_AN_IMAGE = "no FAT file system found";

  function offerImageFiles(file, names) {
    imageFiles.replaceChildren(...names.map((name) => new Option(name, name)));
    imageFiles.hidden = names.length === 0;
    $("image-files-label").hidden = names.length === 0;
    imagePath.value = "";
    imageChoice.hidden = false;
    const count = names.length === 1 ? "1 DIMGUARD.COM file" : names.length + " DIMGUARD.COM files";
    statusLine.textContent = names.length
      ? file.name + " is a disk image holding " + count + ": choose one and start DGSETUP on it."
      : file.name + " is a disk image holding no DIMGUARD.COM: give the path of DIMGUARD under another name.";
    (names.length ? imageFiles : imagePath).focus();
    // The status line under the console says what to do: in view, as long
    // as the choice stays in view too.
    statusLine.scrollIntoView({ block: "nearest" });
    if (imageChoice.getBoundingClientRect().top < 0) imageChoice.scrollIntoView({ block: "start" });
  }

  imageChoice.addEventListener("submit", (event) => {
    event.preventDefault();
    const inside = imagePath.value.trim() || imageFiles.value;
    if (!target || !inside) return;
    imageChoice.hidden = true;
    target.inside = inside;
    startProgram(target, target.listingSlices);
  });

  async function open(picked, handle, note) {
    $("file-info").textContent = "Open: " + picked.name + ", " + sizeText(picked.size) + "." + (note ? " " + note : "");
    dropRun();
    imageChoice.hidden = true;
    again.hidden = true;
    $("saved").textContent = "";
    consoleView.replaceChildren();
    const file = copyOf(picked, handle, note);
    target = file;
    statusLine.textContent = "Reading " + picked.name + "\u2026";
    if (!(await hold(file, picked))) {
      if (target === file) statusLine.textContent = picked.name + " can not be read here; nothing was started.";
      return;
    }
    if (target !== file) return;  // another file was opened meanwhile
    const listed = await listImage(file);
    if (listed === undefined || target !== file) return;  // another file was opened meanwhile
    if (listed === null) startProgram(file, file.listingSlices);
    else if (listed.refused) statusLine.textContent = file.name + " is a disk image DGSETUP can not read: " + listed.refused + ".";
    else offerImageFiles(file, listed.names);
  }

  const oneOf = (count, name) => (count > 1 ? count + " files were given; only " + name
    + " is taken: DGSETUP works on one file at a time." : "");

  fileInput.addEventListener("change", () => {
    const files = fileInput.files;
    if (files.length) open(files[0], null, oneOf(files.length, files[0].name));
    fileInput.value = "";
  });

  // DOS programs first, then disk images; any file may still be chosen.
  const PICKER_TYPES = [{ description: "DOS programs (.COM)", accept: { "application/octet-stream": [".com"] } },
    { description: "DOS disk images", accept: { "application/octet-stream": [".img", ".ima", ".vhd"] } }];

  if (window.showOpenFilePicker) {
    openInPlace.hidden = false;
    openInPlace.addEventListener("click", async () => {
      let handles;
      try {
        handles = await window.showOpenFilePicker({ multiple: false, types: PICKER_TYPES, excludeAcceptAllOption: false });
      } catch (error) {
        return;  // the user closed the picker
      }
      open(await handles[0].getFile(), handles[0], "");
    });
  }

  document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dropping");
  });
  document.addEventListener("dragleave", () => document.body.classList.remove("dropping"));
  document.addEventListener("drop", async (event) => {
    event.preventDefault();
    document.body.classList.remove("dropping");
    const dropped = Array.from(event.dataTransfer.items || []).filter((item) => item.kind === "file");
    if (!dropped.length) return;
    // A folder comes as a "file" too: only its entry tells.
    const isFolder = (item) => { const entry = item.webkitGetAsEntry && item.webkitGetAsEntry(); return !!(entry && entry.isDirectory); };
    const items = dropped.filter((item) => !isFolder(item));
    if (!items.length) {
      statusLine.textContent = "A folder can not be opened: drop DIMGUARD.COM itself, or a disk image file.";
      return;
    }
    // Both asked at once: the dropped items are gone after the first await.
    const file = items[0].getAsFile();
    const asked = items[0].getAsFileSystemHandle ? items[0].getAsFileSystemHandle().catch(() => null) : null;
    const handle = await asked;
    if (file) open(file, handle && handle.kind === "file" ? handle : null, oneOf(items.length, file.name));
  });

  again.addEventListener("click", () => { if (target) startProgram(target); });

})();
