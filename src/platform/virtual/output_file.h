// One file output of a run, whole or absent: written under a temporary name
// beside its final one and given that name only when it is whole; a pipe,
// FIFO or device is written straight (it streams). Used by the virtual
// host's frame log, the WAV writer and the PNG frames, and by whatever else
// writes a file a person keeps (screenshots).
#pragma once

#include <cstdio>
#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // An output never finished (the program ends some other way) leaves no
  // temporary behind.
  ~OutputFile() { discard(); }
  // Opens `path` for writing (OsOpenOutput); false with errno set. Called
  // before the run starts, or as a picture is about to be written.
  bool open(const std::string& path);
  std::FILE* stream() const { return file_; }
  bool active() const { return file_ != nullptr; }
  // True when it goes straight to its file: a pipe, FIFO or device, or a
  // file in a directory that takes no new one.
  bool streamed() const { return file_ && temporary_.empty(); }
  // Flushes and closes the stream; false when a write or the close failed.
  // The file keeps its temporary name until commit() or discard().
  bool close();
  // Gives the closed file its final name; false (errno set) when it cannot.
  bool commit();
  // Closes the stream if it is open and removes the temporary file (never a
  // file the program did not make); a stream is only closed.
  void discard();
  // close() and commit(), or discard() when either fails: for an output
  // finished on its own (a PNG frame, a screenshot).
  bool finish();

 private:
  std::FILE* file_ = nullptr;
  std::string temporary_, final_;
  bool written_ = true;
};
