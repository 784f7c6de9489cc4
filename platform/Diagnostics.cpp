/*
 * Decides whether the "brellow" diagnostics category is on and writes its lines. An installed
 * DiagnosticsSink answers both questions. Otherwise QT_LOGGING_RULES is parsed once with Qt's
 * wildcard rules, and lines go to stderr as "brellow: <line>".
 */
#include "platform/Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace brellow::plat {

namespace {

constexpr std::string_view Category = "brellow";

DiagnosticsSink& Sink() {
  // A function-local static, so the sink is built on first use, whatever the order of static
  // initialisation.
  static DiagnosticsSink sink;
  return sink;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // Only the back drops '\r', so a rule line ending in CRLF still parses.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// Qt's patterns: an exact name, "*suffix", "prefix*" or "*middle*".
bool Matches(std::string_view pattern, std::string_view name) {
  // Example: "*" leaves an empty pattern with anyBefore set, and every name ends with "", so it
  // matches anything; "brellow.*" matches "brellow.debug" by the prefix "brellow.".
  const bool anyBefore = !pattern.empty() && pattern.front() == '*';
  if (anyBefore) pattern.remove_prefix(1);
  const bool anyAfter = !pattern.empty() && pattern.back() == '*';
  if (anyAfter) pattern.remove_suffix(1);
  if (anyBefore && anyAfter) return name.find(pattern) != std::string_view::npos;
  if (anyBefore) return name.ends_with(pattern);
  if (anyAfter) return name.starts_with(pattern);
  return name == pattern;
}

}  // namespace

bool DiagnosticsOnByRules(const std::string& rules) {
  const std::string debugName = std::string(Category) + ".debug";
  bool on = false;
  std::string_view rest = rules;
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of(";\n");
    const std::string_view entry = Trim(rest.substr(0, end));
    // The final entry has no separator, so rest becomes empty and the loop ends after it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view pattern = Trim(entry.substr(0, equals));
    const std::string_view value = Trim(entry.substr(equals + 1));
    // Example: "*.debug=true;brellow.debug=false" turns on at the first entry and off at the
    // second, since the last match wins; entries without '=' or with any other value change
    // nothing.
    if (value != "true" && value != "false") continue;
    // "brellow" alone means all of its levels, as "brellow.*" does.
    if (Matches(pattern, debugName) || Matches(pattern, Category)) on = value == "true";
  }
  return on;
}

bool DiagnosticsOn() {
  // A sink's answer is asked on every call, while the environment is read only once.
  if (Sink().on) return Sink().on();
  static const bool byRules = [] {
    const char* rules = std::getenv("QT_LOGGING_RULES");
    // An unset variable means off.
    return rules && DiagnosticsOnByRules(rules);
  }();
  return byRules;
}

void Diagnose(const std::string& line) {
  try {
    if (!DiagnosticsOn()) return;
    if (Sink().write) {
      Sink().write(line);
    } else {
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(Category.size()), Category.data(),
                   line.c_str());
    }
  } catch (...) {
    // A line that cannot be written is lost; diagnostics never change what the program does.
  }
}

void SetDiagnosticsSink(DiagnosticsSink sink) {
  Sink() = std::move(sink);
}

}  // namespace brellow::plat
