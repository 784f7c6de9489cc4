// The file-system seam on a POSIX host: the only file of core that talks to the operating system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

#include "core/FileSystem.h"
#include "core/StatePlace.h"

namespace brellow {

namespace {

// Runs a call that answers -1 and sets errno on failure, again while it is interrupted.
template <typename Call>
auto Retrying(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result < 0 && errno == EINTR);
  return result;
}

int ErrorOf(int result) {
  return result < 0 ? errno : 0;
}

int Descriptor(FileHandle file) {
  return static_cast<int>(file);
}

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISLNK(mode)) return FileKind::Link;
  return FileKind::Other;
}

FileInfo InfoOf(const struct stat& st) {
  return FileInfo{KindOf(st.st_mode), static_cast<unsigned>(st.st_mode & 07777),
                  static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid)};
}

int Open(const std::string& path, int flags, mode_t mode, FileHandle& file) {
  const int fd = Retrying([&] { return ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode); });
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

class PosixFileSystem final : public FileSystem {
 public:
  int OpenForReading(const std::string& path, FileHandle& file) override {
    // O_NONBLOCK: opening a FIFO without a writer, or a device, must not hang the program.
    return Open(path, O_RDONLY | O_NONBLOCK, 0, file);
  }

  int CreateNew(const std::string& path, unsigned permissions, FileHandle& file) override {
    return Open(path, O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(permissions), file);
  }

  int OpenForWriting(const std::string& path, FileHandle& file) override {
    // O_NONBLOCK as above; the caller has checked that path names a regular file. Read access
    // too, so that a save in place can keep the bytes it overwrites.
    return Open(path, O_RDWR | O_NONBLOCK, 0, file);
  }

  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    const ssize_t n = Retrying([&] { return ::read(Descriptor(file), buffer, size); });
    if (n < 0) return errno;
    got = static_cast<std::size_t>(n);
    return 0;
  }

  int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) override {
    const ssize_t n = Retrying([&] { return ::write(Descriptor(file), data, size); });
    if (n < 0) return errno;
    written = static_cast<std::size_t>(n);
    return 0;
  }

  int Seek(FileHandle file, std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
    return ::lseek(Descriptor(file), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }

  int Truncate(FileHandle file, std::uint64_t length) override {
    if (length > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
    return ErrorOf(
        Retrying([&] { return ::ftruncate(Descriptor(file), static_cast<off_t>(length)); }));
  }

  int Sync(FileHandle file) override {
    return ErrorOf(Retrying([&] { return ::fsync(Descriptor(file)); }));
  }

  int Close(FileHandle file) override {
    // Never retried: after close returns, even with EINTR, the descriptor is gone on Linux and
    // might already belong to someone else.
    return ErrorOf(::close(Descriptor(file)));
  }

  int Info(FileHandle file, FileInfo& info) override {
    struct stat st {};
    if (::fstat(Descriptor(file), &st) != 0) return errno;
    info = InfoOf(st);
    return 0;
  }

  int SetPermissions(FileHandle file, unsigned permissions) override {
    return ErrorOf(::fchmod(Descriptor(file), static_cast<mode_t>(permissions)));
  }

  int SetOwner(FileHandle file, unsigned owner, unsigned group) override {
    return ErrorOf(
        ::fchown(Descriptor(file), static_cast<uid_t>(owner), static_cast<gid_t>(group)));
  }

  int PathInfo(const std::string& path, bool followLinks, FileInfo& info) override {
    struct stat st {};
    const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (result != 0) return errno;
    info = InfoOf(st);
    return 0;
  }

  int ReadLink(const std::string& path, std::string& target) override {
    std::string buffer(256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
      if (n < 0) return errno;
      if (static_cast<std::size_t>(n) < buffer.size()) {
        buffer.resize(static_cast<std::size_t>(n));
        target = std::move(buffer);
        return 0;
      }
      buffer.resize(buffer.size() * 2);  // possibly cut: try again with more room
    }
  }

  int MayWrite(const std::string& path) override {
    return ErrorOf(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS));
  }

  int Rename(const std::string& from, const std::string& to) override {
    return ErrorOf(::rename(from.c_str(), to.c_str()));
  }

  int Remove(const std::string& path) override { return ErrorOf(::unlink(path.c_str())); }

  int ListFolder(const std::string& folder, std::vector<std::string>& names) override {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) return errno;
    names.clear();
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    return errno;  // readdir leaves errno alone at the end and sets it on failure
  }

  int SyncFolder(const std::string& folder) override {
    FileHandle dir = NoFile;
    if (const int err = Open(folder, O_RDONLY | O_DIRECTORY, 0, dir)) return err;
    UniqueFile owned(*this, dir);
    if (const int err = Sync(dir)) return err;
    return owned.Close();
  }

  int MakeFolder(const std::string& path) override {
    return ErrorOf(::mkdir(path.c_str(), 0777));  // the umask decides, as for any new folder
  }

  unsigned CurrentUser() override { return static_cast<unsigned>(::geteuid()); }

  std::string ExecutablePath() override {
    std::string path;
    return ReadLink("/proc/self/exe", path) == 0 ? path : std::string();
  }

  std::string UserStateRoot() override {
    return XdgStateRoot(EnvironmentText("XDG_STATE_HOME"), EnvironmentText("HOME"));
  }

 private:
  static std::string EnvironmentText(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static PosixFileSystem host;
  return host;
}

}  // namespace brellow
