// The page around the demo, as a player: it runs the program with the
// options its address names (morvademo-address.js), each run a fresh
// instance (morvademo-runs.js); it draws the picture (morvademo-screen.js),
// takes the keys and taps (morvademo-keys.js), plays the sound
// (morvademo-sound.js), shows the control bar (morvademo-bar.js), and does
// what a phone expects of a player (morvademo-player.js). The browser host
// (src/platform/web/) reaches it as Module.web.
import { addressLook, addressUsage, fragmentSeconds, hostArguments, keepLook, keepMoment, momentLink,
         startForFrame } from './morvademo-address.js';
import { barControls, barEnded, barLook, barPosition, chapterAt, chapterList, nameChapter,
         openBar } from './morvademo-bar.js';
import { Watching, openKeys, seekCode, volumeCode } from './morvademo-keys.js';
import { fullscreen, mediaPosition, openLifecycle, openMediaSession, openOffline, playerPlaying,
         shareLink, wakeLockHeld } from './morvademo-player.js';
import { collectOutputs, createRun, loadProgram, pageAway, saveFiles, showLog, usageLines, whenShown,
         yieldToPage } from './morvademo-runs.js';
import { currentLook, fitView, lookShot, openScreen, presentScreen, rowMeans, screenPath,
         setLook } from './morvademo-screen.js';
import * as sound from './morvademo-sound.js';

// The program compiles while the page sets itself up.
loadProgram().catch(() => {});

const $ = (id) => document.getElementById(id);
const screenBox = $('screen');
const view = $('view');
const messages = $('messages');

// What the tests and a curious user can read: window.morvademo.
const stats = {
  presented: 0, screenWidth: 0, row: -1, frameCount: 0, peak: 0, silentFrames: 0, lastScanCode: -1,
  firstFrameMs: null, exitCode: null, demoFrames: 0, gain: 1, played: 0, audioMinusPictureMs: 0,
  runs: 0, seeks: [], sharedLink: null, ended: false,
  log: [],  // the host's events: "MS WHAT ...", as the window's test log
  audioState: sound.audioState, look: currentLook, path: screenPath, rowMeans, wakeLock: wakeLockHeld,
  chapters: chapterList,
  soundFormat: () => (sound.audio.context ? [sound.audio.context.sampleRate, sound.audio.channels, sound.audio.bits] : null),
};
window.morvademo = stats;

let current = null;       // the run on screen: { module, running, live, ... }
let pendingFiles = null;  // a picked data directory waiting for the run to end
let kept = null;          // [volume dB, muted, output, rate, channels, bits, paused] for the next run
let volume = [0, 0];      // the volume and mute as the program last reported them
let table = { frames: 0, chapters: [] };  // the demo's length and its scenes' first frames
let pendingSeek = null;   // { target, at } from a control to its landing
const keyQueue = [];

function setStatus(text) {
  const status = $('status');
  if (status.textContent !== text) status.textContent = text;
}

function showHint() {
  $('hint').hidden = !(sound.audio.node && sound.audio.context && sound.audio.context.state !== 'running');
}

const live = () => !!(current && current.running && current.live);

// ---- The controls' actions ------------------------------------------------------------

function queue(code) {
  if (!current || !current.running) return;
  keyQueue.push(code);
  // The run, asleep to its next retrace, wakes now to read it.
  if (current.wake) yieldToPage(current.wake);
}

// A seek to displayed frame r: the live run hands over to a fresh run that
// jumps there from its start (the program decides, and keeps what it
// keeps); after the end the page starts that run itself.
function seek(r) {
  r = Math.max(0, Math.min(Math.round(r), Math.max(table.frames, 1)));
  pendingSeek = { target: r, at: performance.now() };
  if (live()) queue(seekCode(r));
  else if (current && !current.running && current.live) start({ startFrame: r, kept: kept && kept.slice(0, 6), files: current.files });
}

const toggleFullscreen = () => fullscreen(screenBox, view);

function screenshot() {
  if (current && current.running) current.module._WebScreenshot();
}

function toggleLook() {
  const look = setLook(currentLook() === 'crt' ? 'sharp' : 'crt');
  barLook(look);
  keepLook(look);
}

function share() {
  stats.sharedLink = momentLink(stats.demoFrames);
  shareLink(stats.sharedLink, setStatus);
}

// ---- A run's end, and the next -----------------------------------------------------------

function ended(run, code) {
  if (!run.running) return;
  run.running = false;
  sound.audioStop();
  stats.exitCode = code;
  playerPlaying(false);
  if (run.next) {
    start(run.next);
    return;
  }
  if (run.held) presentScreen(...run.held);  // a fresh run's screen, kept back until it landed
  // A run that never showed a screen (?help, ?version) shows what it printed.
  if (!run.virtualClock && stats.presented === 0 && run.printed.length) messages.textContent += run.printed.join('\n') + '\n';
  // A bad parameter: the program's line, then the address's parameters in
  // place of the command line's usage.
  if (code === 64) messages.textContent = addressUsage(messages.textContent.replace(/\n$/, '').split('\n')).join('\n') + '\n';
  collectOutputs(run, run.outputs, (text) => {
    showLog($('frame-log'), text);
    $('frame-log').hidden = false;
  }, offerDownload);
  if (run.live && code === 0) {
    stats.ended = true;
    barEnded(true);
    document.title = 'morvademo \u2014 ended';
  } else {
    // A virtual run that went through offers to run again, as a live one does.
    if (run.virtualClock && code === 0) barEnded(true);
    setStatus('Ended (exit ' + code + ')');
    document.title = 'exit ' + code;
  }
  if (pendingFiles) {
    const files = pendingFiles;
    pendingFiles = null;
    start({ files });
  }
}

function offerDownload(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = name;
  $('downloads').appendChild(link);
}

// ---- Runs -----------------------------------------------------------------------------------

function showTitle(text) {
  document.title = text;
  setStatus(text.replace(/^morvademo \u2014 /, ''));
}

function hostLog(run, line) {
  stats.log.push(Math.round(performance.now()) + ' ' + line);
  const fields = line.split(' ');
  if (fields[0] !== 'land') return;
  run.landing = false;
  run.held = null;
  run.holding = false;
  if (run.heldTitle) showTitle(run.heldTitle);
  if (pendingSeek) {
    stats.seeks.push({ target: pendingSeek.target, landed: Number(fields[2]),
                       ms: performance.now() - pendingSeek.at });
    pendingSeek = null;
  }
}

// The page's side of a run, as the host calls it.
function pageSide(run) {
  return {
    nextKey: () => (keyQueue.length ? keyQueue.shift() : -1),
    quitRequested: () => run.quit,
    present: (indices, width, height, palette) => {
      // A fresh run at another moment keeps the picture before it until it
      // lands, so a seek shows no start-up text in between.
      if (run.holding) {
        run.held = [indices.slice(), width, height, palette.slice()];
        return;
      }
      presentScreen(indices, width, height, palette);
      if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
      ++stats.presented;
      stats.screenWidth = width;
    },
    status: (row, frameCount, demoFrames, audioMinusPictureMs) => {
      stats.row = row;
      stats.frameCount = frameCount;
      stats.demoFrames = demoFrames;
      stats.audioMinusPictureMs = audioMinusPictureMs;
      if (!run.live || run.holding) return;
      barPosition(demoFrames);
      // A run opened at a moment keeps the address's moment until it lands
      // there: the sound set-up before it must not turn #t=62 into #t=0.
      if (demoFrames > 0 && !run.landing) keepMoment(demoFrames);
      if (demoFrames % 35 === 0) {
        const chapter = chapterAt(demoFrames);
        mediaPosition(demoFrames, table.frames, chapter && chapter.name);
      }
    },
    // The window's title: program, scene, demo time, paused, volume; the
    // status line shows it without the program's name.
    title: (text) => {
      if (run.holding) run.heldTitle = text;
      else showTitle(text);
    },
    controls: (paused, volumeDb, muted) => {
      volume = [volumeDb, muted ? 1 : 0];
      if (kept) kept = [...volume, ...kept.slice(2)];
      barControls(paused, volumeDb, muted);
      playerPlaying(!paused);
    },
    keysHint: (text) => {
      $('keys').textContent = text.replace(/^keys: /, 'Keys: ') + ', \u2190/\u2192 5 s, Home the start';
      $('keys').hidden = false;
    },
    hostLog: (line) => hostLog(run, line),
    kept: () => (run.kept ? [...run.kept.slice(0, 6), run.kept[6] || 0] : null),
    restart: (startText, given) => {
      kept = given;
      run.next = { startText, kept: given, files: run.files };
    },
    soundChosen: (sound) => { kept = [...volume, ...sound]; },
    chapterCount: () => table.chapters.length,
    chapterStep: (index) => table.chapters[index].step,
    chapterName: (index, name) => nameChapter(index, name),
    hidden: () => document.hidden,
    yieldToPage,
    whenShown,
    sleeping: (wake) => { run.wake = wake; },
    audioOpen: sound.audioOpen,
    audioRunning: () => !!(sound.audio.context && sound.audio.context.state === 'running'),
    audioBegin: sound.audioBegin, audioHold: sound.audioHold, audioSkip: sound.audioSkip,
    audioGain: (gain) => {
      stats.gain = gain;
      sound.audioGain(gain);
    },
    audioPlayed: sound.audioPlayed, audioLatency: sound.audioLatency, audioPost: sound.audioPost,
    audioStop: sound.audioStop,
    saveFiles: (paths) => saveFiles(run, paths, (name) => (name.endsWith('-4x3.png') ? lookShot() : null)),
  };
}

// One run of the program: `files` a user's data directory or none;
// `startFrame` (a seek) or `startText` (back, a --start value) the moment
// it opens at, in place of the address's; `kept` the volume, mute and sound.
function start({ files = null, startFrame, startText, kept: given = null } = {}) {
  const { args, outputs, virtualClock, render } = hostArguments(location.search);
  messages.textContent = '';
  $('frame-log').hidden = true;
  stats.exitCode = null;
  stats.ended = false;
  barEnded(false);
  if (render) {
    // A page cannot start the video encoder: the program's own code for a
    // missing ffmpeg.
    messages.textContent = 'morvademo: --render needs the ffmpeg program, which a web page cannot start: use ' +
                           'the native program (build/release/morvademo --render FILE)\n';
    stats.exitCode = 69;
    document.title = 'exit 69';
    setStatus('Ended (exit 69)');
    return;
  }
  if (addressLook(location.search) === null) {
    usageLines().then((lines) => {
      messages.textContent = addressUsage(['morvademo: look wants sharp or crt', ...lines]).join('\n') + '\n';
      console.warn('morvademo: look wants sharp or crt');
      stats.exitCode = 64;
      document.title = 'exit 64';
      setStatus('Ended (exit 64)');
    });
    return;
  }
  let moment = startText;
  if (startFrame !== undefined) moment = startFrame > 0 ? startForFrame(startFrame) : '';
  if (moment === undefined && stats.runs === 0) {
    const seconds = fragmentSeconds(location.hash);
    if (seconds !== null) moment = seconds > 0 ? startForFrame(Math.floor(seconds * 70 + 1e-6)) : '';
  }
  let runArgs = args;
  if (moment !== undefined) {
    runArgs = args.filter((arg) => !arg.startsWith('--start='));
    if (moment) runArgs.push('--start=' + moment);
  }
  if (files) runArgs.unshift('--data=/user');
  keyQueue.length = 0;
  stats.presented = 0;
  stats.firstFrameMs = null;
  ++stats.runs;
  const run = {
    module: null, running: true, quit: false, printed: [], outputs, virtualClock, live: !virtualClock,
    files, kept: given, holding: stats.runs > 1 && !!moment, held: null, landing: !!moment,
  };
  setStatus(virtualClock ? 'Running under the virtual clock\u2026' : 'Starting\u2026');
  const made = createRun({
    args: runArgs, files, web: pageSide(run),
    events: {
      print: (line) => console.log(line),
      printErr: (line) => {
        messages.textContent += line + '\n';
        console.warn(line);
      },
      exit: (code) => ended(run, code),
      abort: (what) => {
        messages.textContent += 'morvademo: stopped: ' + what + '\n';
        ended(run, 'abort');
      },
    },
  });
  run.module = made.module;
  run.printed = made.printed;
  current = run;
}

// ---- The page opens --------------------------------------------------------------------------

// The sound queued up at once, between the run's wakes (just hidden; the worklet asking), as a run's step.
const topUp = () => whenShown(() => live() && sound.audio.begun && current.module._WebTopUpSound());
openScreen(view, $('picture'), { later: hostArguments(location.search).virtualClock });
barLook(setLook(addressLook(location.search) || 'sharp'));
sound.openSound((played, peak, silent) => {
  stats.played = played;
  stats.peak = Math.max(stats.peak, peak);
  // The worklet ran dry: noted in the record with the frames played then.
  if (silent > stats.silentFrames) stats.log.push(`${Math.round(performance.now())} silence ${silent} ${played}`);
  stats.silentFrames = silent;
}, showHint, topUp);
openKeys({
  running: () => !!(current && current.running),
  live,
  queue,
  fullscreen: toggleFullscreen,
  screenshot,
  toggleLook,
  startSound: sound.startSound,
  textScreen: () => stats.screenWidth === 640,
  lastScanCode: (code) => { stats.lastScanCode = code; },
}, view);

const replay = () => start({ startFrame: 0, kept: kept && kept.slice(0, 6), files: current && current.files });
const actions = {
  playPause: () => queue(Watching.pause),
  replay,
  previous: () => queue(Watching.back),
  next: () => queue(Watching.next),
  mute: () => queue(Watching.mute),
  volume: (db) => queue(volumeCode(db)),
  seek,
  // ←/→ on the position slider, as the page's own keys.
  step: (direction) => (live() ? queue(direction > 0 ? Watching.forward : Watching.rewind)
                               : seek(stats.demoFrames + direction * 350)),
  toggleLook,
  screenshot,
  share,
  fullscreen: toggleFullscreen,
};
// The Media Session's handlers cannot be called from outside: the tests call them here.
stats.mediaHandlers = {
  play: () => (stats.ended ? replay() : queue(Watching.play)),
  pause: () => queue(Watching.hold),
  previous: actions.previous,
  next: actions.next,
  seek,
  step: (seconds) => seek(stats.demoFrames + seconds * 70),
};
openMediaSession(stats.mediaHandlers);
openLifecycle((why) => {
  if (live()) {
    current.module._WebResync();
    stats.log.push(Math.round(performance.now()) + ' back ' + why);
  }
}, topUp, pageAway);
openOffline(() => setStatus('A new version is ready: reload the page to use it'));
window.addEventListener('hashchange', () => {
  const seconds = fragmentSeconds(location.hash);
  if (seconds !== null) seek(Math.floor(seconds * 70 + 1e-6));
});

// A directory the user picked: its top-level files replace the page's
// data for a new run (the demo names files in its own directory only).
$('data-picker').addEventListener('change', async (event) => {
  const picked = [];
  for (const file of event.target.files) {
    const parts = (file.webkitRelativePath || file.name).split('/');
    if (parts.length > 2) continue;
    picked.push([parts[parts.length - 1], new Uint8Array(await file.arrayBuffer())]);
  }
  event.target.value = '';
  if (current && current.running) {
    pendingFiles = picked;
    current.quit = true;
  } else {
    start({ files: picked });
  }
});

(self.morvademoChapters || Promise.resolve(null)).then((read) => {
  const given = read || table;
  const params = new URLSearchParams(location.search);
  // The table is the whole demo's with the data that comes with the page;
  // a run of a few scenes has a timeline of its own.
  table = { frames: given.frames || 0, chapters: params.has('scenes') ? [] : given.chapters || [] };
  openBar(table.chapters, table.frames, actions);
  fitView();
  start();
});
