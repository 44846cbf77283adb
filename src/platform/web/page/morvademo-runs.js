// Runs of the program. The page fetches the data and compiles the wasm
// once; every run is a fresh instance of the module (its own memory, its
// own start-up) made from them at once, so a seek backward, back and
// replay start a new run without a reload, and a new build's files never
// mix with a running page's.

import { hostArguments } from './morvademo-address.js';

let program = null;

// The page's one message channel: a run's steps hand the page its turn
// through it and go on in the task that follows, with none of the 4 ms a
// browser puts between chained timers.
const channel = new MessageChannel();
const waking = [];
channel.port1.onmessage = () => whenShown(waking.shift());

export function yieldToPage(wake) {
  waking.push(wake);
  channel.port2.postMessage(0);
}

// From pagehide to pageshow a run takes no step: the page is on its way
// into the back-forward cache, and a step then could set the address's
// moment (#t=, history.replaceState), which the browser takes as an event
// of a page it has put away and answers by throwing the page out of its
// cache. The steps asked for meanwhile are taken, in order, when the page
// is shown again; the 70 Hz timeline then catches up as after a freeze.
let away = false;
const parked = [];

export function whenShown(step) {
  if (away) parked.push(step);
  else step();
}

export function pageAway(isAway) {
  away = isAway;
  while (!away && parked.length) parked.shift()();
}

// The compiled program and its data, fetched once per page: the load the
// page's html started as it was parsed, or a fresh one after a failure.
export function loadProgram() {
  if (!program) {
    program = self.morvademoProgram || self.morvademoFetchProgram();
    self.morvademoProgram = null;
    program.catch(() => { program = null; });
    // The first run's mixer worker starts with the page (in its html, as
    // early as can be), when its address asks for a run no one hears: a
    // worker's start takes turns of the page's thread, which a run leaves
    // to the page only now and then.
    const early = self.morvademoEarlyMixer;
    self.morvademoEarlyMixer = null;
    if (!firstMixer && self.morvademoMixerTest !== 'off' && unheardVirtualRun(hostArguments(location.search).args))
      firstMixer = mixerWorker(program, early);
    else if (early) early.terminate();
  }
  return program;
}

// The last run's start (its instance made, the data in place) and its end,
// in the page's timeline, for the benchmarks to split a run's time from
// the page's own.
function mark(name) {
  performance.clearMarks(name);
  performance.mark(name);
}

// The rows of a run's music from the mixer worker (morvademo-mixer.js), for
// a virtual run no one hears. The worker starts with a run whose options
// promise one, so that it is ready when the music starts; the host alone
// decides whether it takes it. The host hands over the module's bytes as
// the music starts (start) and asks for each slice's rows in order (rows).
// Until the worker's rows overtake the run, the run mixes the slices
// itself; from then on it waits for a batch still on its way (whenRows). A
// worker that fails, or is silent while the run waits for it (kSilentMs), is
// given up, and the run mixes on by itself from where it is.
//
// The page's tests set self.morvademoMixerTest before the page runs: 'off'
// starts no worker, a number N has the worker fail after N batches. Each
// run's record (slices taken from the worker, slices mixed here, why the
// worker was given up) is self.morvademoMixerRecord.
const kAckSlices = 256;
const kSilentMs = 2000;

function unheardVirtualRun(args) {
  const given = (name) => args.some((arg) => arg === name || arg.startsWith(name + '='));
  return (given('--frame-log') || given('--png-frames')) && !given('--wav') && !given('--render');
}

// A mixer worker (`started`, or one made now), given the program once it
// is compiled; null when none can be made. Its messages are the run's to take (worker.onmessage).
function mixerWorker(loaded, started = null) {
  try {
    const worker = started || new Worker('morvademo-mixer.js');
    loaded.then(({ compiled, bytes }) => worker.postMessage({ compiled, data: bytes }), () => worker.terminate());
    return worker;
  } catch (error) {
    return null;
  }
}

let firstMixer = null;  // made with the page, for its first run

function rowsMixer(loaded, args) {
  const test = self.morvademoMixerTest;
  const record = { taken: 0, mixedHere: 0, gaveUp: null };
  self.morvademoMixerRecord = record;
  let worker = null;
  if (test !== 'off' && unheardVirtualRun(args)) {
    worker = firstMixer || mixerWorker(loaded);
    firstMixer = null;
  }
  let offered = false;  // the run handed the worker its module
  let taking = false;   // the run takes the worker's rows, and waits for them
  let acked = 0;
  let waiter = null;
  let timer = 0;
  const batches = [];
  const wake = () => {
    clearTimeout(timer);
    const waiting = waiter;
    waiter = null;
    if (waiting) waiting();
  };
  const giveUp = (why) => {
    if (!worker) return;
    record.gaveUp = why;
    if (why) console.warn('morvademo: the mixer worker stopped (' + why + '); the run mixes its music itself');
    worker.terminate();
    worker = null;
    batches.length = 0;
    wake();
  };
  const take = (slice, heap, at) => {
    if (!worker) return -1;
    while (batches.length && batches[0].first + batches[0].rows.length / 3 <= slice) batches.shift();
    if (slice >= acked + kAckSlices) {
      acked = slice;
      worker.postMessage({ taken: slice });
    }
    const batch = batches[0];
    if (!batch) return taking ? 0 : -1;
    if (batch.first > slice) return -1;
    taking = true;
    const from = (slice - batch.first) * 3;
    heap[at] = batch.rows[from];
    heap[at + 1] = batch.rows[from + 1];
    heap[at + 2] = batch.rows[from + 2];
    return 1;
  };
  if (worker) {
    let sent = 0;  // the slice the next batch begins at
    worker.onmessage = ({ data }) => {
      if (data.failed) return giveUp(data.failed);
      if (!(data.rows instanceof Uint16Array) || data.first !== sent || data.rows.length % 3) return giveUp('a batch out of order');
      sent += data.rows.length / 3;
      batches.push(data);
      wake();
    };
    worker.onerror = (event) => {
      event.preventDefault();
      giveUp(event.message || 'an error');
    };
    worker.onmessageerror = () => giveUp('a message it could not read');
  }
  return {
    // A message to a worker leaves the page's thread only when the page's
    // task has ended, and the run's start is a long one: so the run starts
    // after a turn of the page, once the worker has the program.
    handedOver() {
      return worker ? loaded.then(() => new Promise((resolve) => yieldToPage(resolve))) : Promise.resolve();
    },
    start(module, rate) {
      if (!worker) return false;
      offered = true;
      worker.postMessage({ module, rate, failAfter: typeof test === 'number' ? test : -1 });
      return true;
    },
    rows(slice, heap, at) {
      const got = take(slice, heap, at);
      if (got === 1) ++record.taken;
      else if (got === -1) ++record.mixedHere;
      return got;
    },
    starting() {
      return !!worker && offered && !taking;
    },
    whenRows(wakeUp) {
      waiter = wakeUp;
      timer = setTimeout(() => giveUp('silent for ' + kSilentMs + ' ms'), kSilentMs);
      if (!worker || batches.length) wake();
    },
    stop() {
      giveUp(null);
    },
  };
}

// One run: `args` the options, `web` the page's side, `files` a user's data
// directory ([name, bytes] pairs) or null; `events` print, printErr,
// exit(code) and abort(what). Returns the run's record.
export function createRun({ args, web, files, events }) {
  const run = { module: null, running: true, quit: false, printed: [] };
  const module = {
    arguments: args,
    web,
    print: (line) => {
      run.printed.push(line);
      events.print(line);
    },
    printErr: events.printErr,
    preRun: [() => {
      mark('morvademo-run-start');
      module.FS.mkdir('/out');
      module.FS.mkdir('/shots');
      if (files) {
        module.FS.mkdir('/user');
        for (const [name, bytes] of files) module.FS.writeFile('/user/' + name, bytes);
      }
    }],
    onExit: (code) => {
      mark('morvademo-run-end');
      if (module.mixer) module.mixer.stop();
      events.exit(code);
    },
    onAbort: (what) => {
      if (module.mixer) module.mixer.stop();
      events.abort(what);
    },
  };
  run.module = module;
  const loaded = loadProgram();
  module.mixer = rowsMixer(loaded, args);
  loaded.then(({ compiled, bytes }) => {
    // The data loader takes the page's one copy (the files are views into
    // it, never written), and the module instantiates the compiled wasm.
    module.getPreloadedPackage = () => bytes;
    module.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled),
                                                     (error) => events.abort(String(error)));
      return {};
    };
    return module.mixer.handedOver().then(() => createMorvademo(module));
  }).catch((error) => events.abort('the program did not load: ' + error));
  return run;
}

// The outputs a virtual run leaves in the page: its frame log shown, its
// WAV and PNG frames offered as downloads.
export function collectOutputs(run, outputs, show, offer) {
  const fs = run.module.FS;
  const log = outputs['frame-log'];
  if (log) {
    let text = '';
    try {
      text = fs.readFile(log, { encoding: 'utf8' });
    } catch (error) { /* the host has said why on standard error */ }
    show(text);
  }
  if (outputs.wav) {
    try {
      offer(new Blob([fs.readFile(outputs.wav)], { type: 'audio/wav' }), 'run.wav');
    } catch (error) { /* the host has said why on standard error */ }
  }
  if (outputs['png-dir']) {
    try {
      for (const name of fs.readdir(outputs['png-dir']).sort()) {
        if (!name.endsWith('.png')) continue;
        offer(new Blob([fs.readFile(outputs['png-dir'] + '/' + name)], { type: 'image/png' }), name);
      }
    } catch (error) { /* the host has said why on standard error */ }
  }
}

// The frame log in `element`, in blocks of lines that the browser lays out
// only once they are scrolled into view: a whole run's 5,000 lines laid out
// at once cost the page more than the run's last scene. The element's text
// is the log's, unchanged.
const kLogBlockLines = 256;
export function showLog(element, text) {
  const lines = text.split(/(?<=\n)/);
  const blocks = document.createDocumentFragment();
  for (let i = 0; i < lines.length; i += kLogBlockLines) {
    const part = lines.slice(i, i + kLogBlockLines);
    const block = document.createElement('span');
    block.className = 'log-block';
    block.style.containIntrinsicBlockSize = `auto ${part.length}lh`;
    block.textContent = part.join('');
    blocks.appendChild(block);
  }
  element.replaceChildren(blocks);
}

// Files the program wrote for the page to save (F12's screenshots), each
// taken out of its memory and downloaded; `replace(name)` may give a
// picture of the page's own instead (the 4:3 shot in the CRT look).
export async function saveFiles(run, paths, replace) {
  const files = paths.map((path) => {
    const blob = new Blob([run.module.FS.readFile(path)], { type: 'image/png' });
    run.module.FS.unlink(path);
    return [path.slice(path.lastIndexOf('/') + 1), blob];
  });
  for (const [name, blob] of files) {
    const own = await replace(name);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(own || blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
}

// The program's usage, from a run of its own with --help, for an error
// the page finds itself.
export function usageLines() {
  return new Promise((resolve) => {
    const made = createRun({
      args: ['--help'], files: null, web: {},
      events: { print: () => {}, printErr: () => {}, exit: () => resolve(made.printed), abort: () => resolve([]) },
    });
  });
}
