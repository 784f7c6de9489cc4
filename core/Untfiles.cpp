#include "core/Untfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/Paths.h"

namespace brellow {

namespace {

// ---- Error codes and messages: the one table -------------------------------------------------

struct CodeMessage {
  int code;
  const char* message;
};
constexpr std::array<CodeMessage, 7> MessageTable{{
    {2, "File not found"},
    {3, "Invalid filename"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {100, "Read beyond end of file"},
    {101, "Disk full"},
    {106, "Invalid numeric input"},
}};

struct ErrnoCode {
  int err;
  int code;
};
// Host errors that have a code of their own; any other errno is reported under its own number.
constexpr std::array<ErrnoCode, 13> ErrnoTable{{
    {EACCES, 5},
    {EPERM, 5},
    {EROFS, 5},
    {EISDIR, 5},
    {ENOENT, 2},
    {ENOTDIR, 2},
    {ENAMETOOLONG, 3},
    {EINVAL, 3},
    {EILSEQ, 3},
    {EMFILE, 4},
    {ENFILE, 4},
    {ENOSPC, 101},
    {EDQUOT, 101},
}};

// Misuse of the shared file, raised with the runtime's own codes.
constexpr int CodeCloseWhenClosed = 103;
constexpr int CodeNotOpenForInput = 104;
constexpr int CodeNotOpenForOutput = 105;

const CodeMessage* FindMessage(int code) {
  for (const CodeMessage& row : MessageTable) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const ErrnoCode* FindErrno(int err) {
  for (const ErrnoCode& row : ErrnoTable) {
    if (row.err == err) return &row;
  }
  return nullptr;
}

[[noreturn]] void RaiseCode(int code) {
  throw EInOutError(code, InOutErrorMessage(code));
}

// ---- The shared file -------------------------------------------------------------------------

// Reads and writes go through the kernel in chunks this size, so a long line costs a few
// system calls, not one per byte.
constexpr std::size_t ChunkSize = 64 * 1024;
constexpr char LineEndCR = '\r';
constexpr char LineEndLF = '\n';
constexpr char EndOfFileMark = 26;

enum class Mode { Closed, Input, Output };

struct LineFile {
  Mode mode = Mode::Closed;
  int fd = -1;  // Invariant: >= 0 exactly while mode is not Closed.

  // Input. Invariant: in[pos, end) holds the bytes read from fd and not yet handed out.
  std::vector<char> in;
  std::size_t pos = 0;
  std::size_t end = 0;
  bool ended = false;  // end of file or a byte 26 at the start of a line was met

  // Output: bytes go to a temporary file beside the target, which MyClose renames over it.
  std::string target;
  std::string tempName;  // Invariant: non-empty exactly while the temporary file exists.
  std::string out;       // buffered bytes not yet written to fd
};

LineFile f;

// Closes what is open and removes an unfinished temporary file: the target stays as it was.
void Release() {
  if (f.fd >= 0) ::close(f.fd);
  if (!f.tempName.empty()) ::unlink(f.tempName.c_str());
  f = LineFile{};
}

// Every failure of a host call on the open file ends its use: f is closed, nothing is left
// half-written on disk, and the error goes to the caller.
[[noreturn]] void Fail(int err) {
  Release();
  RaiseInOutError(err);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int InjectedFault(const std::function<int()>& hook) {
  return hook ? hook() : 0;
}

// Refills the input buffer; false at the end of the file.
bool Fill() {
  if (const int err = InjectedFault(TestFaults().beforeRead)) Fail(err);
  ssize_t n;
  do {
    n = ::read(f.fd, f.in.data(), f.in.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) Fail(errno);
  f.pos = 0;
  f.end = static_cast<std::size_t>(n);
  return n > 0;
}

void FlushOut() {
  std::size_t done = 0;
  while (done < f.out.size()) {
    if (const int err = InjectedFault(TestFaults().beforeWrite)) Fail(err);
    const ssize_t n = ::write(f.fd, f.out.data() + done, f.out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  f.out.clear();
}

// A name for the temporary file that no one else is likely to pick; O_EXCL settles the rest.
std::string TemporaryName(const std::string& folder, const std::string& base, unsigned attempt) {
  static std::uint64_t counter = 0;
  std::uint64_t v =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<std::uint64_t>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ULL) ^
      attempt;
  std::string suffix;
  for (int i = 0; i < 8; ++i) {
    suffix += "abcdefghijklmnopqrstuvwxyz0123456789"[v % 36];
    v /= 36;
  }
  // Keep the name within the host's limit of one path component even for a long target name.
  return folder + "." + base.substr(0, 200) + "." + suffix + ".tmp";
}

// The file a save really replaces: a link is followed so that the link itself survives.
std::string ResolveTarget(const std::string& name) {
  struct stat st {};
  if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr), &std::free);
    if (real) return real.get();
  }
  return name;
}

// Throws for a name that the host cannot take at all, before anything touches the disk.
void CheckName(const std::string& name) {
  if (name.empty()) RaiseInOutError(ENOENT);
  if (name.find('\0') != std::string::npos) RaiseInOutError(EINVAL);
}

}  // namespace

std::string InOutErrorMessage(int code) {
  if (const CodeMessage* row = FindMessage(code)) return row->message;
  return "I/O error " + std::to_string(code);
}

int InOutCodeFromErrno(int err) {
  const ErrnoCode* row = FindErrno(err);
  return row ? row->code : err;
}

EInOutError InOutErrorFromErrno(int err) {
  if (const ErrnoCode* row = FindErrno(err)) {
    return EInOutError(row->code, InOutErrorMessage(row->code));
  }
  // Not from the table, even when the number equals one of its codes (EIO is 5 on Linux, but
  // a failing disk is no denied access).
  return EInOutError(err, "I/O error " + std::to_string(err));
}

void RaiseInOutError(int err) {
  throw InOutErrorFromErrno(err);
}

void ReadStart(const std::string& FileName) {
  Release();  // a file left open by a failed user is abandoned, never written out
  CheckName(FileName);
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not hang the program.
  const int fd = OpenRetrying(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) RaiseInOutError(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    RaiseInOutError(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    RaiseInOutError(S_ISDIR(st.st_mode) ? EISDIR : EACCES);
  }
  f.mode = Mode::Input;
  f.fd = fd;
  f.in.resize(ChunkSize);
}

void WriteStart(const std::string& FileName) {
  Release();
  CheckName(FileName);
  const std::string target = ResolveTarget(FileName);

  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) RaiseInOutError(errno);
  if (exists) {
    if (S_ISDIR(st.st_mode)) RaiseInOutError(EISDIR);
    // Never replace a FIFO, device or socket by a plain file.
    if (!S_ISREG(st.st_mode)) RaiseInOutError(EACCES);
    // A file the user may not write stays as it is, as it would with an in-place write.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) RaiseInOutError(errno);
  }

  const std::string folder = ExtractFilePath(target, PathStyle::Posix);
  const std::string base = ExtractFileName(target, PathStyle::Posix);
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temp = TemporaryName(folder, base, attempt);
    // 0644 before the umask for a new file; an existing file's bits are copied below.
    fd = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) RaiseInOutError(errno);
  }
  f.mode = Mode::Output;
  f.fd = fd;
  f.tempName = temp;
  f.target = target;
  if (exists) {
    if (::fchmod(fd, st.st_mode & 07777) != 0) Fail(errno);
    // Keeping the owner works only with the right to do so; the bits above matter more.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
  }
}

bool Reading(std::string& Line) {
  if (f.mode != Mode::Input) RaiseCode(CodeNotOpenForInput);
  if (f.ended) return false;
  if (f.pos == f.end && !Fill()) {
    f.ended = true;
    return false;
  }
  if (f.in[f.pos] == EndOfFileMark) {
    f.ended = true;  // bytes after it are never read
    return false;
  }

  std::string line;
  for (;;) {
    if (f.pos == f.end && !Fill()) {
      f.ended = true;  // a last line without a line end
      break;
    }
    std::size_t hit = f.pos;
    while (hit < f.end && f.in[hit] != LineEndLF && f.in[hit] != LineEndCR) ++hit;
    line.append(f.in.data() + f.pos, hit - f.pos);
    f.pos = hit;
    if (hit == f.end) continue;
    ++f.pos;
    if (f.in[hit] == LineEndLF) break;
    // A CR ends the line only together with the LF after it; alone it is dropped.
    if (f.pos == f.end && !Fill()) {
      f.ended = true;
      break;
    }
    if (f.in[f.pos] == LineEndLF) {
      ++f.pos;
      break;
    }
  }
  Line = std::move(line);
  return true;
}

void Writing(const std::string& Line) {
  if (f.mode != Mode::Output) RaiseCode(CodeNotOpenForOutput);
  f.out.append(Line);
  f.out.push_back(LineEndCR);
  f.out.push_back(LineEndLF);
  if (f.out.size() >= ChunkSize) FlushOut();
}

void MyClose() {
  if (f.mode == Mode::Closed) RaiseCode(CodeCloseWhenClosed);
  if (f.mode == Mode::Input) {
    Release();  // nothing was written, so a failing close loses nothing
    return;
  }

  FlushOut();
  if (const int err = InjectedFault(TestFaults().beforeSync)) Fail(err);
  if (::fsync(f.fd) != 0) Fail(errno);
  const int fd = f.fd;
  f.fd = -1;  // the descriptor is gone after close, whether or not close reports an error
  if (::close(fd) != 0) Fail(errno);
  if (const int err = InjectedFault(TestFaults().beforeRename)) Fail(err);
  if (::rename(f.tempName.c_str(), f.target.c_str()) != 0) Fail(errno);
  f.tempName.clear();

  // Make the rename itself durable. The new file is in place by now, so a folder that cannot
  // be synced is no reason to report the save as failed.
  const std::string folder = ExtractFilePath(f.target, PathStyle::Posix);
  const int dir =
      OpenRetrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    if (::fsync(dir) != 0) {
    }
    ::close(dir);
  }
  Release();
}

LineFileFaults& TestFaults() {
  static LineFileFaults faults;
  return faults;
}

}  // namespace brellow
