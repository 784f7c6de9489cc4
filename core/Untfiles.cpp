#include "core/Untfiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string_view>

#include "core/Paths.h"
#include "core/TextCodec.h"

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
constexpr ErrnoCode ErrnoTable[] = {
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
#ifdef EDQUOT  // no quotas on Windows
    {EDQUOT, 101},
#endif
};

// Misuse of a line file, raised with the runtime's own codes.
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

// ---- The line file ---------------------------------------------------------------------------

// Reads and writes go through the host in chunks this size, so a long line costs a few calls,
// not one per byte.
constexpr std::size_t ChunkSize = 64 * 1024;
constexpr char LineEndCR = '\r';
constexpr char LineEndLF = '\n';
// A chain of symbolic links longer than this is taken for a loop, as the host does.
constexpr int MaxLinkHops = 40;
// Temporary names: "." + the target's name (cut to keep within one path component) + "." + this
// many letters or digits + ".tmp". The sweep removes only names of exactly this shape.
constexpr std::size_t TempBaseLength = 200;
constexpr std::size_t TempTagLength = 8;
constexpr std::string_view TempTagLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view TempSuffix = ".tmp";
// Permission bits of a new file before the umask; an existing file's bits are copied instead.
constexpr unsigned NewFilePermissions = 0644;

std::string TempPrefix(const std::string& base) {
  return "." + base.substr(0, TempBaseLength) + ".";
}

// A name for the temporary file that no one else is likely to pick; CreateNew settles the rest.
std::string TemporaryName(const std::string& folder, const std::string& base) {
  static std::mt19937_64 random{
      std::random_device{}() ^
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
  std::string tag;
  for (std::size_t i = 0; i < TempTagLength; ++i) {
    tag += TempTagLetters[random() % TempTagLetters.size()];
  }
  return folder + TempPrefix(base) + tag + std::string(TempSuffix);
}

// True only for the prefix followed by exactly the tag and the suffix of a temporary name.
bool HasTemporaryShape(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + TempTagLength + TempSuffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - TempSuffix.size(), TempSuffix.size(), TempSuffix) != 0) {
    return false;
  }
  const std::string_view tag = std::string_view(name).substr(prefix.size(), TempTagLength);
  return tag.find_first_not_of(TempTagLetters) == std::string_view::npos;
}

// True only for a name TemporaryName could have given for this base.
bool IsOurTemporaryName(const std::string& name, const std::string& base) {
  const std::string prefix = TempPrefix(base);
  if (HasTemporaryShape(name, prefix)) return true;
  // Windows stores names in UTF-16 and lists them back as UTF-8, so a base in Windows-1252
  // bytes comes back in the UTF-8 spelling of the same characters.
  if constexpr (HostPathStyle == PathStyle::Windows) {
    const std::string listed = EncodeUtf8(DecodeLocalText(prefix));
    return listed != prefix && HasTemporaryShape(name, listed);
  }
  return false;
}

// The name a save really writes: links are followed, also to a file that does not exist yet, so
// that the link itself survives. exists tells whether that name holds anything.
std::string ResolveTarget(FileSystem& fs, const std::string& name, bool& exists, FileInfo& info) {
  std::string current = name;
  for (int hops = 0;; ++hops) {
    const int err = fs.PathInfo(current, false, info);
    exists = err == 0;
    if (err == ENOENT) return current;
    if (err != 0) RaiseInOutError(err);
    if (info.kind != FileKind::Link) return current;
    if (hops == MaxLinkHops) RaiseInOutError(ELOOP);
    std::string link;
    if (const int linkErr = fs.ReadLink(current, link)) RaiseInOutError(linkErr);
    // A relative link is read from the link's own folder.
    current = HasDrivePart(link) ? link : ExtractFilePath(current) + link;
  }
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
  if (err < 0) return -err;  // HostOnlyError: the host's own number is the code
  const ErrnoCode* row = FindErrno(err);
  return row ? row->code : err;
}

EInOutError InOutErrorFromErrno(int err) {
  // The host's own numbers are the ones the table is written in (Windows': 2, 3, 4, 5).
  if (err < 0) return EInOutError(-err, InOutErrorMessage(-err));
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

// ---- LineFile ----------------------------------------------------------------------------------

// Closes what is open and removes an unfinished temporary file: the target stays as it was. A
// temporary file that cannot be removed now is left to the next save's sweep.
void LineFile::Release() {
  (void)file_.Close();  // nothing written through it is kept, so its error changes nothing
  if (!tempName_.empty()) (void)fs_->Remove(tempName_);
  mode_ = Mode::Closed;
  in_ = {};
  pos_ = end_ = 0;
  ended_ = false;
  target_.clear();
  tempName_.clear();
  inPlace_ = false;
  out_ = {};
}

// Every failure of a host call on the open file ends its use: the file is closed, nothing is left
// half-written beside the target, and the error goes to the caller.
void LineFile::Fail(int err) {
  Release();
  RaiseInOutError(err);
}

// Refills the input buffer; false at the end of the file.
bool LineFile::Fill() {
  std::size_t got = 0;
  if (const int err = fs_->Read(file_.Get(), in_.data(), in_.size(), got)) Fail(err);
  pos_ = 0;
  end_ = got;
  return got > 0;
}

int LineFile::WriteAll(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t written = 0;
    if (const int err = fs_->Write(file_.Get(), bytes.data() + done, bytes.size() - done, written)) {
      return err;
    }
    if (written == 0) return ENOSPC;  // a write that takes nothing would loop for ever
    done += written;
  }
  return 0;
}

void LineFile::FlushOut() {
  if (const int err = WriteAll(out_)) Fail(err);
  out_.clear();
}

// Removes temporary files of ours beside the target that a crash, or a failed clean-up, left
// behind. Only our own: the exact name shape, a regular file (never a link, folder or FIFO) and
// owned by the running user. Anything that does not go is left for the next save.
void LineFile::SweepLeftovers(const std::string& folder, const std::string& base) {
  std::vector<std::string> names;
  if (fs_->ListFolder(folder.empty() ? "." : folder, names) != 0) return;
  const unsigned user = fs_->CurrentUser();
  for (const std::string& name : names) {
    if (!IsOurTemporaryName(name, base)) continue;
    const std::string path = folder + name;
    FileInfo info;
    if (fs_->PathInfo(path, false, info) != 0) continue;
    if (info.kind != FileKind::Regular || info.owner != user) continue;
    (void)fs_->Remove(path);  // a leftover that stays is harmless and tried again next time
  }
}

// The folder takes no new file, but the target may be written: write it in place. It is opened
// now, so a refusal still changes nothing, and touched only in MyClose.
void LineFile::StartInPlace(const std::string& target) {
  FileHandle file = NoFile;
  if (const int err = fs_->OpenForWriting(target, file)) RaiseInOutError(err);
  mode_ = Mode::Output;
  file_ = UniqueFile(*fs_, file);
  target_ = target;
  inPlace_ = true;
}

// Writes the whole new content over the old from the start and cuts the file to its length
// last. Until the cut, the file is at least as long as before and holds the new bytes followed by
// the old ones beyond them; the old bytes that the new ones cover are kept here and put back on
// any failure before the cut. After the cut the file holds exactly the new content, so a failure
// then still reports the error, with nothing left to put back.
void LineFile::CloseInPlace() {
  const std::string& fresh = out_;
  // The old bytes the new ones will cover. Fewer than the new ones means the old file ended
  // there, and that is its length to go back to.
  std::string old(fresh.size(), '\0');
  std::size_t have = 0;
  if (const int err = fs_->Seek(file_.Get(), 0)) Fail(err);
  while (have < old.size()) {
    std::size_t got = 0;
    if (const int err = fs_->Read(file_.Get(), old.data() + have, old.size() - have, got)) {
      Fail(err);
    }
    if (got == 0) break;
    have += got;
  }
  old.resize(have);
  const bool oldWasShorter = old.size() < fresh.size();

  // Best effort: the error that brought us here is the one reported, whatever this meets.
  auto putBack = [&](int err) {
    if (fs_->Seek(file_.Get(), 0) == 0 && WriteAll(old) == 0) {
      if (oldWasShorter) (void)fs_->Truncate(file_.Get(), old.size());
      (void)fs_->Sync(file_.Get());
    }
    Fail(err);
  };
  if (const int err = fs_->Seek(file_.Get(), 0)) putBack(err);
  if (const int err = WriteAll(fresh)) putBack(err);
  if (const int err = fs_->Sync(file_.Get())) putBack(err);
  if (const int err = fs_->Truncate(file_.Get(), fresh.size())) putBack(err);
  if (const int err = fs_->Sync(file_.Get())) Fail(err);
  if (const int err = file_.Close()) Fail(err);
  Release();
}

void LineFile::RemoveSaveLeftovers(const std::string& FileName) {
  try {
    CheckName(FileName);
    bool exists = false;
    FileInfo info;
    const std::string target = ResolveTarget(*fs_, FileName, exists, info);
    SweepLeftovers(ExtractFilePath(target),
                   ExtractFileName(target));
  } catch (const EInOutError&) {
    // A name that cannot be saved to has had no temporary file of ours beside it.
  }
}

void LineFile::ReadStart(const std::string& FileName) {
  Release();  // a file left open by a failed user is abandoned, never written out
  CheckName(FileName);
  FileHandle file = NoFile;
  if (const int err = fs_->OpenForReading(FileName, file)) RaiseInOutError(err);
  UniqueFile owned(*fs_, file);
  FileInfo info;
  if (const int err = fs_->Info(file, info)) RaiseInOutError(err);
  if (info.kind != FileKind::Regular) {
    RaiseInOutError(info.kind == FileKind::Folder ? EISDIR : EACCES);
  }
  mode_ = Mode::Input;
  file_ = std::move(owned);
  in_.resize(ChunkSize);
}

void LineFile::WriteStart(const std::string& FileName, TInPlace inPlace) {
  Release();
  CheckName(FileName);
  bool exists = false;
  FileInfo info;
  const std::string target = ResolveTarget(*fs_, FileName, exists, info);
  if (exists) {
    if (info.kind == FileKind::Folder) RaiseInOutError(EISDIR);
    // Never replace a FIFO, device or socket by a plain file.
    if (info.kind != FileKind::Regular) RaiseInOutError(EACCES);
    // A file the user may not write stays as it is, as it would with an in-place write.
    if (const int err = fs_->MayWrite(target)) RaiseInOutError(err);
  }

  const std::string folder = ExtractFilePath(target);
  const std::string base = ExtractFileName(target);
  SweepLeftovers(folder, base);

  std::string temp;
  FileHandle file = NoFile;
  for (unsigned attempt = 0;; ++attempt) {
    temp = TemporaryName(folder, base);
    const int err = fs_->CreateNew(temp, NewFilePermissions, file);
    if (err == 0) break;
    if (exists && (err == EACCES || err == EPERM) && inPlace == TInPlace::Allowed) {
      return StartInPlace(target);
    }
    if (err != EEXIST || attempt >= 100) RaiseInOutError(err);
  }
  mode_ = Mode::Output;
  file_ = UniqueFile(*fs_, file);
  tempName_ = temp;
  target_ = target;
  if (exists) {
    if (const int err = fs_->SetPermissions(file, info.permissions)) Fail(err);
    // Keeping the owner works only with the right to do so; the bits above matter more.
    (void)fs_->SetOwner(file, info.owner, info.group);
  }
}

bool LineFile::Reading(std::string& Line) {
  if (mode_ != Mode::Input) RaiseCode(CodeNotOpenForInput);
  if (ended_) return false;
  if (pos_ == end_ && !Fill()) {
    ended_ = true;
    return false;
  }
  if (in_[pos_] == EndOfFileMark) {
    ended_ = true;  // bytes after it are never read
    return false;
  }

  std::string line;
  for (;;) {
    if (pos_ == end_ && !Fill()) {
      ended_ = true;  // a last line without a line end
      break;
    }
    if (line.size() == MaxLineLength) {
      // Full: the rest of the line is skipped, never kept, so only its end matters now (a CR
      // before it is dropped either way).
      const void* lf = std::memchr(in_.data() + pos_, LineEndLF, end_ - pos_);
      if (lf == nullptr) {
        pos_ = end_;
        continue;
      }
      pos_ = static_cast<std::size_t>(static_cast<const char*>(lf) - in_.data()) + 1;
      break;
    }
    std::size_t hit = pos_;
    while (hit < end_ && in_[hit] != LineEndLF && in_[hit] != LineEndCR) ++hit;
    const std::size_t keep = std::min(hit - pos_, MaxLineLength - line.size());
    line.append(in_.data() + pos_, keep);
    pos_ = hit;
    if (hit == end_) continue;
    ++pos_;
    if (in_[hit] == LineEndLF) break;
    // A CR ends the line only together with the LF after it; alone it is dropped.
    if (pos_ == end_ && !Fill()) {
      ended_ = true;
      break;
    }
    if (in_[pos_] == LineEndLF) {
      ++pos_;
      break;
    }
  }
  Line = std::move(line);
  return true;
}

void LineFile::Writing(const std::string& Line) {
  if (mode_ != Mode::Output) RaiseCode(CodeNotOpenForOutput);
  out_.append(Line);
  out_.push_back(LineEndCR);
  out_.push_back(LineEndLF);
  // In place, the target is emptied only once every line is known.
  if (!inPlace_ && out_.size() >= ChunkSize) FlushOut();
}

void LineFile::MyClose() {
  if (mode_ == Mode::Closed) RaiseCode(CodeCloseWhenClosed);
  if (mode_ == Mode::Input) {
    Release();  // nothing was written, so a failing close loses nothing
    return;
  }

  if (inPlace_) return CloseInPlace();
  FlushOut();
  if (const int err = fs_->Sync(file_.Get())) Fail(err);
  if (const int err = file_.Close()) Fail(err);
  if (const int err = fs_->Rename(tempName_, target_)) Fail(err);
  tempName_.clear();

  // Make the rename itself durable. The new file is in place by now, so a folder that cannot be
  // synced is no reason to report the save as failed.
  const std::string folder = ExtractFilePath(target_);
  (void)fs_->SyncFolder(folder.empty() ? "." : folder);
  Release();
}

}  // namespace brellow
