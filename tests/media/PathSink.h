#pragma once
// A test audio sink that plays in real time like fakesink and remembers which kind of pipeline
// it was put in: the engine's own fixed chain or playbin.
#include <string>

namespace brellow::test {

// Registers the sink once per process under the returned factory name.
std::string RegisterPathSink();
// The factory of the outermost bin the last path sink started in ("playbin", "pipeline"), or
// empty when none has started since the last reset.
std::string LastPipelineFactory();
void ResetPipelineFactory();

}  // namespace brellow::test
