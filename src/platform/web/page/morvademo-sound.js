// The page's sound: one AudioContext for the page's life, a worklet
// (morvademo-audio.js) per run of the program, and the gain the volume
// controls set. A user gesture lets the context run: a key, a click, or
// the end of a tap (pointerup; a touch's pointerdown carries no activation).

export const audio = {
  context: null, node: null, gainNode: null, gain: 1, channels: 2, bits: 16,
  played: 0, playedAt: 0, posted: 0, begun: false, held: false, epoch: 0,
};

let report = () => {};
let stateChanged = () => {};
let hungry = () => {};

// `onReport(played, peak, silent)` follows the worklet's reports;
// `onState()` the context's state (the hint, the bar); `onLow()` the
// worklet's call for more sound, its queue nearly played.
export function openSound(onReport, onState, onLow) {
  report = onReport;
  stateChanged = onState;
  hungry = onLow;
}

export function audioState() {
  return audio.context ? audio.context.state : 'none';
}

export function startSound() {
  if (audio.context && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
}

export async function audioOpen(rate, channels, bits) {
  try {
    if (!window.AudioContext || !window.AudioWorkletNode) return 0;
    if (!audio.context || audio.context.sampleRate !== rate || audio.context.state === 'closed') {
      if (audio.context) audio.context.close().catch(() => {});
      audio.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
      audio.context.onstatechange = () => stateChanged();
      await audio.context.audioWorklet.addModule('morvademo-audio.js');
    }
    audio.node = new AudioWorkletNode(audio.context, 'morvademo-fifo',
                                      { numberOfInputs: 0, outputChannelCount: [2] });
    audio.node.port.onmessage = (event) => {
      const message = event.data;
      if (message.epoch !== audio.epoch) return;  // from before the last begin
      if (message.low) {
        hungry();
        return;
      }
      audio.played = message.played;
      audio.playedAt = message.time;
      report(message.played, message.peak, message.silent);
    };
    // The volume sets the gain of what is heard, never the samples.
    audio.gainNode = new GainNode(audio.context, { gain: audio.gain });
    audio.node.connect(audio.gainNode).connect(audio.context.destination);
    Object.assign(audio, { channels, bits, played: 0, posted: 0, begun: false, held: false });
    startSound();
    stateChanged();
    return 1;
  } catch (error) {
    console.warn('morvademo: Web Audio failed:', error);
    return 0;
  }
}

// The worklet plays from here on, what it had queued dropped (the start
// of the sound, and the frame a jump lands on).
export function audioBegin() {
  audio.begun = true;
  audio.played = 0;
  audio.posted = 0;
  audio.playedAt = audio.context.currentTime;
  audio.node.port.postMessage({ begin: true, epoch: ++audio.epoch });
}

// Paused or jumping the worklet plays silence and keeps its queue; let go,
// it plays on from where it stood.
export function audioHold(held) {
  audio.held = held;
  if (!audio.node) return;
  audio.node.port.postMessage({ hold: held });
  if (!held) audio.playedAt = audio.context.currentTime;
}

// Back from a freeze: the worklet skips the music it missed.
export function audioSkip(frames) {
  if (audio.node) audio.node.port.postMessage({ skip: frames });
}

export function audioGain(gain) {
  audio.gain = gain;
  if (audio.gainNode) audio.gainNode.gain.value = gain;
}

// Frames played so far, carried on from the worklet's last report by the
// context's clock (not while held). A busy page reads the worklet's reports
// late, a tenth of a second and more: the context's clock covers that (it
// stands when the worklet does, frozen or suspended), up to a second.
export function audioPlayed() {
  if (!audio.begun) return 0;
  if (audio.held) return audio.played;
  const since = Math.max(0, audio.context.currentTime - audio.playedAt) * audio.context.sampleRate;
  return audio.played + Math.min(since, audio.context.sampleRate);
}

export function audioLatency() {
  if (!audio.context) return 0;
  return ((audio.context.outputLatency || 0) + (audio.context.baseLatency || 0)) * audio.context.sampleRate;
}

// 16-bit stereo from the demo to the output's format (8 bits keeps the
// top byte; mono is the mean of both channels), as floats for the worklet.
export function audioPost(stereo) {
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

export function audioStop() {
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
  stateChanged();
}
