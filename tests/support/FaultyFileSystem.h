/*
 * Stands between the code under test and the host's file system: most calls first run a hook that
 * the test registered for that kind of call, and a non-zero answer is returned as the error
 * without reaching the host, while a zero answer or no hook passes the call through to
 * HostFileSystem(). Tests install hooks with Fail or FailAlways and drop them all with Heal. Close
 * is the exception: the host always closes the file, whatever the hook answers. Info,
 * SetPermissions, SetOwner, ReadLink, SyncFolder and the user and path queries have no FsCall kind
 * and always go straight to the host.
 */
#pragma once
// A file-system double for the core and app tests: every call goes to the host's file system,
// except that a test can make any call fail as the host would, by returning an errno from its
// hook.
#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/FileSystem.h"
#include "core/Untfiles.h"

namespace brellow::testing {

// Each value keys hooks_ and is checked by exactly one override of the same name.
enum class FsCall {
  OpenForReading,
  CreateNew,
  OpenForWriting,
  Read,
  Write,
  Seek,
  Truncate,
  Sync,
  Close,
  Rename,
  Remove,
  ListFolder,
  PathInfo,
  MayWrite,
  MakeFolder,
};

class FaultyFileSystem : public FileSystem {
 public:
  // A hook runs before each call of its kind; a non-zero answer is that call's error. A failing
  // Close still closes the file, as the host's does.
  using Hook = std::function<int()>;

  // Replaces any earlier hook for that kind. Since the hook runs on every call, a hook that counts
  // its calls can let two Writes through and fail only the third.
  void Fail(FsCall call, Hook hook) { hooks_[call] = std::move(hook); }
  // The errno is captured by value; passing 0 makes the hook answer 0, so calls of that kind still
  // reach the host.
  void FailAlways(FsCall call, int err) {
    Fail(call, [err] { return err; });
  }
  // Clears every hook at once, so all later calls reach the host unchanged.
  void Heal() { hooks_.clear(); }

  int OpenForReading(const std::string& path, FileHandle& file) override {
    if (const int err = Injected(FsCall::OpenForReading)) return err;
    return host_.OpenForReading(path, file);
  }
  int CreateNew(const std::string& path, unsigned permissions, FileHandle& file) override {
    if (const int err = Injected(FsCall::CreateNew)) return err;
    return host_.CreateNew(path, permissions, file);
  }
  int OpenForWriting(const std::string& path, FileHandle& file) override {
    if (const int err = Injected(FsCall::OpenForWriting)) return err;
    return host_.OpenForWriting(path, file);
  }
  int Read(FileHandle file, char* buffer, std::size_t size, std::size_t& got) override {
    if (const int err = Injected(FsCall::Read)) return err;
    return host_.Read(file, buffer, size, got);
  }
  int Write(FileHandle file, const char* data, std::size_t size, std::size_t& written) override {
    if (const int err = Injected(FsCall::Write)) return err;
    return host_.Write(file, data, size, written);
  }
  int Seek(FileHandle file, std::uint64_t offset) override {
    if (const int err = Injected(FsCall::Seek)) return err;
    return host_.Seek(file, offset);
  }
  int Truncate(FileHandle file, std::uint64_t length) override {
    if (const int err = Injected(FsCall::Truncate)) return err;
    return host_.Truncate(file, length);
  }
  int Sync(FileHandle file) override {
    if (const int err = Injected(FsCall::Sync)) return err;
    return host_.Sync(file);
  }
  // The hook runs first and the host close always follows. A hook answering EIO with a host answer
  // of 0 gives EIO; with no hook, the host's own error is returned.
  int Close(FileHandle file) override {
    const int err = Injected(FsCall::Close);
    const int hostErr = host_.Close(file);
    return err ? err : hostErr;
  }
  int Info(FileHandle file, FileInfo& info) override { return host_.Info(file, info); }
  int SetPermissions(FileHandle file, unsigned permissions) override {
    return host_.SetPermissions(file, permissions);
  }
  int SetOwner(FileHandle file, unsigned owner, unsigned group) override {
    return host_.SetOwner(file, owner, group);
  }
  int PathInfo(const std::string& path, bool followLinks, FileInfo& info) override {
    if (const int err = Injected(FsCall::PathInfo)) return err;
    return host_.PathInfo(path, followLinks, info);
  }
  int ReadLink(const std::string& path, std::string& target) override {
    return host_.ReadLink(path, target);
  }
  int MayWrite(const std::string& path) override {
    if (const int err = Injected(FsCall::MayWrite)) return err;
    return host_.MayWrite(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    if (const int err = Injected(FsCall::Rename)) return err;
    return host_.Rename(from, to);
  }
  int Remove(const std::string& path) override {
    if (const int err = Injected(FsCall::Remove)) return err;
    return host_.Remove(path);
  }
  int ListFolder(const std::string& folder, std::vector<std::string>& names) override {
    if (const int err = Injected(FsCall::ListFolder)) return err;
    return host_.ListFolder(folder, names);
  }
  int SyncFolder(const std::string& folder) override { return host_.SyncFolder(folder); }
  int MakeFolder(const std::string& path) override {
    if (const int err = Injected(FsCall::MakeFolder)) return err;
    return host_.MakeFolder(path);
  }
  unsigned CurrentUser() override { return host_.CurrentUser(); }
  std::string ExecutablePath() override { return host_.ExecutablePath(); }
  std::string UserStateRoot() override { return host_.UserStateRoot(); }

 private:
  // Answers 0 when no hook is stored or the stored std::function is empty, so Fail(call, {})
  // behaves like having no hook for that kind.
  int Injected(FsCall call) {
    const auto hook = hooks_.find(call);
    return hook != hooks_.end() && hook->second ? hook->second() : 0;
  }

  FileSystem& host_ = HostFileSystem();
  std::map<FsCall, Hook> hooks_;
};

}  // namespace brellow::testing
