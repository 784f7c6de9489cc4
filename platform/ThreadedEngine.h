#pragma once
// The media engine every backend shares: a medium (Medium.h) driven on an engine thread of its
// own, so that nothing the medium does can hold the owner's (GUI) thread past a deadline.
#include <chrono>
#include <functional>
#include <memory>

#include "platform/MediaEngine.h"
#include "platform/Medium.h"

namespace brellow::plat {

// Runs `report` on the thread that owns the engine (the GUI thread), soon and in order.
using PostToOwner = std::function<void(std::function<void()> report)>;

struct EngineDeadlines {
  // How long the owner waits for Open. Opening a local file takes well under a second; a medium
  // that is neither ready nor failed after this never will be.
  std::chrono::milliseconds open{10000};
  // How long the owner waits for every other call.
  std::chrono::milliseconds call{2000};
  // The medium is told to give up its Open this much before the owner would, so that a medium
  // that merely never gets ready fails with its own text and costs no thread.
  std::chrono::milliseconds openMargin{300};
};

// Every IMediaEngine call is handed to the engine thread and waited for until its deadline. A
// medium that does not answer in time is given up with its thread (which is left to end
// whenever the medium returns; nothing it does reaches the owner again): the call raises
// EMCIDeviceError(UnknownErrorMessage), Close and the drawing calls raise nothing, nothing is
// open afterwards, and the next Open starts a fresh thread with a fresh medium from `make`.
// Anything a medium throws other than EMCIDeviceError (std::bad_alloc, std::system_error, ...)
// is caught on the engine thread: the medium is closed and the call raises EMCIDeviceError with
// the failure's text. The getters answer at once from the newest report of the current thread.
// `post` carries what the engine thread learns between calls (end of stream, the position) to
// the owner's thread; empty: it is taken over at once on the engine thread, behind a lock.
// `sleep` makes how each engine thread waits between tasks, `wait` how the owner's thread waits
// for each engine thread (every call, and the thread's end); empty: on a condition variable.
// Made on the owner's thread; the deadlines hold whatever the wait does.
std::unique_ptr<IMediaEngine> CreateThreadedEngine(MediumFactory make, PostToOwner post = {},
                                                   EngineDeadlines deadlines = {},
                                                   EngineSleepFactory sleep = {},
                                                   OwnerWaitFactory wait = {});

}  // namespace brellow::plat
