#pragma once
// Line files: one shared text file, read or written a line at a time.
// Lines end in CR LF when written; LF and CR LF end a line when read, a lone CR is dropped, a
// byte 26 at the start of a line ends the file, and a last line without a line end counts.
// Writing is atomic: WriteStart writes to a temporary file beside the target and MyClose flushes,
// syncs and renames it over the target, so a failure at any point leaves the previous file
// byte-identical and no temporary file behind.
#include <functional>
#include <stdexcept>
#include <string>

namespace brellow {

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
// its own code.
int InOutCodeFromErrno(int err);
// The error for a host errno. An errno outside the mapping always reads "I/O error <errno>",
// even when its number equals a code of the table (EIO is 5 on Linux, yet no denied access).
EInOutError InOutErrorFromErrno(int err);
// Throws InOutErrorFromErrno(err).
[[noreturn]] void RaiseInOutError(int err);

// Opens an existing regular file for reading. Never blocks: a FIFO, device or folder raises
// code 5 without being read. On failure f stays closed.
void ReadStart(const std::string& FileName);
// Starts a write to a temporary file beside FileName; FileName itself is untouched until
// MyClose. A folder, FIFO or device of that name raises code 5 and changes nothing. Replacing an
// existing file keeps its permission bits; a link is followed and survives.
void WriteStart(const std::string& FileName);
// False at the end of the file, leaving Line as it was; otherwise the next line without its end.
bool Reading(std::string& Line);
void Writing(const std::string& Line);
// Reading: closes. Writing: flushes, syncs and renames the temporary file over the target.
// Closed: raises code 103 (104 and 105 are Reading and Writing on a file not open for them).
// Any failure of a host call in these five leaves f closed and removes the temporary file.
void MyClose();

// A seam for tests: each hook, when set, runs before the matching step and may return an errno
// to make that step fail as the host would.
struct LineFileFaults {
  std::function<int()> beforeRead;    // each read that refills the input buffer
  std::function<int()> beforeWrite;   // each write of buffered bytes to the temporary file
  std::function<int()> beforeSync;    // the fsync in MyClose
  std::function<int()> beforeRename;  // the rename over the target in MyClose
};
LineFileFaults& TestFaults();

}  // namespace brellow
