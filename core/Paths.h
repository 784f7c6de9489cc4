#pragma once
// Path functions in two styles. Windows: backslash and colon separate, a drive part is a colon as
// second character or two leading backslashes. POSIX: slash separates, an absolute path starts
// with a slash. The program uses the host's style; the Windows style is kept and tested so the
// playlist and menu rules stay the same on both.
// Strings are byte strings: nothing here re-encodes a path.
#include <string>
#include <string_view>

namespace brellow {

class FileSystem;

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle HostPathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle HostPathStyle = PathStyle::Posix;
#endif

// The separator the style writes between a folder and a name: '\\' or '/'.
char PathDelimiter(PathStyle style = HostPathStyle);

// True for a byte that ends a folder part: '\\' and ':' (Windows), '/' (POSIX).
bool IsPathSeparator(char c, PathStyle style = HostPathStyle);

// Text after the last separator; the whole path when it has none.
std::string ExtractFileName(std::string_view path, PathStyle style = HostPathStyle);

// Text up to and including the last separator; empty when it has none.
std::string ExtractFilePath(std::string_view path, PathStyle style = HostPathStyle);

// From the last dot to the end, dot included, when that dot comes after the last separator;
// otherwise empty. "a.b\\c" -> "" (Windows); "x.dir/track" -> ".dir/track" in Windows style.
std::string FileExtension(std::string_view path, PathStyle style = HostPathStyle);

// Windows: the second byte is ':' or the path starts with two backslashes.
// POSIX: the path starts with '/'.
bool HasDrivePart(std::string_view path, PathStyle style = HostPathStyle);

// ASCII a-z to A-Z; every other byte unchanged (no locale).
std::string UpperCaseAscii(std::string_view text);

// The folder of a playlist file for joining its relative lines: the path up to its last
// separator, without a final separator, except that a root keeps it ("C:\\" and "/").
// Windows: "C:\\Lists\\party.m3u" -> "C:\\Lists"; "C:\\party.m3u" -> "C:\\".
// POSIX: "/home/a/list.m3u" -> "/home/a"; "/list.m3u" -> "/".
std::string PlaylistFolder(std::string_view playlistPath, PathStyle style = HostPathStyle);

// The functions below ask the file system they are given: the host's in the program, a double in
// a test.

// True only when the path names a regular file, after following links. False for a folder, a
// FIFO, a device, a socket, a dangling link and the empty path. Never opens or blocks on what it
// tests.
bool FileExists(FileSystem& fs, const std::string& path);

// The running executable's full path (from the host), and its folder with a final separator.
std::string ExecutablePath(FileSystem& fs);
std::string ExecutableFolder(FileSystem& fs);

// Whether this process may write the existing file in place (follows links).
bool CanWriteFile(FileSystem& fs, const std::string& path);
// Whether the folder takes a new file from this process: an existing, searchable, writable
// folder on a file system mounted for writing.
bool CanCreateFileIn(FileSystem& fs, const std::string& folder);
// Creates the folder and its missing parents; true when it exists afterwards.
bool MakeFolders(FileSystem& fs, const std::string& folder);

}  // namespace brellow
