// The diagnostics category's switch: Qt's rule syntax as QT_LOGGING_RULES gives it, and the sink
// a backend installs.
#include "platform/Diagnostics.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace brellow::plat {
namespace {

TEST(Diagnostics, RulesTurnTheCategoryOnAsQtReadsThem) {
  struct Case {
    const char* rules;
    bool on;
  };
  const Case cases[] = {
      {"", false},
      {"brellow.debug=true", true},
      {"brellow.debug=false", false},
      {"brellow=true", true},
      {"brellow.*=true", true},
      {"*.debug=true", true},
      {"*=true", true},
      {"*brell*=true", true},
      {"qt.*=true", false},
      {"brellowx.debug=true", false},
      {"brellow.warning=true", false},                    // only debug lines are written
      {"brellow.debug=true;brellow.debug=false", false},  // the last rule that matches decides
      {"brellow.debug=false\n*.debug=true", true},
      {" brellow.debug = true ", true},
      {"brellow.debug=yes", false},  // not a value Qt takes
      {"brellow.debug", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DiagnosticsOnByRules(c.rules), c.on) << c.rules;
}

TEST(Diagnostics, LinesGoToTheInstalledSinkOnlyWhileItIsOn) {
  bool on = false;
  std::vector<std::string> lines;
  SetDiagnosticsSink({[&] { return on; }, [&](const std::string& line) { lines.push_back(line); }});
  Diagnose("while off");
  on = true;
  EXPECT_TRUE(DiagnosticsOn());
  Diagnose("while on");
  SetDiagnosticsSink({});
  Diagnose("after the sink is gone");
  EXPECT_EQ(lines, std::vector<std::string>{"while on"});
}

TEST(Diagnostics, ASinkThatThrowsChangesNothing) {
  SetDiagnosticsSink({[] { return true; }, [](const std::string&) { throw std::bad_alloc(); }});
  EXPECT_NO_THROW(Diagnose("lost"));
  SetDiagnosticsSink({});
}

}  // namespace
}  // namespace brellow::plat
