#pragma once
// The operating system as core sees it: the few file calls the line files and the path functions
// need, and nothing else. Core itself stays standard C++; each host supplies one implementation
// (POSIX, Windows), and tests put a double in its place to make any single call fail.
//
// Contract of every call that returns int: 0 on success, otherwise the host's error as an errno
// value (ENOENT, EACCES, ...), never an exception. A host error that no errno value stands for
// (Windows' 32, a file another program holds open) comes as HostOnlyError(its number), so the
// user sees the host's own number. Interrupted calls are retried inside the implementation, so
// EINTR never reaches the caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace brellow {

// A host error number without an errno counterpart, kept apart from errno values by its sign.
constexpr int HostOnlyError(unsigned long code) {
  return -static_cast<int>(code);
}

// An open file as the host names it (a descriptor here, a handle elsewhere).
using FileHandle = std::intptr_t;
inline constexpr FileHandle NoFile = -1;

enum class FileKind { Regular, Folder, Link, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  unsigned permissions = 0;  // the 07777 bits
  unsigned owner = 0;
  unsigned group = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens an existing file for reading. Never blocks: a FIFO without a writer or a device opens
  // at once (and is refused by the caller after Info); never becomes a controlling terminal.
  virtual int OpenForReading(const std::string& path, FileHandle& file) = 0;
  // Creates a file that must not exist yet (EEXIST otherwise), open for writing, with these
  // permission bits before the umask.
  virtual int CreateNew(const std::string& path, unsigned permissions, FileHandle& file) = 0;
  // Opens an existing file for reading and writing at its start, keeping its content.
  virtual int OpenForWriting(const std::string& path, FileHandle& file) = 0;
  // Reads at most size bytes; got is 0 only at the end of the file.
  virtual int Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) = 0;
  // Writes at most size bytes; written may be less than size.
  virtual int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) = 0;
  // Moves the offset of the next Read or Write to `offset` bytes from the start.
  virtual int Seek(FileHandle file, std::uint64_t offset) = 0;
  // Cuts or extends the file to `length` bytes; the offset stays where it was.
  virtual int Truncate(FileHandle file, std::uint64_t length) = 0;
  // Returns once the file's content is on the disk.
  virtual int Sync(FileHandle file) = 0;
  // Closes the file. The handle is gone afterwards whatever the result: never close it twice.
  virtual int Close(FileHandle file) = 0;
  virtual int Info(FileHandle file, FileInfo& info) = 0;
  virtual int SetPermissions(FileHandle file, unsigned permissions) = 0;
  virtual int SetOwner(FileHandle file, unsigned owner, unsigned group) = 0;

  // What a path names; with followLinks false a symbolic link reports FileKind::Link.
  virtual int PathInfo(const std::string& path, bool followLinks, FileInfo& info) = 0;
  // The text a symbolic link holds, as stored (possibly relative to the link's folder).
  virtual int ReadLink(const std::string& path, std::string& target) = 0;
  // 0 when the running user may write the existing file at path.
  virtual int MayWrite(const std::string& path) = 0;
  // Replaces `to` by `from` in one step: a reader sees the old file or the new one, never a mix.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual int Remove(const std::string& path) = 0;
  // The names in a folder, without "." and "..".
  virtual int ListFolder(const std::string& folder, std::vector<std::string>& names) = 0;
  // Makes the folder's entries (a rename into it) durable.
  virtual int SyncFolder(const std::string& folder) = 0;
  // Creates one folder whose parent exists; EEXIST when the name is taken.
  virtual int MakeFolder(const std::string& path) = 0;

  // The user whose rights the calls above run with.
  virtual unsigned CurrentUser() = 0;
  // The running executable's full path; empty when the host cannot tell.
  virtual std::string ExecutablePath() = 0;
  // The host's folder for the user's program state, with a final separator; empty when the host
  // knows none. A program keeps its state in a folder of its own there when the executable's
  // folder cannot hold it (installed where the user may not write).
  virtual std::string UserStateRoot() = 0;
};

// The host's file system; lives for the whole run.
FileSystem& HostFileSystem();

// Owns one open file and closes it when it goes, so no path can leak a handle.
class UniqueFile {
 public:
  UniqueFile() = default;
  UniqueFile(FileSystem& fs, FileHandle file) : fs_(&fs), file_(file) {}
  UniqueFile(UniqueFile&& other) noexcept
      : fs_(other.fs_), file_(std::exchange(other.file_, NoFile)) {}
  UniqueFile& operator=(UniqueFile&& other) noexcept {
    if (this != &other) {
      (void)Close();  // an error closing the file being replaced has no one left to hear it
      fs_ = other.fs_;
      file_ = std::exchange(other.file_, NoFile);
    }
    return *this;
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;
  ~UniqueFile() { (void)Close(); }  // abandoned: its error would have no one to go to

  FileHandle Get() const { return file_; }
  bool IsOpen() const { return file_ != NoFile; }

  // Closes now and reports the host's answer; the handle is gone either way.
  int Close() {
    if (file_ == NoFile) return 0;
    return fs_->Close(std::exchange(file_, NoFile));
  }

 private:
  FileSystem* fs_ = nullptr;
  FileHandle file_ = NoFile;  // Invariant: fs_ is set whenever file_ is open.
};

}  // namespace brellow
