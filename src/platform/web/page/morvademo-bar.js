// The control bar under the picture (over it, hiding itself after 3 s
// without input, in full screen and on a touch screen): play and pause,
// the previous and the next scene, mute and the volume, the position over
// the whole demo with its scenes marked as chapters, the look, a
// screenshot, the link at this moment, full screen, a user's own data.
// Ordinary buttons and range inputs, so a keyboard and a screen reader
// work them as any others.

const $ = (id) => document.getElementById(id);
const kIdleMs = 3000;

export function clock(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
}

let chapters = [];       // [{ step, name, frame }] in order
let totalFrames = 0;
let dragging = false;
let ended = false;
let paused = false;
let shownFrames = 0;
let actions = null;

// The chapter that displayed frame r is in.
export function chapterAt(r) {
  let found = null;
  for (const chapter of chapters) if (chapter.frame <= r) found = chapter;
  return found;
}

function icon(name) {
  // Simple shapes in a 24x24 box, drawn in the text's colour.
  const paths = {
    play: 'M7 5v14l12-7z', pause: 'M6 5h4v14H6zM14 5h4v14h-4z', replay: 'M12 5V2L7 6l5 4V7a5 5 0 1 1-5 5H5a7 7 0 1 0 7-7z',
    previous: 'M6 5h2v14H6zM9 12l10 7V5z', next: 'M16 5h2v14h-2zM5 19l10-7L5 5z',
    sound: 'M4 9h4l5-4v14l-5-4H4zM16 8a5 5 0 0 1 0 8M18 5a9 9 0 0 1 0 14',
    muted: 'M4 9h4l5-4v14l-5-4H4zM16 9l6 6M22 9l-6 6',
  };
  return `<svg viewBox="0 0 24 24" width="20" height="20" aria-hidden="true" fill="currentColor" ` +
         `stroke="currentColor" stroke-width="${name === 'sound' || name === 'muted' ? 1.5 : 0}"><path d="${paths[name]}"/></svg>`;
}

function setButton(id, name, label) {
  const button = $(id);
  if (button.dataset.icon !== name) {
    button.innerHTML = icon(name);
    button.dataset.icon = name;
  }
  button.setAttribute('aria-label', label);
  button.title = label + (button.dataset.keys ? ' (' + button.dataset.keys + ')' : '');
}

function showPlay() {
  if (ended) setButton('play', 'replay', 'Replay');
  else setButton('play', paused ? 'play' : 'pause', paused ? 'Play' : 'Pause');
}

function showPosition(r) {
  const slider = $('position');
  const seconds = r / 70;
  if (!dragging) slider.value = String(Math.min(seconds, Number(slider.max)));
  const chapter = chapterAt(r);
  const text = clock(seconds);
  $('time').textContent = text;
  slider.setAttribute('aria-valuetext',
                      `${text} of ${clock(totalFrames / 70)}${chapter ? ', ' + chapter.name : ''}`);
  const select = $('chapter');
  if (chapter && select.value !== chapter.step && document.activeElement !== select) select.value = chapter.step;
}

// The bar's chapters and length: [{ step, frame }] and the run's last
// displayed frame; names come later from the program (nameChapter).
export function openBar(given, length, handlers) {
  actions = handlers;
  chapters = given.map((c) => ({ step: c.step, name: c.step, frame: c.frame }));
  totalFrames = length;
  const slider = $('position');
  slider.max = String(totalFrames / 70);
  $('total').textContent = clock(totalFrames / 70);
  drawChapters();

  slider.addEventListener('input', () => {
    dragging = true;
    $('time').textContent = clock(Number(slider.value));
  });
  slider.addEventListener('change', () => {
    dragging = false;
    actions.seek(Math.round(Number(slider.value) * 70));
  });
  slider.addEventListener('keydown', (event) => {
    // As the page's own keys: ←/→ 5 s; the slider's others stay its own.
    if (event.code === 'ArrowLeft' || event.code === 'ArrowRight') {
      event.preventDefault();
      actions.step(event.code === 'ArrowRight' ? 1 : -1);
    }
  });
  $('chapter').addEventListener('change', (event) => {
    const chapter = chapters.find((c) => c.step === event.target.value);
    if (chapter) actions.seek(chapter.frame);
  });
  $('play').addEventListener('click', () => (ended ? actions.replay() : actions.playPause()));
  $('previous').addEventListener('click', actions.previous);
  $('next').addEventListener('click', actions.next);
  $('mute').addEventListener('click', actions.mute);
  $('volume').addEventListener('input', (event) => actions.volume(Number(event.target.value)));
  $('look').addEventListener('click', actions.toggleLook);
  $('screenshot').addEventListener('click', actions.screenshot);
  $('share').addEventListener('click', actions.share);
  $('fullscreen').addEventListener('click', actions.fullscreen);
  showPlay();
  setButton('previous', 'previous', 'Previous scene');
  setButton('next', 'next', 'Next scene');
  setButton('mute', 'sound', 'Mute');
  showPosition(0);
  watchIdle();
}

function drawChapters() {
  const marks = $('marks');
  const select = $('chapter');
  marks.textContent = '';
  select.textContent = '';
  for (const chapter of chapters) {
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.style.left = (totalFrames ? chapter.frame / totalFrames * 100 : 0) + '%';
    mark.title = chapter.name;
    marks.appendChild(mark);
    const option = document.createElement('option');
    option.value = chapter.step;
    option.textContent = `${chapter.name} (${clock(chapter.frame / 70)})`;
    select.appendChild(option);
  }
  select.hidden = chapters.length === 0;
}

export function nameChapter(index, name) {
  if (!chapters[index]) return;
  chapters[index].name = name;
  drawChapters();
}

export function chapterList() {
  return chapters.map((c) => ({ ...c }));
}

export function barPosition(r) {
  shownFrames = r;
  showPosition(r);
}

export function barControls(isPaused, volumeDb, muted) {
  paused = isPaused;
  showPlay();
  setButton('mute', muted ? 'muted' : 'sound', muted ? 'Unmute' : 'Mute');
  $('mute').setAttribute('aria-pressed', String(muted));
  $('volume').value = String(volumeDb);
  $('volume').setAttribute('aria-valuetext', (volumeDb > 0 ? '+' : '') + volumeDb + ' dB');
}

export function barEnded(isEnded) {
  ended = isEnded;
  $('screen').classList.toggle('ended', ended);
  showPlay();
  if (ended) $('status').textContent = 'ended';
}

export function barLook(look) {
  $('look').setAttribute('aria-pressed', String(look === 'crt'));
}

// In full screen and on a touch screen the bar lies over the picture and
// goes after 3 s without input (not while it has the focus or the pointer).
function watchIdle() {
  const screen = $('screen');
  const bar = $('bar');
  let timer = 0;
  const coarse = window.matchMedia('(pointer: coarse)');
  const overlay = () => !!document.fullscreenElement || coarse.matches;
  const wake = () => {
    screen.classList.toggle('overlay', overlay());
    screen.classList.remove('idle');
    clearTimeout(timer);
    timer = setTimeout(() => {
      if (overlay() && !bar.matches(':focus-within, :hover') && !ended) screen.classList.add('idle');
    }, kIdleMs);
  };
  for (const type of ['pointermove', 'pointerdown', 'keydown', 'touchstart'])
    document.addEventListener(type, wake, { passive: true });
  document.addEventListener('fullscreenchange', wake);
  coarse.addEventListener('change', wake);
  wake();
}
