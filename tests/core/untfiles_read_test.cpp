// The line format: what bytes make which lines, written and read.
#include "tests/core/CoreTestSupport.h"

namespace brellow {
namespace {

using Lines = std::vector<std::string>;
using testing::CoreFileTest;
using testing::ReadBytes;
using testing::ReadLines;
using testing::WriteLines;

class LineFormatTest : public CoreFileTest {};

TEST_F(LineFormatTest, WritesEachLineWithCrLf) {
  const std::string path = dir.Path("out.txt");
  WriteLines(path, {"a", "", "b"});
  EXPECT_EQ(ReadBytes(path), std::string("a\r\n\r\nb\r\n"));
  EXPECT_EQ(ReadBytes(path).size(), 8u);
  EXPECT_EQ(ReadLines(path), (Lines{"a", "", "b"}));
}

TEST_F(LineFormatTest, WritesBytesUnchanged) {
  const std::string path = dir.Path("out.txt");
  const std::string odd("\xff\xfe\x1a mid \0 nul", 13);
  WriteLines(path, {odd, " spaced "});
  EXPECT_EQ(ReadBytes(path), odd + "\r\n spaced \r\n");
}

TEST_F(LineFormatTest, ReadsLinesByTheRules) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"crlf", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"lf only, no final end", "a\nb", {"a", "b"}},
      {"lone cr dropped", "a\rb\r\n", {"ab"}},
      {"cr before cr lf", "a\r\r\nb", {"a", "b"}},
      {"cr at end of file", "a\r", {"a"}},
      {"first byte 26",
       "\x1a"
       "a\r\nb\r\n",
       {}},
      {"26 at a later line start",
       "a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"26 inside a line",
       "a\x1a"
       "b\r\nc\r\n",
       {"a\x1a"
        "b",
        "c"}},
      {"26 after a lone cr",
       "a\r\x1a"
       "b\n",
       {"a\x1a"
        "b"}},
      {"empty file", "", {}},
      {"one empty line", "\r\n", {""}},
      {"empty line before final end", "a\r\n\r\n", {"a", ""}},
      {"mixed ends", "a\r\nb\nc", {"a", "b", "c"}},
      {"nul bytes", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      {"spaces kept", " a \t\r\n", {" a \t"}},
      {"no bom skipped",
       "\xef\xbb\xbf"
       "a\n",
       {"\xef\xbb\xbf"
        "a"}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write("in.txt", c.bytes);
    EXPECT_EQ(ReadLines(path), c.lines) << c.name;
  }
}

TEST_F(LineFormatTest, LineEndsSplitAcrossTheReadBuffer) {
  // Lengths around the sizes a reader is likely to buffer: a CR LF or a lone CR can straddle
  // two reads.
  for (std::size_t n : {4095u, 4096u, 8191u, 65535u, 65536u, 131071u}) {
    const std::string body(n, 'x');
    const std::string crlf = dir.Write("crlf.txt", body + "\r\ny");
    EXPECT_EQ(ReadLines(crlf), (Lines{body, "y"})) << n;
    const std::string lone = dir.Write("cr.txt", body + "\rz\n");
    EXPECT_EQ(ReadLines(lone), (Lines{body + "z"})) << n;
    const std::string mark = dir.Write("mark.txt", body +
                                                       "\n\x1a"
                                                       "after\n");
    EXPECT_EQ(ReadLines(mark), (Lines{body})) << n;
  }
}

TEST_F(LineFormatTest, ReadsALineOfSeveralMebibytesWhole) {
  std::string big(5 * 1024 * 1024 + 7, 'm');
  big[12345] = '\r';  // a lone CR deep inside is dropped
  const std::string path = dir.Write("big.txt", big + "\r\nnext\r\n");
  big.erase(12345, 1);
  EXPECT_EQ(ReadLines(path), (Lines{big, "next"}));
}

TEST_F(LineFormatTest, EndOfFileKeepsTheStringAndStaysEnded) {
  struct Case {
    const char* name;
    std::string bytes;
    int linesBeforeEnd;
  };
  const Case cases[] = {
      {"empty file", "", 0},
      {"after the last line", "a\r\n", 1},
      {"at a byte 26",
       "a\r\n\x1a"
       "b\r\n",
       1},
  };
  for (const Case& c : cases) {
    ReadStart(dir.Write("in.txt", c.bytes));
    std::string line;
    for (int i = 0; i < c.linesBeforeEnd; ++i) ASSERT_TRUE(Reading(line)) << c.name;
    line = "kept";
    EXPECT_FALSE(Reading(line)) << c.name;
    EXPECT_EQ(line, "kept") << c.name;
    EXPECT_FALSE(Reading(line)) << c.name;  // and again: the end does not move
    EXPECT_EQ(line, "kept") << c.name;
    MyClose();
  }
}

TEST_F(LineFormatTest, WriteLongLinesAndManyLines) {
  // More than the write buffer, in one line and in many, arrives whole and in order.
  const std::string path = dir.Path("out.txt");
  Lines lines{std::string(200000, 'L')};
  for (int i = 0; i < 20000; ++i) lines.push_back(std::to_string(i));
  WriteLines(path, lines);
  EXPECT_EQ(ReadLines(path), lines);
}

}  // namespace
}  // namespace brellow
