#pragma once
// Media made at test time in a private temporary folder: sox and ffmpeg for the sampled and
// video formats, small writers here for the formats those tools cannot write.
#include <string>

#include "tests/support/TempFiles.h"

namespace brellow::test {

// A Standard MIDI File (format 0): three piano notes, about 1.2 s.
std::string MidiBytes();
// A Standard MIDI File of several voices at once: two bars of piano chords over a bass line with
// kick and snare drums, velocities 80 to 90, about 4 s. Its level is that of an ordinary song.
std::string MidiBandBytes();
// The same wrapped in a RIFF "RMID" container, as .rmi files are.
std::string RmidBytes(const std::string& midi);
// A four-channel ProTracker "M.K." module: one looped square-wave sample, one pattern of four
// notes cut short by a pattern break, about 1.4 s.
std::string ModBytes();

class MediaFolder {
 public:
  const std::string& Dir() const { return dir_.Root(); }
  // A short medium of this kind ("wav", "mp3", "mp2", "avi", "mpeg", "mpg", "mid", "rmi",
  // "mod"), made on first use and reused after.
  std::string Sample(const std::string& ext);
  // Writes `bytes` to `name` inside the folder and returns the full path.
  std::string Write(const std::string& name, const std::string& bytes);

 private:
  testing::TempDir dir_{"brellow-media"};  // a fresh folder, removed with the object
};

}  // namespace brellow::test
