#pragma once
// A file dialog's filter string, "description|patterns|description|patterns...", split into the
// entries every backend shows. Patterns are separated by ";" and taken as written ("*.*" too: a
// backend whose wildcards read it otherwise translates it itself).
#include <string>
#include <vector>

namespace brellow::plat {

struct TFilterEntry {
  std::string Description;            // shown exactly as given
  std::vector<std::string> Patterns;  // never empty: none given means every file, "*"
};

// A trailing description without a pattern list is dropped; blanks around a pattern and empty
// patterns are ignored. The bytes stay the program's own: '|' and ';' never occur inside a UTF-8
// sequence or a Windows-1252 character, so splitting before decoding is safe.
std::vector<TFilterEntry> ParseDialogFilter(const std::string& filter);

}  // namespace brellow::plat
