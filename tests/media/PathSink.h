#pragma once
// A test audio sink that plays in real time like fakesink and remembers which kind of pipeline
// it was put in (the engine's own fixed chain or playbin), and how many of it are running.
#include <string>

namespace brellow::test {

// Registers the sink once per process under the returned factory name.
std::string RegisterPathSink();
// The factory of the outermost bin the last path sink started in ("playbin", "pipeline"), or
// empty when none has started since the last reset.
std::string LastPipelineFactory();
void ResetPipelineFactory();
// How many path sinks are started now (between READY->PAUSED and PAUSED->READY): a pipeline
// that holds one is there, with its streaming threads.
int RunningPathSinks();

}  // namespace brellow::test
