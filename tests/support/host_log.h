// The live host's test log (MORVADEMO_HOST_LOG) as the live tests read it,
// and what a landing after live play is held against: the plain virtual
// run's frame log. Used by tests/test_live_controls.cpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo_run.h"

// The host log's lines in order: the milliseconds since the program
// started, the event's word and its fields.
struct Event {
  long ms = 0;
  std::string word;
  std::vector<std::string> fields;
};

inline std::vector<Event> HostLog(const std::filesystem::path& log) {
  std::vector<Event> events;
  for (const std::string& line : ReadLines(log)) {
    std::istringstream in(line);
    Event e;
    in >> e.ms >> e.word;
    for (std::string field; in >> field;) e.fields.push_back(field);
    events.push_back(e);
  }
  return events;
}

// The host log's events: word -> the lines' fields after it, in order.
inline std::map<std::string, std::vector<std::vector<std::string>>> Events(const std::filesystem::path& log) {
  std::map<std::string, std::vector<std::vector<std::string>>> events;
  for (const Event& e : HostLog(log)) events[e.word].push_back(e.fields);
  return events;
}

inline std::string Join(const std::vector<std::string>& fields, size_t from) {
  std::string text;
  for (size_t i = from; i < fields.size(); ++i) text += (i > from ? " " : "") + fields[i];
  return text;
}

// A jump's start ("jump R") or its landing ("land SCENE FRAME-LOG-LINE"),
// with where the music stood then as the host logged it on the line after
// ("music R SAMPLE-FRAME RATE"): while a jump holds the timeline, all the
// music rendered counts as heard.
struct JumpEvent {
  long r = 0;
  std::string scene, frame;
  int64_t music = -1;
  int rate_hz = 0;
};

inline std::vector<JumpEvent> JumpEvents(const std::vector<Event>& log, const std::string& word) {
  std::vector<JumpEvent> found;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i].word != word || log[i].fields.empty()) continue;
    JumpEvent j;
    j.r = std::stol(log[i].fields[word == "land" ? 1 : 0]);
    if (word == "land") j.scene = log[i].fields[0], j.frame = Join(log[i].fields, 1);
    if (i + 1 < log.size() && log[i + 1].word == "music" && log[i + 1].fields.size() == 3 &&
        std::stol(log[i + 1].fields[0]) == j.r) {
      j.music = std::stoll(log[i + 1].fields[1]);
      j.rate_hz = std::stoi(log[i + 1].fields[2]);
    }
    found.push_back(j);
  }
  return found;
}

// The plain run renders each displayed frame's 630 sample frames of music
// (44100 Hz) before it logs the frame, from the first frame with a row on:
// the index of that line in its log.
inline size_t PlainMusicFirst(const std::vector<std::string>& plain) {
  size_t first = 0;
  while (first < plain.size()) {
    std::istringstream in(plain[first]);
    std::string field[4];
    for (std::string& f : field) in >> f;
    if (field[3] != "-") break;
    ++first;
  }
  return first;
}

// The sample frame the plain run's music has reached at displayed frame r.
inline int64_t PlainMusicAt(const std::vector<std::string>& plain, long r) {
  return (int64_t(r) - int64_t(PlainMusicFirst(plain))) * 630;
}

// The rows the plain run's music plays at its sample frame `music`, which
// lies on, or between, the ends of two frames; the row is one of theirs.
inline std::vector<std::string> PlainRowsAt(const std::vector<std::string>& plain, int64_t music) {
  const size_t first = PlainMusicFirst(plain);
  std::vector<std::string> rows;
  for (int64_t frames : {music / 630, (music + 629) / 630}) {
    size_t at = first + size_t(std::max<int64_t>(frames, 1)) - 1;
    if (at >= plain.size()) continue;
    std::istringstream in(plain[at]);
    std::string field[4];
    for (std::string& f : field) in >> f;
    rows.push_back(field[3]);
  }
  return rows;
}

// A frame reached by a jump after the demo played live for a while: the
// screen, the palette and the mode are those of `plain` (the plain run's
// line for that moment), R and FrameCount those given, and the row the plain
// run's music plays at the sample frame the host logged for the landing.
// Live, the music is where the sound device has played it to, which a
// loaded machine moves; the jump goes on from there.
inline ::testing::AssertionResult LandedAfterLivePlay(const JumpEvent& landing, const std::string& plain, long r,
                                               long frame_count, const std::vector<std::string>& plain_log) {
  std::istringstream a(landing.frame), b(plain);
  std::string fa[6], fb[6];
  for (int i = 0; i < 6; ++i) a >> fa[i], b >> fb[i];
  if (landing.rate_hz != 44100) return ::testing::AssertionFailure() << "no music logged at the landing";
  std::vector<std::string> rows = PlainRowsAt(plain_log, landing.music);
  bool row_heard = std::find(rows.begin(), rows.end(), fa[3]) != rows.end();
  if (fa[0] == std::to_string(r) && fa[1] == fb[1] && fa[2] == std::to_string(frame_count) && row_heard &&
      fa[4] == fb[4] && fa[5] == fb[5])
    return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "live \"" << landing.frame << "\", plain \"" << plain
                                               << "\" at R " << r << ", FrameCount " << frame_count
                                               << "; rows at music frame " << landing.music << ":";
  for (const std::string& row : rows) failure << " " << row;
  return failure;
}

inline std::string Field(const std::string& line, int n) {
  std::istringstream in(line);
  std::string field;
  for (int i = 0; i <= n; ++i) in >> field;
  return field;
}

