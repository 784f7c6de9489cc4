// The line format: what bytes make which lines, written and read.
#include <algorithm>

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
  WriteLines(f, path, {"a", "", "b"});
  EXPECT_EQ(ReadBytes(path), std::string("a\r\n\r\nb\r\n"));
  EXPECT_EQ(ReadBytes(path).size(), 8u);
  EXPECT_EQ(ReadLines(f, path), (Lines{"a", "", "b"}));
}

TEST_F(LineFormatTest, WritesBytesUnchanged) {
  const std::string path = dir.Path("out.txt");
  const std::string odd("\xff\xfe\x1a mid \0 nul", 13);
  WriteLines(f, path, {odd, " spaced "});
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
    EXPECT_EQ(ReadLines(f, path), c.lines) << c.name;
  }
}

TEST_F(LineFormatTest, LineEndsSplitAcrossTheReadBuffer) {
  // Lengths around the sizes a reader is likely to buffer: a CR LF or a lone CR can straddle
  // two reads. The longest is cut at the bound, and its end is still found.
  for (std::size_t n : {4095u, 4096u, 8191u, 65535u, 65536u, 131071u}) {
    const std::string body(n, 'x');
    const std::string read = body.substr(0, MaxLineLength);
    const std::string crlf = dir.Write("crlf.txt", body + "\r\ny");
    EXPECT_EQ(ReadLines(f, crlf), (Lines{read, "y"})) << n;
    const std::string lone = dir.Write("cr.txt", body + "\rz\n");
    EXPECT_EQ(ReadLines(f, lone), (Lines{(body + "z").substr(0, MaxLineLength)})) << n;
    const std::string mark = dir.Write("mark.txt", body +
                                                       "\n\x1a"
                                                       "after\n");
    EXPECT_EQ(ReadLines(f, mark), (Lines{read})) << n;
  }
}

TEST_F(LineFormatTest, ALineOfSeveralMebibytesIsCutAtTheBound) {
  std::string big(5 * 1024 * 1024 + 7, 'm');
  big[12345] = '\r';                // a lone CR inside the kept part is dropped
  big[MaxLineLength + 100] = '\r';  // one past the bound neither ends the line nor shows
  const std::string path = dir.Write("big.txt", big + "\r\nnext\r\n\r\nlast");
  big.erase(12345, 1);
  EXPECT_EQ(ReadLines(f, path), (Lines{big.substr(0, MaxLineLength), "next", "", "last"}));
}

// A file of one absurdly long line followed by a few short ones, made up as it is read, so that
// no test file of that size has to exist.
class LongLineFileSystem : public testing::FaultyFileSystem {
 public:
  LongLineFileSystem(std::size_t lineLength, std::string tail)
      : lineLength_(lineLength), tail_(std::move(tail)) {}

  int Read(FileHandle, char* buffer, std::size_t size, std::size_t& got) override {
    largestRead = std::max(largestRead, size);
    got = 0;
    if (served_ < lineLength_) {
      got = std::min(size, lineLength_ - served_);
      std::fill(buffer, buffer + got, 'x');
    } else if (served_ - lineLength_ < tail_.size()) {
      const std::size_t at = served_ - lineLength_;
      got = std::min(size, tail_.size() - at);
      std::copy_n(tail_.data() + at, got, buffer);
    }
    served_ += got;
    return 0;
  }

  std::size_t largestRead = 0;

 private:
  std::size_t lineLength_;
  std::string tail_;
  std::size_t served_ = 0;
};

TEST_F(LineFormatTest, AnAbsurdlyLongLineIsCutWithoutHoldingIt) {
  const std::size_t length = std::size_t{256} * 1024 * 1024;
  LongLineFileSystem source(length, "\rstill the long line\r\nsecond\nthird\r\n");
  LineFile file(source);
  file.ReadStart(dir.Write("huge.dat", ""));  // a real file to open; its bytes come from source
  std::string line;
  ASSERT_TRUE(file.Reading(line));
  EXPECT_EQ(line, std::string(MaxLineLength, 'x'));
  // Cut as it is read: the string never grew to the length of the line.
  EXPECT_LE(line.capacity(), 2 * MaxLineLength);
  Lines rest;
  while (file.Reading(line)) rest.push_back(line);
  EXPECT_EQ(rest, (Lines{"second", "third"}));
  file.MyClose();
  EXPECT_LE(source.largestRead, MaxLineLength);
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
    f.ReadStart(dir.Write("in.txt", c.bytes));
    std::string line;
    for (int i = 0; i < c.linesBeforeEnd; ++i) ASSERT_TRUE(f.Reading(line)) << c.name;
    line = "kept";
    EXPECT_FALSE(f.Reading(line)) << c.name;
    EXPECT_EQ(line, "kept") << c.name;
    EXPECT_FALSE(f.Reading(line)) << c.name;  // and again: the end does not move
    EXPECT_EQ(line, "kept") << c.name;
    f.MyClose();
  }
}

TEST_F(LineFormatTest, WriteLongLinesAndManyLines) {
  // More than the write buffer, in one line and in many, arrives whole and in order; reading
  // gives the long line back cut at the bound.
  const std::string path = dir.Path("out.txt");
  Lines lines{std::string(200000, 'L')};
  for (int i = 0; i < 20000; ++i) lines.push_back(std::to_string(i));
  WriteLines(f, path, lines);
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  EXPECT_EQ(ReadBytes(path), bytes);
  lines[0].resize(MaxLineLength);
  EXPECT_EQ(ReadLines(f, path), lines);
}

}  // namespace
}  // namespace brellow
