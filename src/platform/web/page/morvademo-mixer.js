// The mixer worker: the music of a virtual run that no one hears, mixed
// beside the run rather than in it. It makes an instance of the very
// program the page compiled (the module is handed over, not fetched again),
// opens the module's bytes with the sound kit's own settings and mixes it
// from its start, sending the order, pattern and row after each 630-frame
// slice back in batches. It keeps at most kAheadSlices ahead of the slice
// the run has taken, so a module that never ends costs no more memory than
// the start of one. Any failure is sent as one message, and the run mixes
// on by itself from there.
importScripts('morvademo.js');

const kFirstSlices = 32;    // the first batch small, to reach the run soon
const kBatchSlices = 256;
const kAheadSlices = 2048;  // about 29 s of music; the kit keeps 4,096 slices

let program = null;
let player = 0;
let rowsAt = 0;
let next = 0;    // slices mixed and sent
let credit = 0;  // the slice the worker may mix up to, not included
let failAfter = -1;  // a test's: the batches sent before the worker fails

function fail(why) {
  postMessage({ failed: String(why) });
  credit = -1;
  close();
}

// One batch a task: a message leaves the worker only when its task ends, so
// each batch is sent before the next is mixed. The next task comes through
// a channel of the worker's own, with none of a chained timer's 4 ms.
const turn = new MessageChannel();
let mixing = false;  // a batch is due in the next task

function mixBatch() {
  mixing = false;
  if (credit <= next) return;
  try {
    if (failAfter-- === 0) return fail('the failure the test asked for');
    const slices = Math.min(next === 0 ? kFirstSlices : kBatchSlices, credit - next);
    const mixed = program._MusicRowsMix(player, slices, rowsAt);
    if (mixed !== slices) return fail('the mixer stopped at slice ' + (next + mixed));
    const rows = program.HEAPU16.slice(rowsAt >> 1, (rowsAt >> 1) + 3 * slices);
    postMessage({ first: next, rows }, [rows.buffer]);
    next += slices;
    mixAhead();
  } catch (error) {
    fail(error);
  }
}
turn.port1.onmessage = mixBatch;

function mixAhead() {
  if (mixing || credit <= next) return;
  mixing = true;
  turn.port2.postMessage(0);
}

// The program's instance, made as the run begins (its module and data the
// page's own), so that it is ready when the run's music starts.
async function instantiate({ compiled, data }) {
  return createMorvademo({
    noInitialRun: true,
    arguments: [],
    print: () => {},
    printErr: () => {},
    getPreloadedPackage: () => data,
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), fail);
      return {};
    },
    onAbort: fail,
  });
}

async function start(made, { module, rate, failAfter: given }) {
  failAfter = given;
  program = await made;
  const at = program._malloc(module.length);
  rowsAt = program._malloc(kBatchSlices * 3 * 2);
  if (!at || !rowsAt) return fail('no memory for the module');
  program.HEAPU8.set(module, at);
  player = program._MusicRowsOpen(at, module.length, rate);
  if (!player) return fail('the module did not open');
  if (credit === 0) credit = kAheadSlices;
  mixAhead();
}

let made = null;
onmessage = ({ data }) => {
  if (data.compiled) {
    made = instantiate(data);
    made.catch(fail);
  } else if (data.module) {
    start(made, data).catch(fail);
  } else if (data.taken !== undefined && credit >= 0) {
    credit = Math.max(credit, data.taken + kAheadSlices);
    if (player) mixAhead();
  }
};
