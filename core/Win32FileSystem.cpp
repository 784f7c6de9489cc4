// The file-system seam on Windows: the only file of core that talks to Win32. Paths arrive as the
// program's byte strings and reach Win32 as UTF-16 through the one decoding every backend uses
// (core/TextCodec.h), so a name read from an old Windows-1252 file opens the file it names.
//
// Errors: the few conditions core acts on travel as their errno values (ENOENT, EEXIST, EACCES,
// EMFILE, ENOSPC); every other Win32 error travels as HostOnlyError(code), so the user is shown
// Windows' own number, as with 32 for a file another program holds open.
//
// The core's only file that includes <windows.h>; which Windows it describes is set once for every
// Windows build in the top CMakeLists.txt.
#include <windows.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/TextCodec.h"

namespace brellow {

namespace {

int ErrorFromWin32(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return HostOnlyError(code);
  }
}

int LastError() {
  const DWORD code = ::GetLastError();
  // A failing call that left no error behind still failed.
  return code == ERROR_SUCCESS ? HostOnlyError(ERROR_GEN_FAILURE) : ErrorFromWin32(code);
}

int ErrorOf(BOOL ok) {
  return ok ? 0 : LastError();
}

HANDLE Handle(FileHandle file) {
  return reinterpret_cast<HANDLE>(file);
}

FileHandle FromHandle(HANDLE handle) {
  return reinterpret_cast<FileHandle>(handle);
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Beyond this many characters Win32 takes a path only in its "\\?\" form.
constexpr std::size_t LongPathFrom = MAX_PATH - 12;  // the room CreateDirectoryW wants for 8.3

// The path as Win32 takes it. A full path too long for the plain form goes in the "\\?\" form,
// which Win32 does not normalise, so only when there is nothing to normalise: backslashes only,
// no "." or ".." part.
std::wstring Wide(const std::string& path) {
  const std::u16string text = DecodeLocalText(path);
  std::wstring wide(text.begin(), text.end());
  if (wide.size() < LongPathFrom || StartsWith(wide, L"\\\\?\\")) return wide;
  if (wide.find(L'/') != std::wstring::npos) return wide;
  const std::wstring guarded = wide + L'\\';
  if (guarded.find(L"\\.\\") != std::wstring::npos || guarded.find(L"\\..\\") != std::wstring::npos)
    return wide;
  if (wide.size() >= 3 && IsDriveLetter(wide[0]) && wide[1] == L':' && wide[2] == L'\\')
    return L"\\\\?\\" + wide;
  if (StartsWith(wide, L"\\\\") && !StartsWith(wide, L"\\\\.\\"))
    return L"\\\\?\\UNC\\" + wide.substr(2);
  return wide;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  return EncodeUtf8(std::u16string(text, text + length));
}

// Paths in Win32's device namespace ("\\.\pipe\x", "\\?\GLOBALROOT\..."), apart from the long
// forms of drive and network paths, name pipes and devices: never opened to be looked at.
bool IsDeviceNamespace(const std::wstring& wide) {
  if (!StartsWith(wide, L"\\\\.\\") && !StartsWith(wide, L"\\\\?\\")) return false;
  const std::wstring rest = wide.substr(4);
  if (rest.size() >= 3 && IsDriveLetter(rest[0]) && rest[1] == L':' && rest[2] == L'\\')
    return false;
  return !(rest.size() >= 4 && (rest[0] == L'U' || rest[0] == L'u') &&
           (rest[1] == L'N' || rest[1] == L'n') && (rest[2] == L'C' || rest[2] == L'c') &&
           rest[3] == L'\\');
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int Open(const std::string& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
         FileHandle& file) {
  const std::wstring wide = Wide(path);
  if (IsDeviceNamespace(wide)) return EACCES;  // never a file of ours, never waited on
  const HANDLE handle =
      ::CreateFileW(wide.c_str(), access, share, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = FromHandle(handle);
  return 0;
}

// What an open handle names. Devices (CON, NUL, COM1, a pipe) are Other: only a file on a disk
// is Regular.
int InfoOfHandle(HANDLE handle, FileInfo& info) {
  ::SetLastError(ERROR_SUCCESS);
  const DWORD type = ::GetFileType(handle);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) return LastError();
  if (type != FILE_TYPE_DISK) {
    info = FileInfo{FileKind::Other, 0, 0, 0};
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(handle, &data)) return LastError();
  const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Windows has no permission bits; the read-only attribute is the one that stands for them.
  const unsigned permissions = folder ? 0777u : readOnly ? 0444u : 0666u;
  info = FileInfo{folder ? FileKind::Folder : FileKind::Regular, permissions, 0, 0};
  return 0;
}

// A search of a folder's names (FindFirstFileW), ended when this goes.
class FolderSearch {
 public:
  explicit FolderSearch(HANDLE find) : find_(find) {}
  ~FolderSearch() {
    if (Open()) ::FindClose(find_);
  }
  FolderSearch(const FolderSearch&) = delete;
  FolderSearch& operator=(const FolderSearch&) = delete;
  bool Open() const { return find_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return find_; }

 private:
  HANDLE find_;
};

class Win32FileSystem final : public FileSystem {
 public:
  int OpenForReading(const std::string& path, FileHandle& file) override {
    // Others may read the file while we do, but not change it under us.
    return Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, file);
  }

  int CreateNew(const std::string& path, unsigned permissions, FileHandle& file) override {
    const DWORD attributes =
        (permissions & 0200) != 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
    return Open(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, attributes, file);
  }

  int OpenForWriting(const std::string& path, FileHandle& file) override {
    // Read access too, so that a save in place can keep the bytes it overwrites.
    return Open(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                FILE_ATTRIBUTE_NORMAL, file);
  }

  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(Handle(file), buffer, want, &n, nullptr)) {
      if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) {
        got = 0;
        return 0;
      }
      return LastError();
    }
    got = n;
    return 0;
  }

  int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) override {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(Handle(file), data, want, &n, nullptr)) return LastError();
    written = n;
    return 0;
  }

  int Seek(FileHandle file, std::uint64_t offset) override {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) return EINVAL;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ErrorOf(::SetFilePointerEx(Handle(file), to, nullptr, FILE_BEGIN));
  }

  int Truncate(FileHandle file, std::uint64_t length) override {
    if (length > static_cast<std::uint64_t>(INT64_MAX)) return EINVAL;
    // The end of a file is set at its pointer: move there, set it, and come back.
    LARGE_INTEGER none{};
    LARGE_INTEGER was{};
    if (!::SetFilePointerEx(Handle(file), none, &was, FILE_CURRENT)) return LastError();
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFilePointerEx(Handle(file), end, nullptr, FILE_BEGIN)) return LastError();
    const int err = ErrorOf(::SetEndOfFile(Handle(file)));
    if (!::SetFilePointerEx(Handle(file), was, nullptr, FILE_BEGIN) && err == 0) return LastError();
    return err;
  }

  int Sync(FileHandle file) override { return ErrorOf(::FlushFileBuffers(Handle(file))); }

  // The release every open file of core ends in: UniqueFile (core/FileSystem.h) owns them.
  int Close(FileHandle file) override { return ErrorOf(::CloseHandle(Handle(file))); }

  int Info(FileHandle file, FileInfo& info) override { return InfoOfHandle(Handle(file), info); }

  int SetPermissions(FileHandle file, unsigned permissions) override {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &basic, sizeof basic))
      return LastError();
    const DWORD before = basic.FileAttributes;
    DWORD after = (permissions & 0200) != 0 ? before & ~DWORD{FILE_ATTRIBUTE_READONLY}
                                            : before | FILE_ATTRIBUTE_READONLY;
    if (after == 0) after = FILE_ATTRIBUTE_NORMAL;
    if (after == before) return 0;
    basic.FileAttributes = after;
    return ErrorOf(::SetFileInformationByHandle(Handle(file), FileBasicInfo, &basic, sizeof basic));
  }

  int SetOwner(FileHandle, unsigned, unsigned) override {
    // A replaced file keeps its owner and security: Rename replaces through ReplaceFileW.
    return 0;
  }

  int PathInfo(const std::string& path, bool followLinks, FileInfo& info) override {
    const std::wstring wide = Wide(path);
    if (IsDeviceNamespace(wide)) {
      info = FileInfo{FileKind::Other, 0, 0, 0};
      return 0;
    }
    // Backup semantics let a folder open too.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    UniqueFile file;
    if (const int err = OpenToLook(wide, flags, file)) return err;
    const HANDLE handle = Handle(file.Get());
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!followLinks &&
        ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        tag.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
      info = FileInfo{FileKind::Link, 0777, 0, 0};
      return 0;
    }
    return InfoOfHandle(handle, info);
  }

  int ReadLink(const std::string& path, std::string& target) override {
    // Windows hands out where a link finally leads, as a full path; that is all a save needs.
    // A link to nothing cannot be followed this way and reports the missing file.
    UniqueFile file;
    if (const int err = OpenToLook(Wide(path), FILE_FLAG_BACKUP_SEMANTICS, file)) return err;
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = 0;
    for (;;) {
      n = ::GetFinalPathNameByHandleW(Handle(file.Get()), buffer.data(),
                                      static_cast<DWORD>(buffer.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (n < buffer.size()) break;
      buffer.resize(n + 1);
    }
    if (n == 0) return LastError();
    buffer.resize(n);
    if (StartsWith(buffer, L"\\\\?\\UNC\\")) {
      buffer = L"\\\\" + buffer.substr(8);
    } else if (StartsWith(buffer, L"\\\\?\\")) {
      buffer = buffer.substr(4);
    }
    target = Narrow(buffer.data(), buffer.size());
    return 0;
  }

  int MayWrite(const std::string& path) override {
    FileInfo info;
    if (const int err = PathInfo(path, true, info)) return err;
    if (info.kind == FileKind::Folder) return FolderTakesFiles(path);
    // Windows refuses to write a read-only file to everyone, administrators included; Wine run
    // as root would let the open below through, so the attribute is asked first.
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
      return EACCES;
    // Opening with the rights a save needs (writing, and replacing, which deletes the old name)
    // changes nothing and answers the file's security and another program's share mode (32)
    // alike. Our own share mode allows everything, so only theirs decides.
    FileHandle file = NoFile;
    if (const int err = Open(path, GENERIC_WRITE | DELETE, ShareAll, OPEN_EXISTING, 0, file))
      return err;
    return UniqueFile(*this, file).Close();
  }

  int Rename(const std::string& from, const std::string& to) override {
    const std::wstring wideFrom = Wide(from);
    const std::wstring wideTo = Wide(to);
    if (::GetFileAttributesW(wideTo.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // The replaced file's attributes, security and creation time carry over to the new one.
      if (::ReplaceFileW(wideTo.c_str(), wideFrom.c_str(), nullptr,
                         REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                         nullptr)) {
        return 0;
      }
      // Without a backup file, a failed replace leaves both files under their own names.
      if (::GetLastError() != ERROR_FILE_NOT_FOUND) return LastError();
    }
    // Nothing to replace (or it went meanwhile): one rename, on the disk before it returns.
    return ErrorOf(::MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  }

  int Remove(const std::string& path) override {
    return ErrorOf(::DeleteFileW(Wide(path).c_str()));
  }

  int ListFolder(const std::string& folder, std::vector<std::string>& names) override {
    std::wstring pattern = Wide(folder);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' &&
        pattern.back() != L':')
      pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const FolderSearch find(::FindFirstFileW(pattern.c_str(), &entry));
    if (!find.Open()) return LastError();
    names.clear();
    do {
      const std::wstring name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(name.data(), name.size()));
    } while (::FindNextFileW(find.Get(), &entry));
    return ::GetLastError() == ERROR_NO_MORE_FILES ? 0 : LastError();
  }

  int SyncFolder(const std::string&) override {
    // Renames are written through (MOVEFILE_WRITE_THROUGH); a folder has nothing more to flush.
    return 0;
  }

  int MakeFolder(const std::string& path) override {
    return ErrorOf(::CreateDirectoryW(Wide(path).c_str(), nullptr));
  }

  unsigned CurrentUser() override {
    // Owners are not compared on Windows: every file reports 0, the same as this.
    return 0;
  }

  std::string ExecutablePath() override {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n =
          ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
      if (n == 0) return {};
      if (n < buffer.size()) return Narrow(buffer.data(), n);
      if (buffer.size() >= 32768) return {};  // longer than any Windows path
      buffer.resize(buffer.size() * 2);
    }
  }

  std::string UserStateRoot() override {
    // The per-user, per-machine folder programs keep their state in (%LOCALAPPDATA%), the
    // counterpart of the XDG state folder. Only a full path counts, as there.
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
      const DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(),
                                                static_cast<DWORD>(value.size()));
      if (n == 0) return {};
      if (n < value.size()) {
        value.resize(n);
        break;
      }
      value.resize(n);
    }
    const bool full = (value.size() >= 3 && IsDriveLetter(value[0]) && value[1] == L':' &&
                       value[2] == L'\\') ||
                      StartsWith(value, L"\\\\");
    if (!full) return {};
    if (value.back() != L'\\') value += L'\\';
    return Narrow(value.data(), value.size());
  }

 private:
  // Opens a path only to ask about it: no access asked, so looking never conflicts with another
  // program's share mode.
  int OpenToLook(const std::wstring& wide, DWORD flags, UniqueFile& file) {
    const HANDLE handle =
        ::CreateFileW(wide.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return LastError();
    file = UniqueFile(*this, FromHandle(handle));
    return 0;
  }

  // Whether the folder takes a new file from us, asked without making one: the folder's security
  // for this process's token (the right to add a file), and whether its volume is read-only. A
  // refusal Windows keeps to the moment of writing (another program's lock on the folder, a full
  // disk) shows then, as the save's own error.
  int FolderTakesFiles(const std::string& folder) {
    const std::wstring wide = Wide(folder);
    if (const int err = VolumeWritable(wide)) return err;
    constexpr SECURITY_INFORMATION asked =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    ::GetFileSecurityW(wide.c_str(), asked, nullptr, 0, &size);
    if (size == 0) return LastError();
    std::vector<std::uint8_t> descriptor(size);
    if (!::GetFileSecurityW(wide.c_str(), asked, descriptor.data(), size, &size))
      return LastError();
    // The tokens are kernel handles like a file's, released the same way.
    HANDLE process = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process))
      return LastError();
    const UniqueFile processToken(*this, FromHandle(process));
    HANDLE token = nullptr;
    if (!::DuplicateToken(process, SecurityImpersonation, &token)) return LastError();
    const UniqueFile checkedToken(*this, FromHandle(token));
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    DWORD wanted = FILE_ADD_FILE;
    ::MapGenericMask(&wanted, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!::AccessCheck(descriptor.data(), token, wanted, &mapping, &privileges, &privilegesSize,
                       &granted, &allowed))
      return LastError();
    return allowed ? 0 : EACCES;
  }

  // Windows' own code 19 (the media is write protected) for a folder on a read-only volume (a CD,
  // a write-protected card).
  static int VolumeWritable(const std::wstring& folder) {
    std::wstring root(folder.size() + 1, L'\0');
    if (!::GetVolumePathNameW(folder.c_str(), root.data(), static_cast<DWORD>(root.size())))
      return 0;  // no volume to ask: the folder's own answer decides
    DWORD flags = 0;
    if (!::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
      return 0;
    return (flags & FILE_READ_ONLY_VOLUME) != 0 ? HostOnlyError(ERROR_WRITE_PROTECT) : 0;
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static Win32FileSystem host;
  return host;
}

}  // namespace brellow
