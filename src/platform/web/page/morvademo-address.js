// The page's address: its parameters as the program's options, the moment
// it opens at (#t=SECONDS), the link that keeps the moment, and the list of
// parameters an error shows in place of the command line's usage.

// ?virtual=1&seed=7&scenes=torus&pace=none&frame-log=1 becomes
// --seed=7 --scenes=torus --pace=none --frame-log=/out/frame.log. Outputs
// are written inside the page and shown or offered when the run ends
// (png-frames=700,2000 as downloads of frame-700.png and frame-2000.png).
// The program leaves out, with one line on the console, the parameters
// that are none of its options (a shared link's utm_source, fbclid, ...).
const kOutputs = { 'frame-log': '/out/frame.log', wav: '/out/run.wav' };
// The options that take no value: ?no-setup, ?no-setup=1 and ?no-setup=0
// mean what a person means by them.
const kFlags = new Set(['no-setup', 'fullscreen', 'help', 'version']);
// The page's own: the clock, and the look (sharp or crt, as the window's
// --look), which the page draws itself.
const kPageParameters = new Set(['virtual', 'look']);
// The options that mean nothing in a page: a directory by path (the page's
// picker), the window's size and presentation.
const kWindowOnly = new Set(['data', 'scale', 'png-dir', 'present', 'scaling', 'av-offset']);

export function hostArguments(search) {
  const params = new URLSearchParams(search);
  const args = [];
  const outputs = {};
  let virtualClock = false;
  for (const [name, value] of params) {
    if (name === 'virtual') {
      virtualClock = value !== '0';
    } else if (kPageParameters.has(name)) {
      continue;
    } else if (name in kOutputs) {
      if (value !== '0') outputs[name] = kOutputs[name];
    } else if (kFlags.has(name)) {
      if (value !== '0') args.push('--' + name);
    } else if (value === '') {
      args.push('--' + name);
    } else {
      args.push('--' + name + '=' + value);
    }
  }
  if (params.has('png-frames') && !params.has('png-dir')) {
    outputs['png-dir'] = '/out/png';
    args.push('--png-dir=' + outputs['png-dir']);
  }
  if (virtualClock && Object.keys(outputs).length === 0) outputs['frame-log'] = kOutputs['frame-log'];
  for (const [name, path] of Object.entries(outputs)) if (name in kOutputs) args.push('--' + name + '=' + path);
  return { args, outputs, virtualClock: Object.keys(outputs).length > 0, render: params.has('render') };
}

// The look the address asks for: 'sharp' (the default) or 'crt'; null for
// anything else.
export function addressLook(search) {
  const look = new URLSearchParams(search).get('look');
  if (look === null || look === '' || look === 'sharp') return 'sharp';
  return look === 'crt' ? 'crt' : null;
}

// #t=SECONDS, as media fragments write it: seconds (62, 62.5), mm:ss or
// hh:mm:ss, with or without "npt:"; null when there is none or it is not a
// time.
export function fragmentSeconds(hash) {
  const text = new URLSearchParams(hash.replace(/^#/, '')).get('t');
  if (text === null) return null;
  const match = /^(?:npt:)?(?:(\d+):)?(?:(\d+):)?(\d+(?:\.\d+)?)(?:,.*)?$/.exec(text.trim());
  if (!match) return null;
  const parts = [match[1], match[2]].filter((p) => p !== undefined).map(Number);
  let seconds = Number(match[3]);
  let scale = 60;
  for (const part of parts.reverse()) {
    seconds += part * scale;
    scale *= 60;
  }
  return Number.isFinite(seconds) ? seconds : null;
}

// The --start value that lands on displayed frame r: its milliseconds
// rounded up, so the option's rule (ms x 70 / 1000, rounded down) gives r.
export function startForFrame(r) {
  const ms = Math.ceil(r * 1000 / 70);
  return (Math.floor(ms / 1000)) + '.' + String(ms % 1000).padStart(3, '0');
}

// This page's address at displayed frame r: the same parameters, #t= the
// whole seconds.
export function momentLink(r) {
  const url = new URL(location.href);
  const params = new URLSearchParams(url.hash.replace(/^#/, ''));
  params.set('t', String(Math.floor(r / 70)));
  url.hash = params.toString();
  return url.href;
}

let shownSecond = -1;

// Keeps #t= in the address while the demo plays, once a second at most and
// in place (never an entry in the history per second).
export function keepMoment(r) {
  const second = Math.floor(r / 70);
  if (second === shownSecond) return;
  shownSecond = second;
  try {
    history.replaceState(history.state, '', momentLink(r));
  } catch (error) { /* the browser throttles bursts: the next second tries again */ }
}

// The program's message on a bad option in the address's words: its own
// line with the options named as parameters, then the parameters the page
// takes, from the usage the program printed after it.
export function addressUsage(lines) {
  const at = lines.findIndex((line) => /^usage: /.test(line));
  if (at < 0) return lines;
  const out = lines.slice(0, at).map((line) => line.replace(/--([a-z][a-z-]*)/g, '$1'));
  out.push('address parameters (?name=value&name=value...):');
  let skipping = false;  // the continuation lines of an option left out
  for (const line of lines.slice(at + 1)) {
    if (line === '') break;  // the usage ends; the keys and exit codes follow it
    const option = /^ {2}--([a-z-]+)(?:, --([a-z-]+))?( [^ ]+)? +(.*)$/.exec(line);
    if (!option) {
      if (!skipping) out.push(line);
      continue;
    }
    const [, name, other, value, what] = option;
    skipping = kWindowOnly.has(name);
    if (skipping) continue;
    let shown = other ? `${name}, ${other}` : name + (value ? '=' + value.trim() : '');
    if (name in kOutputs) shown = name + '=1';
    out.push(('  ' + shown + ' ').padEnd(24) + what);
  }
  out.push('  virtual=1             the virtual clock: the frame log, shown when the run ends');
  out.push('  #t=SECONDS            open at that moment of the demo (mm:ss too)');
  return out;
}

// The look in the address (look=crt, or none for the sharp one), in place,
// so that a reload and a shared link keep it.
export function keepLook(look) {
  const url = new URL(location.href);
  if (look === 'crt') url.searchParams.set('look', 'crt'); else url.searchParams.delete('look');
  if (url.href === location.href) return;
  try {
    history.replaceState(history.state, '', url.href);
  } catch (error) { /* throttled: the next toggle tries again */ }
}
