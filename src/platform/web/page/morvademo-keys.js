// Keys, taps and clicks on the picture. Keys go to the program as PC scan
// codes (by the key's place on the keyboard) or as the watching keys'
// codes; F11 and Alt+Enter (full screen), F12 (screenshots) and C (the
// look) are the page's. A tap or a click on the picture starts the sound
// (on click, which a touch's end carries as a user activation) and, on the
// set-up dialogue's text screen, names the text cell it fell on: the
// program moves the dialogue's bar there and confirms it.

// PC scan code set 1 make codes by the key's place on the keyboard; the grey
// keys give the codes of their keypad twins, as in the window.
const kScanCodes = {
  Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
  Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C,
  Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13,
  KeyT: 0x14, KeyY: 0x15, KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A,
  BracketRight: 0x1B, Enter: 0x1C, NumpadEnter: 0x1C, ControlLeft: 0x1D, ControlRight: 0x1D,
  KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24,
  KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2A,
  Backslash: 0x2B, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31,
  KeyM: 0x32, Comma: 0x33, Period: 0x34, Slash: 0x35, NumpadDivide: 0x35, ShiftRight: 0x36,
  NumpadMultiply: 0x37, AltLeft: 0x38, AltRight: 0x38, Space: 0x39, CapsLock: 0x3A,
  F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
  F10: 0x44, NumLock: 0x45, ScrollLock: 0x46, Home: 0x47, Numpad7: 0x47, ArrowUp: 0x48,
  Numpad8: 0x48, PageUp: 0x49, Numpad9: 0x49, NumpadSubtract: 0x4A, ArrowLeft: 0x4B,
  Numpad4: 0x4B, Numpad5: 0x4C, ArrowRight: 0x4D, Numpad6: 0x4D, NumpadAdd: 0x4E, End: 0x4F,
  Numpad1: 0x4F, ArrowDown: 0x50, Numpad2: 0x50, PageDown: 0x51, Numpad3: 0x51, Insert: 0x52,
  Numpad0: 0x52, Delete: 0x53, NumpadDecimal: 0x53, IntlBackslash: 0x56, F11: 0x57, F12: 0x58,
};

// The watching keys' codes, as the host knows them (src/platform/web/web_private.h).
export const Watching = {
  pause: 0x101, next: 0x102, back: 0x103, louder: 0x104, softer: 0x105, mute: 0x106, play: 0x107,
  hold: 0x108, rewind: 0x109, forward: 0x10A, home: 0x10B,
};
// The page's events for the host: a position, a volume, a tap on the text screen.
export const seekCode = (r) => (1 << 24) | Math.max(0, Math.min(0xFFFFFF, Math.round(r)));
export const volumeCode = (db) => (2 << 24) | (db + 1000);
export const tapCode = (column, row) => (3 << 24) | (row << 8) | column;

// The watching keys, as in the window, and the page's seeks: ←/→ 5 s,
// Home the start (the set-up dialogue gets the keys themselves). Letters
// and signs go by the key's meaning, the others by its place. With Ctrl,
// Alt or the system key held a key is not one of them.
function watchingKey(event) {
  if (event.ctrlKey || event.altKey || event.metaKey) return 0;
  const code = event.code, key = event.key;
  if (code === 'Space' || code === 'Pause') return Watching.pause;
  if (code === 'PageDown' || key === 'n' || key === 'N') return Watching.next;
  if (code === 'PageUp' || key === 'b' || key === 'B') return Watching.back;
  if (key === '+' || key === '=' || code === 'NumpadAdd') return Watching.louder;
  if (key === '-' || code === 'NumpadSubtract') return Watching.softer;
  if (key === 'm' || key === 'M') return Watching.mute;
  if (code === 'ArrowLeft') return Watching.rewind;
  if (code === 'ArrowRight') return Watching.forward;
  if (code === 'Home') return Watching.home;
  return 0;
}

const kSliderKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

// `page` gives: running() (a live run takes keys), queue(code), fullscreen(),
// screenshot(), toggleLook(), startSound(), textScreen() (whether the text
// screen shows), lastScanCode(code).
export function openKeys(page, view) {
  const pageKeys = new Set();  // keys the page took, so their release stays with it
  const pressed = new Set();   // keys pressed in this page: a release of another (the key
                               // that loaded it) reaches nothing

  function onKey(event) {
    const down = event.type === 'keydown';
    if (down && event.code !== 'Escape') page.startSound();
    const target = event.target;
    if (target && target !== view && (target.tagName === 'SELECT' || target.tagName === 'BUTTON' ||
        (target.tagName === 'INPUT' && (target.type !== 'range' || kSliderKeys.has(event.code))))) {
      // The bar's own controls keep their keys (Space on a button, the
      // arrows on a slider); the position slider's arrows seek 5 s, as the
      // page's do. Other keys on a slider are the page's as anywhere.
      return;
    }
    const code = event.code;
    if (down) {
      if (event.repeat) {
        if (code in kScanCodes || watchingKey(event)) event.preventDefault();
        return;
      }
      pressed.add(code);
      const take = (action) => {
        event.preventDefault();
        pageKeys.add(code);
        action();
      };
      if (code === 'F11' || ((code === 'Enter' || code === 'NumpadEnter') && event.altKey)) return take(page.fullscreen);
      if (code === 'F12') return take(page.screenshot);
      if (code === 'KeyC' && !event.ctrlKey && !event.altKey && !event.metaKey) return take(page.toggleLook);
      const watching = watchingKey(event);
      if (watching && page.live()) return take(() => page.queue(watching));
    } else if (!pressed.delete(code)) {
      return;
    } else if (pageKeys.has(code)) {
      pageKeys.delete(code);
      event.preventDefault();
      return;
    }
    const scan = kScanCodes[code];
    if (scan === undefined || !page.running()) return;
    event.preventDefault();
    page.queue(down ? scan : scan | 0x80);
    page.lastScanCode(down ? scan : scan | 0x80);
  }
  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKey);

  // A mouse's press already lets the sound start; a touch's only on its end.
  // Anywhere in the picture's box, beside the picture too: on a phone held
  // upright the picture is a band across the middle of a black screen.
  const box = view.parentElement || view;
  box.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'mouse') page.startSound();
  });
  box.addEventListener('pointerup', () => page.startSound());
  view.addEventListener('click', (event) => {
    page.startSound();
    if (page.running() && page.textScreen()) {
      const rect = view.getBoundingClientRect();
      const column = Math.floor((event.clientX - rect.left) / rect.width * 80);
      const row = Math.floor((event.clientY - rect.top) / rect.height * 25);
      if (column >= 0 && column < 80 && row >= 0 && row < 25) page.queue(tapCode(column, row));
    }
  });
}
