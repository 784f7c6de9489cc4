#pragma once
// Line files: a text file read or written a line at a time. Whoever reads or writes one (the
// state file, a playlist) is given the LineFile to work on; there is no file shared by the
// program.
// Lines end in CR LF when written; LF and CR LF end a line when read, a lone CR is dropped, a
// byte 26 at the start of a line ends the file, and a last line without a line end counts. A line
// longer than MaxLineLength is cut there and the rest of it skipped, so no file, however long its
// lines, can make reading slow or exhaust memory.
//
// Saving replaces the target in one step wherever its folder takes a new file: WriteStart writes
// to a temporary file ".<name>.<8 letters or digits>.tmp" beside the target, and MyClose flushes,
// syncs and renames it over the target, so a failure at any point leaves the previous file
// byte-identical. Every save first removes such temporary files of ours that a crash or a failed
// clean-up left beside the same target, so none outlives the next save.
// Where the folder refuses a new file but the target itself is writable, a save that allows it
// (a playlist: the user chose that file and it has no other home) writes the target in place at
// MyClose: the new bytes over the old ones from the start, synced, and only then the file cut to
// their length. The bytes it overwrites are kept in memory meanwhile and written back on any
// failure, so at no moment does the file hold fewer bytes than its old content or its new one,
// and a failed save leaves the old content. A save that does not allow it (the state file, which
// has a second home) is refused there with code 5 and leaves the file untouched.
// Links: a symbolic link is followed, also when it dangles, and stays a link; the file it names
// gets the content. A hard-linked target is replaced by a new file under its own name, so its
// other names keep the old content (writing in place keeps hard links together).
#include <stdexcept>
#include <string>
#include <vector>

#include "core/FileSystem.h"

namespace brellow {

// Whether a save may write its target in place where the folder takes no new file.
enum class TInPlace { Allowed, Refused };

class EInOutError : public std::runtime_error {
 public:
  EInOutError(int code, const std::string& message) : std::runtime_error(message), Code(code) {}
  int Code;
};

// The message the user sees for an I/O error code: 2 "File not found", 3 "Invalid filename",
// 4 "Too many open files", 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full",
// 106 "Invalid numeric input", otherwise "I/O error <code>".
std::string InOutErrorMessage(int code);
// Maps a host errno onto the table's codes: EACCES/EPERM/EROFS/EISDIR -> 5, ENOENT/ENOTDIR -> 2,
// ENAMETOOLONG/EINVAL/EILSEQ -> 3, EMFILE/ENFILE -> 4, ENOSPC/EDQUOT -> 101; any other errno is
// its own code, and a HostOnlyError is the host's number.
int InOutCodeFromErrno(int err);
// The error for a host errno. An errno outside the mapping always reads "I/O error <errno>",
// even when its number equals a code of the table (EIO is 5 on Linux, yet no denied access). A
// HostOnlyError carries the host's number, whose message the table gives (Windows' 3 is
// "Invalid filename", its 32 "I/O error 32").
EInOutError InOutErrorFromErrno(int err);
// Throws InOutErrorFromErrno(err).
[[noreturn]] void RaiseInOutError(int err);

// A byte 26 at the start of a line marks the end of the file; nothing after it is read.
inline constexpr char EndOfFileMark = 26;
// The longest line Reading hands out, far above any path.
inline constexpr std::size_t MaxLineLength = 64 * 1024;

// One line file, going through the file system it is made with (the host's in the program, a
// double in a test). At most one file is open on it at a time.
class LineFile {
 public:
  explicit LineFile(FileSystem& fs) : fs_(&fs) {}
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;
  ~LineFile() { Release(); }

  // The file system this file goes through; a reader asks it whether the paths it reads name
  // files.
  FileSystem& Files() const { return *fs_; }

  // Opens an existing regular file for reading. Never blocks: a FIFO, device or folder raises
  // code 5 without being read. On failure the file stays closed.
  void ReadStart(const std::string& FileName);
  // Starts a save of FileName (see the top of this header); FileName itself is untouched until
  // MyClose. A folder, FIFO or device of that name raises code 5 and changes nothing, as does a
  // file the user may not write. Replacing an existing file keeps its permission bits.
  void WriteStart(const std::string& FileName, TInPlace inPlace = TInPlace::Allowed);
  // False at the end of the file, leaving Line as it was; otherwise the next line without its
  // end, cut at MaxLineLength.
  bool Reading(std::string& Line);
  void Writing(const std::string& Line);
  // Reading: closes. Writing: flushes, syncs and puts the new content in place.
  // Closed: raises code 103 (104 and 105 are Reading and Writing on a file not open for them).
  // Any failure of a host call in these five leaves the file closed and removes the temporary
  // file (or leaves it to the next save's sweep when even that fails).
  void MyClose();

  // Removes the temporary files of ours that an interrupted save of FileName left beside it,
  // as every save does first. Never raises and leaves the open file alone: what cannot be
  // removed now is tried again next time.
  void RemoveSaveLeftovers(const std::string& FileName);

 private:
  enum class Mode { Closed, Input, Output };

  void Release();
  [[noreturn]] void Fail(int err);
  bool Fill();
  void FlushOut();
  void SweepLeftovers(const std::string& folder, const std::string& base);
  void StartInPlace(const std::string& target);
  void CloseInPlace();
  int WriteAll(const std::string& bytes);  // an errno, never throws

  FileSystem* fs_;
  Mode mode_ = Mode::Closed;
  UniqueFile file_;  // Invariant: open exactly while mode_ is not Closed.

  // Input. Invariant: in_[pos_, end_) holds the bytes read and not yet handed out.
  std::vector<char> in_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;  // end of file or a byte 26 at the start of a line was met

  // Output.
  std::string target_;
  std::string tempName_;  // Invariant: non-empty exactly while our temporary file exists.
  bool inPlace_ = false;  // writing the target itself: every byte waits in out_ until MyClose
  std::string out_;       // buffered bytes not yet written
};

}  // namespace brellow
