#include "tests/media/MediaFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace brellow::test {

namespace {

void Put16(std::string& out, unsigned v) {  // big-endian, as MIDI and MOD store numbers
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}
void Put32Le(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutVarLen(std::string& out, std::uint32_t v) {  // MIDI delta times: 7 bits a byte, MSB first
  std::string bytes(1, static_cast<char>(v & 0x7F));
  while ((v >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (v & 0x7F)));
  out += bytes;
}
void PutBytes(std::string& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out += static_cast<char>(b);
}
void PutPadded(std::string& out, const std::string& text, std::size_t size) {
  out += text.substr(0, size);
  out.append(size - std::min(size, text.size()), '\0');
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

std::string MidiBytes() {
  constexpr unsigned TicksPerQuarter = 480;  // at the default 120 bpm: 960 ticks a second
  std::string track;
  PutVarLen(track, 0);
  PutBytes(track, {0xC0, 0x00});  // acoustic grand piano
  for (int note : {60, 64, 67}) {
    PutVarLen(track, 0);
    PutBytes(track, {0x90, note, 100});
    PutVarLen(track, 384);  // 0.4 s
    PutBytes(track, {0x80, note, 64});
  }
  PutVarLen(track, 0);
  PutBytes(track, {0xFF, 0x2F, 0x00});  // end of track

  std::string file = "MThd";
  Put32(file, 6);
  Put16(file, 0);  // format 0: a single track
  Put16(file, 1);
  Put16(file, TicksPerQuarter);
  file += "MTrk";
  Put32(file, static_cast<std::uint32_t>(track.size()));
  return file + track;
}

std::string MidiBandBytes() {
  struct Event {
    unsigned tick;
    int status;  // note on or off, with the channel
    int key;
    int velocity;
  };
  std::vector<Event> events;
  auto note = [&events](unsigned tick, unsigned length, int channel, int key, int velocity) {
    events.push_back({tick, 0x90 | channel, key, velocity});
    events.push_back({tick + length, 0x80 | channel, key, 64});
  };
  constexpr int Piano = 0, Bass = 1, Drums = 9;  // channel 10 is General MIDI's percussion
  const int chords[2][3] = {{60, 64, 67}, {57, 60, 64}};
  for (unsigned bar = 0; bar < 2; ++bar) {
    for (unsigned beat = 0; beat < 4; ++beat) {
      const unsigned tick = (bar * 4 + beat) * 480;
      for (int key : chords[bar]) note(tick, 440, Piano, key, 90);
      note(tick, 440, Bass, chords[bar][0] - 24, 90);
      note(tick, 100, Drums, beat % 2 ? 38 : 36, 80);  // snare on the off-beats, kick on the beats
    }
  }
  // In time order; at the same tick a note ends before the next one starts.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : (a.status & 0xF0) < (b.status & 0xF0);
  });
  std::string track;
  PutVarLen(track, 0);
  PutBytes(track, {0xC0 | Piano, 0x00});  // acoustic grand piano
  PutVarLen(track, 0);
  PutBytes(track, {0xC0 | Bass, 0x20});  // acoustic bass
  unsigned now = 0;
  for (const Event& e : events) {
    PutVarLen(track, e.tick - now);
    PutBytes(track, {e.status, e.key, e.velocity});
    now = e.tick;
  }
  PutVarLen(track, 0);
  PutBytes(track, {0xFF, 0x2F, 0x00});

  std::string file = "MThd";
  Put32(file, 6);
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, 480);  // ticks per quarter note, at the default 120 bpm
  file += "MTrk";
  Put32(file, static_cast<std::uint32_t>(track.size()));
  return file + track;
}

std::string RmidBytes(const std::string& midi) {
  std::string data = midi;
  if (data.size() % 2) data += '\0';  // RIFF chunks are word-aligned
  std::string file = "RIFF";
  Put32Le(file, static_cast<std::uint32_t>(4 + 8 + data.size()));
  file += "RMIDdata";
  Put32Le(file, static_cast<std::uint32_t>(midi.size()));
  return file + data;
}

std::string ModBytes() {
  constexpr unsigned SampleWords = 32;  // 64 bytes: one period of a square wave, looped
  std::string file;
  PutPadded(file, "brellow test", 20);
  for (int sample = 1; sample <= 31; ++sample) {
    const bool used = sample == 1;
    PutPadded(file, used ? "square" : "", 22);
    Put16(file, used ? SampleWords : 0);
    PutBytes(file, {0, used ? 64 : 0});   // finetune, volume
    Put16(file, 0);                       // loop start
    Put16(file, used ? SampleWords : 1);  // loop length; 1 means "no loop"
  }
  PutBytes(file, {1, 127});  // song length: one position; the restart byte is unused
  std::string order(128, '\0');
  file += order;
  file += "M.K.";

  // One pattern: 64 rows of four 4-byte cells.
  std::vector<std::uint8_t> pattern(64 * 4 * 4, 0);
  auto cell = [&pattern](int row, int channel, int sample, int period, int effect, int param) {
    std::uint8_t* c = &pattern[(row * 4 + channel) * 4];
    c[0] = static_cast<std::uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
    c[1] = static_cast<std::uint8_t>(period & 0xFF);
    c[2] = static_cast<std::uint8_t>(((sample & 0x0F) << 4) | (effect & 0x0F));
    c[3] = static_cast<std::uint8_t>(param);
  };
  cell(0, 1, 0, 0, 0xF, 3);                    // speed 3 at 125 bpm: 60 ms a row
  const int periods[] = {428, 381, 339, 320};  // C D E F
  for (int i = 0; i < 4; ++i) cell(i * 6, 0, 1, periods[i], 0, 0);
  cell(23, 1, 0, 0, 0xD, 0);  // pattern break after 24 rows: the song ends at ~1.4 s
  file.append(pattern.begin(), pattern.end());

  for (unsigned i = 0; i < SampleWords * 2; ++i)
    file += static_cast<char>(i < SampleWords ? 48 : -48);
  return file;
}

std::string MediaFolder::Write(const std::string& name, const std::string& bytes) {
  return dir_.Write(name, bytes);
}

std::string MediaFolder::Sample(const std::string& ext) {
  const std::string path = dir_.Path("sample." + ext);
  if (std::filesystem::exists(path)) return path;
  const std::string quiet = "ffmpeg -nostdin -v error -y ";
  const std::string tone = "-f lavfi -i sine=frequency=440:duration=1.5 ";
  const std::string picture = "-f lavfi -i testsrc=duration=1.5:size=160x120:rate=25 ";
  const std::string out = " '" + path + "'";
  if (ext == "wav") {
    Run("sox -n -r 22050 -c 1 -b 16" + out + " synth 1.5 sine 440");
  } else if (ext == "mp3") {
    Run(quiet + tone + "-c:a libmp3lame -b:a 64k" + out);
  } else if (ext == "mp2") {
    Run(quiet + tone + "-c:a mp2 -b:a 64k" + out);
  } else if (ext == "avi") {
    Run(quiet + picture + tone + "-c:v mjpeg -c:a pcm_s16le -shortest" + out);
  } else if (ext == "mpeg" || ext == "mpg") {
    Run(quiet + picture + tone + "-c:v mpeg1video -c:a mp2 -f mpeg -shortest" + out);
  } else if (ext == "mid") {
    Write("sample.mid", MidiBytes());
  } else if (ext == "rmi") {
    Write("sample.rmi", RmidBytes(MidiBytes()));
  } else if (ext == "mod") {
    Write("sample.mod", ModBytes());
  } else {
    throw std::invalid_argument("no sample for " + ext);
  }
  return path;
}

}  // namespace brellow::test
