// The music's pieces: its instruments (music_samples.cpp) and the
// procedures that write its parts into patterns (music_parts.cpp), which the
// song's patterns (music.cpp) are built from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats.h"

namespace gen::song {

// The instruments by their numbers in the module, and the channels.
enum Instrument : uint8_t {
  kKick = 1, kSnare, kClosedHat, kOpenHat, kBass, kPad, kLead, kPluck, kCrash, kBoom, kLead2
};
enum Channel {
  kChKick, kChSnare, kChHat, kChBass, kChPadA, kChPadB, kChPadC, kChLead, kChArp, kChFx, kChLead2, kChannels
};

// Called by MakeMusic once: the samples, in the order of `Instrument`.
std::vector<S3mSample> Instruments();

// Semitones from C; octave as the tracker counts it (C-4 is middle C).
struct Pitch {
  int octave, semitone;
};
constexpr Pitch P(int octave, int semitone) { return {octave, semitone}; }
enum : int { C = 0, Cs = 1, D = 2, Ds = 3, E = 4, F = 5, Fs = 6, G = 7, Gs = 8, A = 9, As = 10, B = 11 };
constexpr Pitch kDrum = P(4, C);  // the drums' and the cymbals' note

struct Chord {
  Pitch root;  // bass root
  Pitch v[3];  // pad voicing, low to high
};
inline const Chord kAm{P(1, A), {P(3, A), P(4, C), P(4, E)}};
inline const Chord kF{P(1, F), {P(3, A), P(4, C), P(4, F)}};
inline const Chord kC{P(2, C), {P(3, G), P(4, C), P(4, E)}};
inline const Chord kG{P(1, G), {P(3, G), P(3, B), P(4, D)}};
inline const Chord kE{P(1, E), {P(3, Gs), P(3, B), P(4, E)}};
inline const Chord kDm{P(2, D), {P(3, A), P(4, D), P(4, F)}};
inline const Chord kBb{P(1, As), {P(3, As), P(4, D), P(4, F)}};

struct Progression {
  const Chord* bars[4];
};
inline const Progression kMain{{&kAm, &kF, &kC, &kG}};
inline const Progression kAnswer{{&kAm, &kF, &kG, &kE}};
inline const Progression kDark{{&kDm, &kAm, &kBb, &kE}};
inline const Progression kLift{{&kF, &kG, &kAm, &kAm}};

// Each pattern sets its section's level first, which scales every volume
// written after it: that is the song's dynamic arc.
extern double SectionLevel;

// The rest are called by the patterns as each is built. Rows outside the
// pattern are left alone.

Pitch Up(Pitch p, int semis);

// One note at the section's level and the mix's lift for its instrument; a
// note cut; an effect by its tracker letter; a break to row 0 of the next
// order (on the effects channel).
void Put(S3mPattern& pat, int row, int ch, Pitch p, uint8_t ins, int vol);
void Cut(S3mPattern& pat, int row, int ch);
void Fx(S3mPattern& pat, int row, int ch, char letter, int info);
void Break(S3mPattern& pat, int row);

// A volume slide over rows first..first+rows-1 by `per_row` a row, up or
// down: a fine slide (once a row) for small steps, a normal one (every tick
// but the first) for steps of five or more.
void Slide(S3mPattern& pat, int ch, int first, int rows, int per_row);

// A pad chord that breathes: it comes in a little under its level and
// swells up over two rows; in a bar of 8 rows or more it eases back down
// over its last two.
void Pads(S3mPattern& pat, int row, const Chord& ch, int vol, int bar_rows = 16, bool breathe = true);

// Drum grooves; every one has its kick on step 0 of the bar (rows 0, 16,
// 32 and 48 of a pattern, on which the second tunnel flashes). The last
// bar ends on a short fill unless `fill` is false.
enum class Beat { kStraight, kGhosts, kDisco, kBroken };
void Groove(S3mPattern& pat, int first, int bars, Beat beat, bool fill = true);

// Half-time feel: kick on 0 and 10 of every bar, snare on 8.
void HalfTime(S3mPattern& pat, int first, int bars);

// Octave bass in eighths: root on the beat, octave above off the beat. A
// bar that `glides` slides into its root from the last note before it.
void BassLine(S3mPattern& pat, int first, const Chord& ch, int vol, int rows = 16, bool glide = false);
void BassHold(S3mPattern& pat, int first, const Chord& ch, int vol);

// Sixteenth arpeggio over the chord, an octave above the pad.
void Arp(S3mPattern& pat, int first, const Chord& ch, int vol, int step_rows = 1, int rows = 16);

// A melody as text: one token per row, "A4" a note (sharps as "A#4"),
// "~A4" a slide into the note from the one before, "." hold, "^" cut. It
// plays on the lead and, a little softer, on the second lead. A note held
// for three rows or more takes vibrato, and a long one eases off on its
// last two rows.
void Melody(S3mPattern& pat, int first, const std::string& text, int vol, bool doubled = true);

// A part fades by `per_row` a row over `rows` rows and stops; the lead and
// its double do.
void Release(S3mPattern& pat, int ch, int first, int rows, int per_row);
void LeadRelease(S3mPattern& pat, int first, int rows, int per_row);

// A cymbal with a boom under it; a cymbal alone.
void Accent(S3mPattern& pat, int row, int vol = 56);
void Crash(S3mPattern& pat, int row, int vol = 44);

// A snare roll that grows louder; its second half is retriggered, two and
// then three hits a row.
void SnareRoll(S3mPattern& pat, int first, int rows, int from_vol, int to_vol);

// A slow heartbeat for the quiet sections: a soft boom on every bar.
void Heartbeat(S3mPattern& pat, int rows, int vol);

// The bars of a progression over the first `rows` rows of a pattern.
void PadBars(S3mPattern& pat, const Progression& prog, int vol, int rows = 64);
void BassBars(S3mPattern& pat, const Progression& prog, int vol, int rows = 64);
void ArpBars(S3mPattern& pat, const Progression& prog, int vol, int step_rows = 1, int rows = 64);

}  // namespace gen::song
