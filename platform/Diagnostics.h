#pragma once
// The program's one category of diagnostics, "brellow": which pipeline a song got, each engine
// error and warning, each engine thread given up, each remote call. Off by default; turned on
// the way Qt's categories are, e.g. QT_LOGGING_RULES="brellow.debug=true". Lines go to stderr,
// or to the sink a backend installs (the Qt backend's QLoggingCategory). Any thread.
#include <functional>
#include <string>

namespace brellow::plat {

// Whether diagnostics are on: the installed sink's answer, else QT_LOGGING_RULES as read once.
bool DiagnosticsOn();
// Writes one line when diagnostics are on; nothing otherwise. Never throws.
void Diagnose(const std::string& line);

// Where lines go, and whether they are wanted, instead of stderr and QT_LOGGING_RULES. Set once,
// before any other thread diagnoses; an empty `write` restores the default.
struct DiagnosticsSink {
  std::function<bool()> on;
  std::function<void(const std::string& line)> write;
};
void SetDiagnosticsSink(DiagnosticsSink sink);

// The rules' answer for the category's debug messages, as Qt reads them: "name=true|false"
// entries separated by ';' or new lines, a '*' at either end of a name matching anything, the
// last entry that matches deciding. Off when none matches.
bool DiagnosticsOnByRules(const std::string& rules);

}  // namespace brellow::plat
