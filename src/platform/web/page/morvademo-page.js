// The page around the demo: it turns the address's parameters into the
// host's options, owns the canvas (4:3, sharp scaling), the keys (PC scan
// codes for the demo, the watching keys for the host; F11, Alt+Enter and
// F12 for the page), the AudioContext with its worklet and its volume, the
// title and status line, the back key's reload, and the file picker for a
// user's own data. The browser host (web_host.cpp) reaches it as Module.web.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const screenBox = $('screen');
  const view = $('view');
  const hint = $('hint');
  const statusLine = $('status');
  const messages = $('messages');
  const frameLogBox = $('frame-log');
  const downloads = $('downloads');
  const keysLine = $('keys');

  // ---- The address's parameters as the host's options ----------------------------------

  // ?virtual=1&seed=7&scenes=torus&pace=none&frame-log=1 becomes
  // --seed 7 --scenes torus --pace none --frame-log /out/frame.log. Outputs
  // are written inside the page and shown or offered when the run ends
  // (png-frames=700,2000 as downloads of frame-700.png and frame-2000.png).
  const kOutputs = { 'frame-log': '/out/frame.log', wav: '/out/run.wav' };
  // The options that take no value: ?no-setup, ?no-setup=1 and ?no-setup=0
  // mean what a person means by them.
  const kFlags = new Set(['no-setup', 'fullscreen', 'help', 'version']);
  function hostArguments(search) {
    const params = new URLSearchParams(search);
    const args = [];
    const outputs = {};
    let virtualClock = false;
    for (const [name, value] of params) {
      if (name === 'virtual') {
        virtualClock = value !== '0';
      } else if (name in kOutputs) {
        if (value !== '0') outputs[name] = kOutputs[name];
      } else if (kFlags.has(name)) {
        if (value !== '0') args.push('--' + name);
      } else if (value === '') {
        args.push('--' + name);
      } else {
        args.push('--' + name, value);
      }
    }
    if (params.has('png-frames') && !params.has('png-dir')) {
      outputs['png-dir'] = '/out/png';
      args.push('--png-dir', outputs['png-dir']);
    }
    if (virtualClock && Object.keys(outputs).length === 0) outputs['frame-log'] = kOutputs['frame-log'];
    for (const [name, path] of Object.entries(outputs)) if (name in kOutputs) args.push('--' + name, path);
    return { args, outputs, virtualClock: Object.keys(outputs).length > 0, render: params.has('render') };
  }

  // ---- The screen ---------------------------------------------------------------------------

  // The picture as the demo left it (320x200, text mode 640x400), enlarged
  // by whole factors without blending, then scaled the rest of the way to
  // the 4:3 view with a linear blend: crisp pixels, soft seams only.
  const source = document.createElement('canvas');
  const sourceContext = source.getContext('2d');
  const enlarged = document.createElement('canvas');
  const enlargedContext = enlarged.getContext('2d');
  const viewContext = view.getContext('2d', { alpha: false });

  function fitView() {
    const ratio = window.devicePixelRatio || 1;
    const box = screenBox.getBoundingClientRect();
    let width = box.width, height = box.height;
    if (width * 3 > height * 4) width = height * 4 / 3; else height = width * 3 / 4;
    width = Math.max(1, Math.floor(width)), height = Math.max(1, Math.floor(height));
    view.style.width = width + 'px';
    view.style.height = height + 'px';
    view.width = Math.max(1, Math.round(width * ratio));
    view.height = Math.max(1, Math.round(height * ratio));
    drawView();
  }

  function drawView() {
    if (source.width === 0 || source.height === 0) return;
    const fx = Math.max(1, Math.floor(view.width / source.width));
    const fy = Math.max(1, Math.floor(view.height / source.height));
    if (enlarged.width !== source.width * fx || enlarged.height !== source.height * fy) {
      enlarged.width = source.width * fx;
      enlarged.height = source.height * fy;
    }
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(source, 0, 0, enlarged.width, enlarged.height);
    viewContext.imageSmoothingEnabled = true;
    viewContext.imageSmoothingQuality = 'low';
    viewContext.drawImage(enlarged, 0, 0, view.width, view.height);
  }

  const stats = {
    presented: 0, screenWidth: 0, row: -1, frameCount: 0, peak: 0, silentFrames: 0, lastScanCode: -1,
    firstFrameMs: null, exitCode: null, demoFrames: 0, gain: 1, played: 0,
    log: [],  // the host's events: "MS WHAT ...", as the window's test log
    audioState: () => (audio.context ? audio.context.state : 'none'),
  };
  window.morvademo = stats;

  function present(rgba, width, height) {
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
    }
    sourceContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    drawView();
    if (stats.firstFrameMs === null) stats.firstFrameMs = performance.now();
    ++stats.presented;
    stats.screenWidth = width;
  }

  // The view follows its box: the window, full screen, messages below it.
  new ResizeObserver(fitView).observe(screenBox);

  // In full screen the browser keeps Esc for leaving it; where it can lend
  // the key to the page (the keyboard lock), Esc goes on reaching the demo,
  // and holding it leaves full screen.
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().then(() => {
        if (navigator.keyboard && navigator.keyboard.lock) return navigator.keyboard.lock(['Escape']);
        return null;
      }).catch(() => {});
    }
  }
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
  });
  $('fullscreen').addEventListener('click', () => {
    toggleFullscreen();
    view.focus();
  });

  // ---- Keys ---------------------------------------------------------------------------------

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
  const keyQueue = [];
  const pageKeys = new Set();  // keys the page took, so their release stays with it
  const pressed = new Set();   // keys pressed in this page: a release of another (the key
                               // that loaded it, back's B) reaches nothing

  // The watching keys, as in the window, by the codes the host knows them
  // by (after the scan codes): pause, skip, back, louder, softer, mute.
  // Letters and signs go by the key's meaning, the others by its place.
  // With Ctrl, Alt or the system key held a key is not one of them.
  function watchingKey(event) {
    if (event.ctrlKey || event.altKey || event.metaKey) return 0;
    const code = event.code, key = event.key;
    if (code === 'Space' || code === 'Pause') return 0x101;
    if (code === 'PageDown' || key === 'n' || key === 'N') return 0x102;
    if (code === 'PageUp' || key === 'b' || key === 'B') return 0x103;
    if (key === '+' || key === '=' || code === 'NumpadAdd') return 0x104;
    if (key === '-' || code === 'NumpadSubtract') return 0x105;
    if (key === 'm' || key === 'M') return 0x106;
    return 0;
  }

  function onKey(event) {
    const down = event.type === 'keydown';
    if (down) startSound();
    if (event.target && event.target.tagName === 'INPUT') return;
    const code = event.code;
    if (down) {
      if (event.repeat) {
        if (code in kScanCodes || watchingKey(event)) event.preventDefault();
        return;
      }
      pressed.add(code);
      if (code === 'F11' || ((code === 'Enter' || code === 'NumpadEnter') && event.altKey)) {
        event.preventDefault();
        pageKeys.add(code);
        toggleFullscreen();
        return;
      }
      if (code === 'F12') {
        event.preventDefault();
        pageKeys.add(code);
        if (current && current.running) current.module._WebScreenshot();
        return;
      }
      const watching = watchingKey(event);
      if (watching && current && current.running && !current.virtualClock) {
        event.preventDefault();
        pageKeys.add(code);
        keyQueue.push(watching);
        return;
      }
    } else if (!pressed.delete(code)) {
      return;
    } else if (pageKeys.has(code)) {
      pageKeys.delete(code);
      event.preventDefault();
      return;
    }
    const scan = kScanCodes[code];
    if (scan === undefined || !current || !current.running) return;
    event.preventDefault();
    keyQueue.push(down ? scan : scan | 0x80);
    stats.lastScanCode = down ? scan : scan | 0x80;
  }
  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKey);
  view.addEventListener('pointerdown', () => {
    startSound();
    view.focus();
  });

  // ---- Sound ----------------------------------------------------------------------------------

  const audio = {
    context: null, node: null, gainNode: null, gain: 1, channels: 2, bits: 16,
    played: 0, playedAt: 0, posted: 0, begun: false, held: false, epoch: 0,
  };

  function showHint() {
    hint.hidden = !(audio.node && audio.context && audio.context.state !== 'running');
  }

  // A user gesture (a key, the set-up dialogue's Enter, a click) lets the
  // AudioContext run.
  function startSound() {
    if (audio.context && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
  }

  async function audioOpen(rate, channels, bits) {
    try {
      if (!window.AudioContext || !window.AudioWorkletNode) return 0;
      if (!audio.context || audio.context.sampleRate !== rate || audio.context.state === 'closed') {
        if (audio.context) audio.context.close().catch(() => {});
        audio.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
        audio.context.onstatechange = showHint;
        await audio.context.audioWorklet.addModule('morvademo-audio.js');
      }
      audio.node = new AudioWorkletNode(audio.context, 'morvademo-fifo',
                                        { numberOfInputs: 0, outputChannelCount: [2] });
      audio.node.port.onmessage = (event) => {
        const report = event.data;
        if (report.epoch !== audio.epoch) return;  // from before the last begin
        audio.played = report.played;
        stats.played = report.played;
        audio.playedAt = report.time;
        stats.peak = Math.max(stats.peak, report.peak);
        stats.silentFrames = report.silent;
      };
      // The volume keys set the gain of what is heard, never the samples.
      audio.gainNode = new GainNode(audio.context, { gain: audio.gain });
      audio.node.connect(audio.gainNode).connect(audio.context.destination);
      audio.channels = channels;
      audio.bits = bits;
      audio.played = 0;
      audio.posted = 0;
      audio.begun = false;
      audio.held = false;
      startSound();
      showHint();
      return 1;
    } catch (error) {
      console.warn('morvademo: Web Audio failed:', error);
      return 0;
    }
  }

  // The worklet plays from here on, what it had queued dropped (the start
  // of the sound, and the frame a jump lands on).
  function audioBegin() {
    audio.begun = true;
    audio.played = 0;
    audio.posted = 0;
    audio.playedAt = audio.context.currentTime;
    audio.node.port.postMessage({ begin: true, epoch: ++audio.epoch });
  }

  // Paused or jumping the worklet plays silence and keeps its queue; let go,
  // it plays on from where it stood.
  function audioHold(held) {
    audio.held = held;
    if (!audio.node) return;
    audio.node.port.postMessage({ hold: held });
    if (!held) audio.playedAt = audio.context.currentTime;
  }

  function audioGain(gain) {
    audio.gain = gain;
    stats.gain = gain;
    if (audio.gainNode) audio.gainNode.gain.value = gain;
  }

  // Frames played so far, carried on from the worklet's last report by the
  // context's clock (not while held).
  function audioPlayed() {
    if (!audio.begun) return 0;
    if (audio.held) return audio.played;
    const since = Math.max(0, audio.context.currentTime - audio.playedAt) * audio.context.sampleRate;
    return audio.played + Math.min(since, audio.context.sampleRate / 10);
  }

  function audioLatency() {
    if (!audio.context) return 0;
    return ((audio.context.outputLatency || 0) + (audio.context.baseLatency || 0)) * audio.context.sampleRate;
  }

  // 16-bit stereo from the demo to the output's format (8 bits keeps the
  // top byte; mono is the mean of both channels), as floats for the worklet.
  function audioPost(stereo) {
    const frames = stereo.length >> 1;
    const out = new Float32Array(frames * 2);
    const quantise = audio.bits === 8 ? (v) => (v >> 8) / 128 : (v) => v / 32768;
    for (let i = 0; i < frames; ++i) {
      let l = stereo[2 * i], r = stereo[2 * i + 1];
      if (audio.channels === 1) l = r = (l + r) >> 1;
      out[2 * i] = quantise(l);
      out[2 * i + 1] = quantise(r);
    }
    audio.posted += frames;
    audio.node.port.postMessage({ samples: out }, [out.buffer]);
  }

  function audioStop() {
    if (audio.node) {
      audio.node.port.postMessage({ stop: true });
      audio.node.disconnect();
      audio.node = null;
    }
    if (audio.gainNode) {
      audio.gainNode.disconnect();
      audio.gainNode = null;
    }
    audio.begun = false;
    showHint();
  }

  // A hidden page's timers wake once a second: the sound is queued further
  // ahead at once, so that it plays on without a gap.
  document.addEventListener('visibilitychange', () => {
    if (document.hidden && current && current.running && audio.begun) current.module._WebTopUpSound();
  });

  // ---- Runs -------------------------------------------------------------------------------------

  let current = null;       // { module, running, outputs }
  let pendingFiles = null;  // a picked data directory waiting for the run to end

  // What the back key's reload hands to the page it loads (the volume, mute
  // and the sound chosen), read and removed as the page starts, so a later
  // load starts afresh; only the first run of this page takes it.
  const kRestartItem = 'morvademo-restart';
  let kept = null;
  try {
    kept = JSON.parse(sessionStorage.getItem(kRestartItem));
    sessionStorage.removeItem(kRestartItem);
  } catch (error) {
    kept = null;
  }

  // Back: the page's address again with start=SCENE in place of its start
  // (its other parameters, the scene list too, as they are), replacing this
  // page in the history; the new page shares nothing with this run but what
  // it is handed.
  function restart(scene, keep) {
    try {
      sessionStorage.setItem(kRestartItem, JSON.stringify(keep));
    } catch (error) { /* no storage: the new run starts at full volume */ }
    const params = new URLSearchParams(location.search);
    params.set('start', scene);
    location.replace(location.pathname + '?' + params.toString());
  }

  function setStatus(text) {
    if (statusLine.textContent !== text) statusLine.textContent = text;
  }

  function ended(run, code) {
    if (!run.running) return;
    run.running = false;
    audioStop();
    stats.exitCode = code;
    // A run that never showed a screen (?help, ?version) shows what it printed.
    if (!run.virtualClock && stats.presented === 0 && run.printed.length) messages.textContent += run.printed.join('\n') + '\n';
    const log = run.outputs['frame-log'];
    if (log) {
      try {
        frameLogBox.textContent = run.module.FS.readFile(log, { encoding: 'utf8' });
      } catch (error) {
        frameLogBox.textContent = '';
      }
      frameLogBox.hidden = false;
    }
    if (run.outputs.wav) {
      try {
        const bytes = run.module.FS.readFile(run.outputs.wav);
        offerDownload(new Blob([bytes], { type: 'audio/wav' }), 'run.wav');
      } catch (error) { /* the host has said why on standard error */ }
    }
    if (run.outputs['png-dir']) {
      try {
        for (const name of run.module.FS.readdir(run.outputs['png-dir']).sort()) {
          if (!name.endsWith('.png')) continue;
          const bytes = run.module.FS.readFile(run.outputs['png-dir'] + '/' + name);
          offerDownload(new Blob([bytes], { type: 'image/png' }), name);
        }
      } catch (error) { /* the host has said why on standard error */ }
    }
    setStatus('Ended (exit ' + code + ')');
    document.title = 'exit ' + code;
    if (pendingFiles) {
      const files = pendingFiles;
      pendingFiles = null;
      start(files);
    }
  }

  function offerDownload(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.textContent = name;
    downloads.appendChild(link);
  }

  function saveFiles(run, paths) {
    for (const path of paths) {
      const name = path.slice(path.lastIndexOf('/') + 1);
      const blob = new Blob([run.module.FS.readFile(path)], { type: 'image/png' });
      run.module.FS.unlink(path);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }
  }

  // One run of the program; `files` is a user's data directory ([name,
  // bytes] pairs) or null for the data that comes with the page.
  function start(files) {
    const { args, outputs, virtualClock, render } = hostArguments(location.search);
    if (render) {
      // A page cannot start the video encoder; the program's own code for a
      // missing ffmpeg.
      messages.textContent = 'morvademo: --render needs the ffmpeg program, which a web page cannot ' +
                             'start: use the native program (build/release/morvademo --render FILE)\n';
      stats.exitCode = 69;
      document.title = 'exit 69';
      setStatus('Ended (exit 69)');
      return;
    }
    if (files) args.unshift('--data', '/user');
    keyQueue.length = 0;
    messages.textContent = '';
    frameLogBox.hidden = true;
    document.title = 'morvademo';
    stats.exitCode = null;
    const run = { module: null, running: true, outputs, virtualClock, quit: false, printed: [] };
    stats.presented = 0;
    stats.firstFrameMs = null;
    current = run;
    setStatus(virtualClock ? 'Running under the virtual clock…' : 'Starting…');
    const web = {
      nextKey: () => (keyQueue.length ? keyQueue.shift() : -1),
      quitRequested: () => run.quit,
      present,
      status: (row, frameCount, demoFrames) => {
        stats.row = row;
        stats.frameCount = frameCount;
        stats.demoFrames = demoFrames;
      },
      // The window's title: program, scene, demo time, paused, volume; the
      // status line shows it without the program's name.
      title: (text) => {
        document.title = text;
        setStatus(text.replace(/^morvademo \u2014 /, ''));
      },
      keysHint: (text) => {
        keysLine.textContent = text.replace(/^keys: /, 'Keys: ');
        keysLine.hidden = false;
      },
      hostLog: (line) => stats.log.push(Math.round(performance.now()) + ' ' + line),
      kept: () => {
        const given = kept;
        kept = null;
        return given;
      },
      restart,
      hidden: () => document.hidden,
      audioOpen, audioRunning: () => !!(audio.context && audio.context.state === 'running'),
      audioBegin, audioHold, audioGain, audioPlayed, audioLatency, audioPost, audioStop,
      saveFiles: (paths) => saveFiles(run, paths),
    };
    // The object handed over becomes the program's Module: FS and the
    // exported procedures appear on it.
    const module = {
      arguments: args,
      web,
      print: (line) => {
        run.printed.push(line);
        console.log(line);
      },
      printErr: (line) => {
        messages.textContent += line + '\n';
        console.warn(line);
      },
      preRun: [() => {
        module.FS.mkdir('/out');
        module.FS.mkdir('/shots');
        if (files) {
          module.FS.mkdir('/user');
          for (const [name, bytes] of files) module.FS.writeFile('/user/' + name, bytes);
        }
      }],
      onExit: (code) => ended(run, code),
      onAbort: (what) => {
        messages.textContent += 'morvademo: stopped: ' + what + '\n';
        ended(run, 'abort');
      },
    };
    run.module = module;
    createMorvademo(module).catch((error) => {
      messages.textContent += 'morvademo: the program did not load: ' + error + '\n';
      ended(run, 'abort');
    });
  }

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
      start(picked);
    }
  });

  fitView();
  start(null);
})();
