// The page's sound output: a FIFO of stereo blocks posted by the demo's
// thread, played in the audio rendering thread. It keeps to the audio
// clock: when the FIFO runs dry the missed time is counted, and as much of
// the late sound is dropped when it comes, so what is heard stays in step
// with the picture; a page back from a freeze has it skip the music it
// missed the same way. Held (a pause, a jump) it plays silence and keeps its
// queue and its count. It reports the frames played (with the context time
// at the end of that block), the loudest sample and the frames it had to
// play as silence, under the number of the begin they count from. When
// less than a tenth of a second is left queued it asks the page for more,
// once until more comes: a message reaches a hidden page at once, where
// the page's timers wake only once a second, and the first of them may come
// after a queue filled for a page in front has run out.
const kLowFrames = Math.round(sampleRate / 10);

class MorvademoFifo extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;
    this.active = false;
    this.waiting = false;
    this.held = false;
    this.epoch = 0;
    this.stopped = false;
    this.played = 0;
    this.missed = 0;
    this.silent = 0;
    this.peak = 0;
    this.blocks = 0;
    this.queued = 0;  // frames in the queue not yet played or dropped
    this.asked = false;
    this.port.onmessage = (event) => {
      const message = event.data;
      if (message.samples) {
        this.queue.push(message.samples);
        this.queued += message.samples.length >> 1;
        if (this.queued >= kLowFrames) this.asked = false;
      } else if (message.begin) {
        this.active = true;
        this.waiting = true;
        this.epoch = message.epoch;
        this.played = 0;
        this.missed = 0;
        this.silent = 0;
        this.queue = [];
        this.offset = 0;
        this.queued = 0;
        this.asked = false;
      } else if (message.skip) {
        // Back from a freeze: the music the page missed is dropped, from
        // the queue's front and then from what comes.
        this.missed += message.skip;
      } else if (message.hold !== undefined) {
        this.held = message.hold;
        this.report();
      } else if (message.stop) {
        this.stopped = true;
      }
    };
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    const frames = left.length;
    // After a begin the count starts with the first samples, which come a
    // moment after it: the sound starts then, none of it dropped.
    if (this.waiting && this.queue.length > 0) this.waiting = false;
    if (!this.active || this.held || this.waiting) {
      left.fill(0);
      if (right !== left) right.fill(0);
      return true;
    }
    let at = 0;
    while (this.queue.length > 0 && at < frames) {
      const block = this.queue[0];
      let available = (block.length - this.offset) >> 1;
      if (this.missed > 0) {
        const drop = Math.min(this.missed, available);
        this.offset += drop * 2;
        this.missed -= drop;
        available -= drop;
        this.queued -= drop;
      }
      const take = Math.min(available, frames - at);
      for (let i = 0; i < take; ++i) {
        const l = block[this.offset++];
        const r = block[this.offset++];
        left[at + i] = l;
        right[at + i] = r;
        const loudest = Math.max(Math.abs(l), Math.abs(r));
        if (loudest > this.peak) this.peak = loudest;
      }
      at += take;
      this.queued -= take;
      if (this.offset >= block.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (at < frames) {
      left.fill(0, at);
      if (right !== left) right.fill(0, at);
      this.missed += frames - at;
      this.silent += frames - at;
    }
    this.played += frames;
    if (++this.blocks % 4 === 0) this.report(frames / sampleRate);
    if (this.queued < kLowFrames && !this.asked) {
      this.asked = true;
      this.port.postMessage({ low: true, epoch: this.epoch });
    }
    return true;
  }

  report(ahead = 0) {
    this.port.postMessage({ played: this.played, time: currentTime + ahead, peak: this.peak,
                            silent: this.silent, epoch: this.epoch });
  }
}

registerProcessor('morvademo-fifo', MorvademoFifo);
