#pragma once
// Files the engine refuses before GStreamer reads them. Internal to the GStreamer backend.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brellow::gst {

// The decoders of two kinds read a whole file into memory before they play a note of it:
// midiparse (MIDI) and the module decoders (openmpt, modplug), which keep it, and more, for the
// whole song. So the size of such a file is bounded before it is opened; every other kind is
// decoded as it streams, whatever its size.
//
// MIDI: a file is a list of note events. A song of thousands of notes takes tens of KiB, the
// largest General MIDI arrangements stay below 1 MiB; only stunt files of millions of notes go
// beyond, and fluidsynth could not play those in time anyway. midiparse holds the file twice.
inline constexpr std::uint64_t MaxMidiBytes = 4u << 20;
// Modules: a ProTracker module holds at most 31 samples of 128 KiB and 128 patterns, about
// 4.2 MiB; the other tracker formats the decoders take under that name (XM, IT, S3M with 16-bit
// samples) reach a few tens of MiB in the rarest songs. The decoder keeps the file and its
// unpacked samples, two to three times its size, which this bound keeps well inside 256 MiB.
inline constexpr std::uint64_t MaxModuleBytes = 32u << 20;

// Why a file is refused before GStreamer sees it.
enum class Refusal {
  None,           // left to GStreamer
  TooLarge,       // above its kind's bound: the decoder would read all of it into memory
  DividesByZero,  // a MIDI file the parser would divide by a zero division with
};

// Looks at a regular file's size, name and first bytes: a MIDI file (by its extension, .mid or
// .rmi, or by its first bytes) above MaxMidiBytes, or a .mod above MaxModuleBytes, is TooLarge; a
// MIDI file within its bound is read whole and walked as the parser walks it. Anything that is
// not a regular file, or cannot be read, is left to GStreamer; never blocks on a FIFO.
Refusal CheckBeforeOpen(const std::string& path);

// For a file GStreamer will typefind itself (the playbin path, whatever its name): TooLarge when
// its content is MIDI or a module, by GStreamer's own typefinders on its first bytes, and it is
// above that kind's bound. Typefinds only files larger than MaxMidiBytes.
Refusal CheckContentBeforeTypefinding(const std::string& path);

// True when an MPEG audio frame header stands where files of that kind have their first one: at
// the start, or after the ID3v2 tags there, within MpegSyncWindow bytes. The MPEG audio parser
// otherwise searches the whole file for one, which on a large file without any holds the open
// for seconds; such a file goes to playbin, whose typefinders look at its start only.
inline constexpr std::size_t MpegSyncWindow = 64 * 1024;
bool MpegAudioFrameNearStart(const std::string& path);
// The search itself, on the bytes where the audio starts (after the tags).
bool MpegAudioFrameNearStartOf(std::string_view audio);

// True for the bytes of a whole MIDI file (bare, or in an RMID wrapper) that the parser would
// divide by a zero division with: a track it counts while the division in force is zero (ticks
// per quarter note, or zero ticks per frame), or a chunk length that would lead it outside the
// file. Chunks are walked as the parser walks them: any chunk may come first (an unknown one is
// skipped), a later header replaces the division of an earlier one, and tracks beyond the
// header's count are ignored.
bool MidiDividesByZero(std::string_view file);

}  // namespace brellow::gst
