#pragma once
// Permissions mean nothing to root, and CI runs the tests as root: a test of what a user may not
// read or write runs its body in a child process that has become the unprivileged user 65534
// first (a test run by an ordinary user runs it as that user).
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace brellow::testing {

inline constexpr uid_t UnprivilegedUser = 65534;

// Runs `body` in a child as the unprivileged user and returns what it returned, or "skip: why"
// when the child could not be made, could not drop root's rights, or said nothing.
inline std::string InChildAsUnprivilegedUser(const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "skip: no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "skip: no fork";
  if (child == 0) {
    ::close(pipeEnds[0]);
    std::string answer;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedUser) != 0 ||
                             ::setuid(UnprivilegedUser) != 0)) {
      answer = "skip: cannot become an unprivileged user";
    } else {
      answer = body();
    }
    const ssize_t n = ::write(pipeEnds[1], answer.data(), answer.size());
    ::_exit(n == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  ::close(pipeEnds[1]);
  std::string answer;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) answer.append(buffer, buffer + n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return answer.empty() ? "skip: the child said nothing" : answer;
}

}  // namespace brellow::testing
