#include "core/Paths.h"

#include <cerrno>

#include "core/FileSystem.h"

namespace brellow {

namespace {

// Index of the last separator, or npos.
std::size_t LastSeparator(std::string_view path, PathStyle style) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1], style)) return i - 1;
  }
  return std::string_view::npos;
}

}  // namespace

char PathDelimiter(PathStyle style) {
  return style == PathStyle::Windows ? '\\' : '/';
}

bool IsPathSeparator(char c, PathStyle style) {
  if (style == PathStyle::Windows) return c == '\\' || c == ':';
  return c == '/';
}

std::string ExtractFileName(std::string_view path, PathStyle style) {
  const std::size_t sep = LastSeparator(path, style);
  return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string ExtractFilePath(std::string_view path, PathStyle style) {
  const std::size_t sep = LastSeparator(path, style);
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string FileExtension(std::string_view path, PathStyle style) {
  // Only the last dot-or-separator counts: a dot inside a folder name is followed by a separator
  // and so gives no extension.
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return std::string(path.substr(i - 1));
    if (IsPathSeparator(c, style)) break;
  }
  return {};
}

bool HasDrivePart(std::string_view path, PathStyle style) {
  if (style == PathStyle::Windows) {
    return (path.size() >= 2 && path[1] == ':') ||
           (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
  }
  return !path.empty() && path[0] == '/';
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string PlaylistFolder(std::string_view playlistPath, PathStyle style) {
  std::string folder = ExtractFilePath(playlistPath, style);
  if (style == PathStyle::Windows) {
    // Drop the final backslash unless it belongs to a root: "C:\" and "\" keep theirs, as does
    // the second backslash of a network prefix.
    const std::size_t n = folder.size();
    if (n >= 2 && folder[n - 1] == '\\' && !IsPathSeparator(folder[n - 2], style)) {
      folder.pop_back();
    }
    return folder;
  }
  // POSIX: repeated slashes name the same folder; "/" is the root and stays.
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool FileExists(FileSystem& fs, const std::string& path) {
  // A path with a NUL byte cannot name a file; the C call would see only its first part.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  FileInfo info;
  return fs.PathInfo(path, true, info) == 0 && info.kind == FileKind::Regular;
}

std::string ExecutablePath(FileSystem& fs) {
  return fs.ExecutablePath();
}

std::string ExecutableFolder(FileSystem& fs) {
  return ExtractFilePath(ExecutablePath(fs));
}

bool CanWriteFile(FileSystem& fs, const std::string& path) {
  return FileExists(fs, path) && fs.MayWrite(path) == 0;
}

bool CanCreateFileIn(FileSystem& fs, const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return false;
  FileInfo info;
  if (fs.PathInfo(folder, true, info) != 0 || info.kind != FileKind::Folder) return false;
  // The host's answer also covers a read-only mount, which the permission bits do not show.
  return fs.MayWrite(folder) == 0;
}

bool MakeFolders(FileSystem& fs, const std::string& folder) {
  if (folder.empty() || folder.find('\0') != std::string::npos) return false;
  // Without its final separators, except where one is all a root has ("/", "C:\\").
  std::string path = folder;
  while (path.size() > 1 && IsPathSeparator(path.back()) &&
         !IsPathSeparator(path[path.size() - 2])) {
    path.pop_back();
  }
  FileInfo info;
  if (fs.PathInfo(path, true, info) == 0) return info.kind == FileKind::Folder;
  // The parent first; each call is one separator shorter, so this ends at a root or a relative
  // first part.
  const std::string parent = ExtractFilePath(path);
  if (!parent.empty() && parent.size() < path.size() && !MakeFolders(fs, parent)) return false;
  const int err = fs.MakeFolder(path);
  if (err != 0 && err != EEXIST) return false;
  return fs.PathInfo(path, true, info) == 0 && info.kind == FileKind::Folder;
}

}  // namespace brellow
