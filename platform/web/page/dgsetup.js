"use strict";
// DGSETUP in the page: the module is the program; this script is its PC.
// It shows the module's text screen, turns key events into keystroke words
// through the module's own key map, lends it the picked file, and hands the
// file back when the program has ended.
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

  function bytesOfBase64(text) {
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }
  const compiled = WebAssembly.compile(bytesOfBase64(MODULE));

  // The file DGSETUP works on: its bytes here, and where they go back.
  let target = null;  // { name, bytes, handle, written }
  let run = null;     // the running program, or null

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
  }

  // What a screen reader says after output: the rows that changed.
  function speakChanges(state) {
    const changed = state.lines.filter((line, r) => line !== state.spokenLines[r] && line.trim() !== "");
    state.spokenLines = state.lines;
    if (changed.length) $("spoken").textContent = changed.map((l) => l.trimEnd()).join("\n");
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

  function wordOf(state, event) {
    const code = event.code || "";
    const size = state.exports.keyCodeSize();
    if (code.length > size) return NO_WORD;
    const buffer = new Uint8Array(state.memory.buffer, state.exports.keyCodeBuffer(), size);
    for (let i = 0; i < code.length; ++i) buffer[i] = code.charCodeAt(i) & 0x7F;
    return state.exports.keyWord(code.length, characterOf(event.key || ""), modifiersOf(event));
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

  consoleView.addEventListener("keydown", (event) => {
    // Before the module has started there is nothing to type to yet.
    if (!run || run.ended || !run.exports || composing(event) || leftToBrowser(event)) return;
    const word = wordOf(run, event);
    if (word === NO_WORD) return;
    event.preventDefault();
    if (run.keyWaiter) {
      const wake = run.keyWaiter;
      run.keyWaiter = null;
      wake(word);
    } else {
      run.keys.push(word);
    }
  });

  // ---- the program ---------------------------------------------------------

  function nextKey(state) {
    if (state.keys.length) return Promise.resolve(state.keys.shift());
    return new Promise((resolve) => { state.keyWaiter = resolve; });
  }

  // CP437 bytes of the name, as the module's table has them.
  function writeName(state, name) {
    const size = state.exports.fileNameSize();
    const buffer = new Uint8Array(state.memory.buffer, state.exports.fileNameBuffer(), size);
    let n = 0;
    for (const ch of name) {
      if (n === size - 1) break;
      const code = state.exports.codeFor(ch.codePointAt(0));
      buffer[n++] = code > 0 ? code : 0x3F;  // '?' where CP437 has no such character
    }
    buffer[n] = 0;
  }

  function fileImports(getState) {
    return {
      fileSize: () => (target.bytes.length > 0x7FFFFFFF ? -1 : target.bytes.length),
      fileRead(offset, address, length) {
        const from = Math.min(offset, target.bytes.length);
        const part = target.bytes.subarray(from, Math.min(from + length, target.bytes.length));
        new Uint8Array(getState().memory.buffer, address, part.length).set(part);
        return part.length;
      },
      fileWrite(offset, address, length) {
        const end = offset + length;
        if (end > target.bytes.length) {
          const longer = new Uint8Array(end);
          longer.set(target.bytes);
          target.bytes = longer;
        }
        target.bytes.set(new Uint8Array(getState().memory.buffer, address, length), offset);
        target.written = true;
        return length;
      },
    };
  }

  async function startProgram() {
    if (run && !run.ended) {
      // A program still waiting for a key is dropped: its wait ends unanswered.
      run.ended = true;
      if (run.keyWaiter) run.keyWaiter(0);
    }
    const state = { keys: [], keyWaiter: null, ended: false, bells: 0, lines: [], spokenLines: [] };
    run = state;
    $("status").textContent = "";
    $("saved").textContent = "";
    consoleView.replaceChildren();  // blank until the program writes
    again.hidden = true;
    target.written = false;

    let suspended = false;
    let resumed = null;  // the word readKey returns once its stack is back
    const imports = {
      dgsetup: Object.assign({
        waitKey() {
          const exports = state.exports;
          if (resumed !== null) {
            exports.asyncify_stop_rewind();
            const word = resumed;
            resumed = null;
            return word;
          }
          if (state.keys.length) return state.keys.shift();
          const data = exports.suspendedStackBuffer();
          const bounds = new Int32Array(state.memory.buffer, data, 2);
          bounds[0] = data + 8;
          bounds[1] = data + exports.suspendedStackSize();
          exports.asyncify_start_unwind(data);
          suspended = true;
          return 0;
        },
        screenChanged() {},  // drawn whenever the program waits or ends
        programExit(status) { throw new ProgramExit(status); },
      }, fileImports(() => state)),
    };
    const instance = await WebAssembly.instantiate(await compiled, imports);
    state.exports = instance.exports;
    state.memory = instance.exports.memory;
    if (!glyphs) glyphs = Array.from({ length: 256 }, (_, code) => String.fromCodePoint(state.exports.glyph(code)));
    writeName(state, target.name);
    consoleView.focus();

    let status;
    try {
      for (;;) {
        status = state.exports.start();
        if (!suspended) break;
        state.exports.asyncify_stop_unwind();
        suspended = false;
        draw(state);
        speakChanges(state);
        const word = await nextKey(state);
        if (state.ended) return;  // another file was opened meanwhile
        resumed = word;
        state.exports.asyncify_start_rewind(state.exports.suspendedStackBuffer());
      }
    } catch (error) {
      if (!(error instanceof ProgramExit)) {
        draw(state);
        $("status").textContent = "DGSETUP stopped: " + error;
        state.ended = true;
        again.hidden = false;
        return;
      }
      status = error.status;
    }
    draw(state);
    speakChanges(state);
    state.ended = true;
    $("status").textContent = "DGSETUP ended with status " + status + ".";
    again.hidden = false;
    if (target.written) await handBack();
  }

  // ---- the file, in and out ------------------------------------------------

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  // The whole file goes back, so only over the very bytes it was read
  // from: a file changed on disk meanwhile is left alone.
  async function writeInPlace() {
    if ((await target.handle.requestPermission({ mode: "readwrite" })) !== "granted") return "refused";
    const now = new Uint8Array(await (await target.handle.getFile()).arrayBuffer());
    if (!sameBytes(now, target.read)) return "changed";
    const writable = await target.handle.createWritable();
    await writable.write(target.bytes);
    await writable.close();
    target.read = target.bytes.slice();
    return "saved";
  }

  function download(why) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([target.bytes], { type: "application/octet-stream" }));
    link.download = target.name;
    link.textContent = "Download " + target.name + " again";
    $("saved").replaceChildren(why + target.name + " was changed here and offered as a download under the same name. ",
      link);
    link.click();
  }

  async function handBack() {
    let why = "";
    if (target.handle) {
      let result;
      try {
        result = await writeInPlace();
      } catch (error) {
        result = "failed";
      }
      if (result === "saved") {
        $("saved").textContent = "Saved into " + target.name + " in place.";
        return;
      }
      why = result === "changed" ? target.name + " changed on disk since it was opened, so it was not written over. "
        : result === "refused" ? "Writing to " + target.name + " was not allowed. "
          : "Writing to " + target.name + " failed. ";
    }
    download(why);
  }

  async function open(file, handle) {
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      $("status").textContent = file.name + " could not be read: " + error.message;
      return;
    }
    target = { name: file.name, bytes, read: bytes.slice(), handle: handle || null, written: false };
    await startProgram();
  }

  fileInput.addEventListener("change", () => {
    if (fileInput.files.length) open(fileInput.files[0], null);
    fileInput.value = "";
  });

  if (window.showOpenFilePicker) {
    openInPlace.hidden = false;
    openInPlace.addEventListener("click", async () => {
      let handles;
      try {
        handles = await window.showOpenFilePicker({ multiple: false });
      } catch (error) {
        return;  // the user closed the picker
      }
      open(await handles[0].getFile(), handles[0]);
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
    const item = event.dataTransfer.items && event.dataTransfer.items[0];
    if (!item || item.kind !== "file") return;
    // Both asked at once: the dropped items are gone after the first await.
    const file = item.getAsFile();
    const asked = item.getAsFileSystemHandle ? item.getAsFileSystemHandle().catch(() => null) : null;
    const handle = await asked;
    if (file) open(file, handle && handle.kind === "file" ? handle : null);
  });

  again.addEventListener("click", () => { if (target) startProgram(); });

})();
