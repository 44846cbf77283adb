// The procedures that write the song's parts into a pattern: notes at a
// section's level, effects, and the drum, bass, pad, arpeggio and melody
// figures the patterns are built from.
#include <cstdlib>

#include "music.h"

namespace gen::song {

// Octave and semitone are folded into one semitone count and split again, so a step past B carries
// into the octave: A-3 up 4 is 45 + 4 = 49, which gives C#4. The count must not go below zero, as
// the remainder would then be negative.
Pitch Up(Pitch p, int semis) {
  int n = p.octave * 12 + p.semitone + semis;
  return {n / 12, n % 12};
}

// Put reads this at the moment it writes a note, so a change affects later notes only. It stays
// set from one pattern to the next, and volume slides are not scaled by it.
double SectionLevel = 1.0;

namespace {

// Every part but the drums is written a little quiet and lifted here, so
// the whole mix can be set in one place; the bass sits under the lead.
constexpr double kMixLift = 1.5, kBassTrim = 0.6, kPadTrim = 0.75, kLeadLift = 1.3, kKickTrim = 0.8;

// Effect commands by their tracker letters.
constexpr uint8_t Cmd(char letter) { return uint8_t(letter - 'A' + 1); }

}  // namespace

// The lifts multiply: at level 1 a pad written at 40 becomes 40 * 1.5 * 0.75 = 45, while a lead
// reaches the ceiling of 64 from 33 up. The floor of 1 keeps a quiet note from vanishing. The
// cell's effect is left as it is, so Put and Fx may come in either order.
void Put(S3mPattern& pat, int row, int ch, Pitch p, uint8_t ins, int vol) {
  if (row < 0 || row >= kS3mRows) return;
  S3mCell& c = pat.rows[row][ch];
  double v = vol * SectionLevel;
  if (ins != kKick && ins != kSnare && ins != kBoom) v *= kMixLift;
  if (ins == kBass) v *= kBassTrim;
  if (ins == kPad) v *= kPadTrim;
  if (ins == kLead || ins == kLead2) v *= kLeadLift;
  if (ins == kKick) v *= kKickTrim;
  c.note = Note(p.octave, p.semitone);
  c.instrument = ins;
  c.volume = uint8_t(Clamp(RoundInt(v), 1, 64));
}
void Cut(S3mPattern& pat, int row, int ch) {
  if (row < 0 || row >= kS3mRows) return;
  S3mCell& c = pat.rows[row][ch];
  c.note = 0xFE;
  c.instrument = 0;
}
// A cell holds one effect, so a later call on the same row and channel replaces the earlier one.
void Fx(S3mPattern& pat, int row, int ch, char letter, int info) {
  if (row < 0 || row >= kS3mRows) return;
  S3mCell& c = pat.rows[row][ch];
  c.command = Cmd(letter);
  c.info = uint8_t(info);
}
void Break(S3mPattern& pat, int row) { Fx(pat, row, kChFx, 'C', 0); }

void Slide(S3mPattern& pat, int ch, int first, int rows, int per_row) {
  int step = std::abs(per_row), info;
  // A normal slide acts on five ticks of a six-tick row, so only multiples of five can be made
  // this way: 10 up is 0x20.
  if (step >= 5 && step % 5 == 0) {
    info = per_row > 0 ? (step / 5) << 4 : step / 5;
  } else {
    // A nibble of 15 marks a fine slide, so the amount stops at 14. Up 4 is 0x4F and down 4 is
    // 0xF4.
    step = std::min(14, step);
    info = per_row > 0 ? (step << 4) | 0x0F : 0xF0 | step;
  }
  for (int r = first; r < first + rows; ++r) Fx(pat, r, ch, 'D', info);
}

void Pads(S3mPattern& pat, int row, const Chord& ch, int vol, int bar_rows, bool breathe) {
  for (int k = 0; k < 3; ++k) {
    Put(pat, row, kChPadA + k, ch.v[k], kPad, breathe ? vol - 8 : vol);
    if (!breathe) continue;
    // Two rows of 4 win back the 8 taken off above. The slide adds raw volume steps, after Put has
    // scaled the starting note.
    Slide(pat, kChPadA + k, row + 1, 2, 4);
    if (bar_rows >= 8) Slide(pat, kChPadA + k, row + bar_rows - 2, 2, -4);
  }
}

void Groove(S3mPattern& pat, int first, int bars, Beat beat, bool fill) {
  for (int r = first; r < first + bars * 16 && r < kS3mRows; ++r) {
    int step = (r - first) % 16, bar = (r - first) / 16;
    bool last_bar = bar == bars - 1;
    bool kick = step % 4 == 0;
    // The broken beat replaces the four even kicks with 0, 6 and 10, plus 14 in every second bar.
    if (beat == Beat::kBroken) kick = step == 0 || step == 6 || step == 10 || (bar % 2 == 1 && step == 14);
    if (beat == Beat::kGhosts && bar % 2 == 1 && step == 10) kick = true;
    if (kick) Put(pat, r, kChKick, kDrum, kKick, step == 0 ? 64 : 58);
    if (step == 4 || step == 12) Put(pat, r, kChSnare, kDrum, kSnare, 50);
    if ((beat == Beat::kGhosts || beat == Beat::kBroken) && (step == 7 || step == 9 || step == 15))
      Put(pat, r, kChSnare, kDrum, kSnare, 14);
    bool open = beat == Beat::kDisco ? step % 4 == 2 : (step == 6 || step == 14);
    if (beat == Beat::kBroken) open = step == 14;
    if (open) {
      Put(pat, r, kChHat, kDrum, kOpenHat, 28);
    } else if (beat != Beat::kDisco || step % 2 == 0) {
      Put(pat, r, kChHat, kDrum, kClosedHat, step % 4 == 0 ? 34 : (step % 2 == 0 ? 26 : 16));
    }
    // The last bar ends on a short fill, its last hit a retriggered roll.
    if (fill && last_bar && step >= 13) {
      // Steps 13, 14 and 15 rise through 34, 44 and 54. This comes after the ghost notes because
      // it has to overwrite the one on step 15.
      Put(pat, r, kChSnare, kDrum, kSnare, 34 + (step - 13) * 10);
      if (step == 15) Fx(pat, r, kChSnare, 'Q', 0x03);
    }
  }
}

void HalfTime(S3mPattern& pat, int first, int bars) {
  for (int r = first; r < first + bars * 16 && r < kS3mRows; ++r) {
    int step = (r - first) % 16;
    if (step == 0 || step == 10) Put(pat, r, kChKick, kDrum, kKick, 64);
    if (step == 8) Put(pat, r, kChSnare, kDrum, kSnare, 54);
    if (step == 13) Put(pat, r, kChSnare, kDrum, kSnare, 12);
    if (step % 2 == 0) Put(pat, r, kChHat, kDrum, step == 14 ? kOpenHat : kClosedHat, step % 4 == 2 ? 30 : 20);
  }
}

void BassLine(S3mPattern& pat, int first, const Chord& ch, int vol, int rows, bool glide) {
  for (int s = 0; s < rows; s += 2) {
    bool off = (s % 4) == 2;
    Put(pat, first + s, kChBass, off ? Up(ch.root, 12) : ch.root, kBass, off ? vol - 8 : vol);
  }
  // With this effect in its cell the root becomes the target of a slide from the note still
  // sounding, instead of a fresh attack.
  if (glide) Fx(pat, first, kChBass, 'G', 0x30);
}
void BassHold(S3mPattern& pat, int first, const Chord& ch, int vol) { Put(pat, first, kChBass, ch.root, kBass, vol); }

void Arp(S3mPattern& pat, int first, const Chord& ch, int vol, int step_rows, int rows) {
  const int order[8] = {0, 1, 2, 3, 2, 1, 0, 2};
  for (int s = 0; s < rows; s += step_rows) {
    // Index 3 stands for the lowest chord note two octaves up. Am runs A-4 C-5 E-5 A-5 E-5 C-5 A-4
    // E-5, then repeats; step_rows must be above zero.
    int k = order[(s / step_rows) % 8];
    Pitch p = k < 3 ? Up(ch.v[k], 12) : Up(ch.v[0], 24);
    Put(pat, first + s, kChArp, p, kPluck, s % 4 == 0 ? vol : vol - 8);
  }
}

void Melody(S3mPattern& pat, int first, const std::string& text, int vol, bool doubled) {
  struct Event {
    int row;
    std::string tok;
  };
  std::vector<Event> events;
  int row = first;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    events.push_back({row++, text.substr(i, j - i)});
    i = j;
  }
  // Counts the note's own row and the holds after it: "A4 . . ." gives 4.
  auto held_rows = [&](size_t k) {
    size_t n = k + 1;
    while (n < events.size() && events[n].tok == ".") ++n;
    return int(n - k);
  };
  const int chans[2] = {kChLead, kChLead2};
  const uint8_t ins[2] = {kLead, kLead2};
  for (int v = 0; v < (doubled ? 2 : 1); ++v) {
    int ch = chans[v], note_row = -1, length = 0;
    for (size_t k = 0; k < events.size(); ++k) {
      const std::string& tok = events[k].tok;
      int r = events[k].row;
      if (r >= kS3mRows) break;
      if (tok == "^") {
        Cut(pat, r, ch);
        note_row = -1;
      } else if (tok == ".") {
        if (note_row < 0) continue;
        int held = r - note_row;
        // A note of 8 rows has vibrato on its rows 2 to 5 and eases on 6 and 7. The easing effect
        // carries on the vibrato already running, which the minimum of 6 rows guarantees has been
        // set.
        bool easing = length >= 6 && held >= length - 2;
        if (easing) {
          Fx(pat, r, ch, 'K', 0x02);
        } else if (held >= 2) {
          Fx(pat, r, ch, 'H', 0x63);
        }
      } else {
        bool slide = tok[0] == '~';
        std::string name = slide ? tok.substr(1) : tok;
        static const char kNames[] = "C D EF G A B";
        // Each letter's position in the string is its semitone, the blanks standing for the
        // sharps: A is found at 9.
        int semi = int(std::string(kNames).find(name[0]));
        size_t at = 1;
        if (name[at] == '#') {
          ++semi;
          ++at;
        }
        Put(pat, r, ch, P(name[at] - '0', semi), ins[v], v == 0 ? vol : vol * 3 / 4);
        if (slide) Fx(pat, r, ch, 'G', 0x20);
        note_row = r;
        length = held_rows(k);
      }
    }
  }
}

// Call it after the part is written, since its slides replace the effects on those rows. A cut
// that falls past the pattern's end is dropped.
void Release(S3mPattern& pat, int ch, int first, int rows, int per_row) {
  Slide(pat, ch, first, rows, -per_row);
  Cut(pat, first + rows, ch);
}
void LeadRelease(S3mPattern& pat, int first, int rows, int per_row) {
  for (int ch : {kChLead, kChLead2}) Release(pat, ch, first, rows, per_row);
}

void Accent(S3mPattern& pat, int row, int vol) {
  Put(pat, row, kChFx, kDrum, kCrash, vol);
  // The boom shares the kick's channel, so it takes the place of a kick already on this row, and a
  // groove written later would overwrite it.
  Put(pat, row, kChKick, kDrum, kBoom, 60);
}
void Crash(S3mPattern& pat, int row, int vol) { Put(pat, row, kChFx, kDrum, kCrash, vol); }

void SnareRoll(S3mPattern& pat, int first, int rows, int from_vol, int to_vol) {
  for (int s = 0; s < rows; ++s) {
    // A roll of more than 12 rows starts at half density: 16 rows hit on 0, 2, 4 and 6, then on
    // every row from 8.
    int step = rows > 12 && s < rows / 2 ? 2 : 1;
    if (s % step != 0) continue;
    int vol = from_vol + (to_vol - from_vol) * s / std::max(1, rows - 1);
    Put(pat, first + s, kChSnare, kDrum, kSnare, vol);
    // The value is the number of ticks between hits, so the smaller one on the last two rows is
    // the faster.
    if (s >= rows / 2) Fx(pat, first + s, kChSnare, 'Q', s >= rows - 2 ? 0x02 : 0x03);
  }
}

void Heartbeat(S3mPattern& pat, int rows, int vol) {
  for (int r = 0; r < rows; r += 16) Put(pat, r, kChKick, kDrum, kBoom, vol);
}
void PadBars(S3mPattern& pat, const Progression& prog, int vol, int rows) {
  // A progression has four bars, so rows may not exceed 64. With 40 rows the bars are 16, 16 and 8
  // long.
  for (int b = 0; b * 16 < rows; ++b) Pads(pat, b * 16, *prog.bars[b], vol, std::min(16, rows - b * 16));
}
void BassBars(S3mPattern& pat, const Progression& prog, int vol, int rows) {
  for (int b = 0; b * 16 < rows; ++b)
    BassLine(pat, b * 16, *prog.bars[b], vol, std::min(16, rows - b * 16), b % 2 == 1);
}
void ArpBars(S3mPattern& pat, const Progression& prog, int vol, int step_rows, int rows) {
  for (int b = 0; b * 16 < rows; ++b) Arp(pat, b * 16, *prog.bars[b], vol, step_rows, std::min(16, rows - b * 16));
}

}  // namespace gen::song
