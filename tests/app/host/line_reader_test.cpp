// Cutting the server's output into lines and log bytes, chunk by chunk.

#include <gtest/gtest.h>

#include "app/host/line_reader.h"

namespace vistrelo {
namespace {

struct Case {
  const char* name;
  std::vector<QByteArray> chunks;
  std::vector<QStringList> lines;  // per chunk
  QByteArray log;                  // all chunks together
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class Chunking : public ::testing::TestWithParam<Case> {};

TEST_P(Chunking, CutsLinesAtLineFeedsAndLogsAllButThePairingLines) {
  const auto& c = GetParam();
  LineReader reader;
  QByteArray log;
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    const auto chunk = reader.read(c.chunks[i]);
    EXPECT_EQ(chunk.lines, c.lines[i]) << "chunk " << i;
    log += chunk.log;
  }
  EXPECT_EQ(log, c.log);
}

const QString replacement(QChar::ReplacementCharacter);

INSTANTIATE_TEST_SUITE_P(Reader, Chunking, ::testing::Values(
    Case{"TwoLinesInOneRead", {"PAIR-OPEN\nCapture running\n"}, {{"PAIR-OPEN", "Capture running"}},
         "PAIR-OPEN\nCapture running\n"},
    Case{"OneLineInThreeReads", {"https://", "192.168.1.20", ":8080\n"}, {{}, {}, {"https://192.168.1.20:8080"}},
         "https://192.168.1.20:8080\n"},
    Case{"ARestWaitsForItsLineFeed", {"Capture running\nPAIR-", "END\n"}, {{"Capture running"}, {"PAIR-END"}},
         "Capture running\nPAIR-END\n"},
    Case{"EmptyLinesAreKept", {"\n\nPAIR-END\n"}, {{"", "", "PAIR-END"}}, "\n\nPAIR-END\n"},
    Case{"AnEmptyReadIsNothing", {"", "PAIR-OPEN"}, {{}, {}}, ""},
    Case{"APairLineAloneLogsAnEmptyLine", {"PAIR 012345 Anna's iPhone\n"}, {{"PAIR 012345 Anna's iPhone"}}, "\n"},
    Case{"TheCodeAndTheLocationNeverReachTheLog",
         {"PAIR-OPEN\nPAIR-FROM 10.0.0.7 48.137 11.575\nPAIR 654321 Phone\nPaired: Phone\n"},
         {{"PAIR-OPEN", "PAIR-FROM 10.0.0.7 48.137 11.575", "PAIR 654321 Phone", "Paired: Phone"}},
         "PAIR-OPEN\nPaired: Phone\n"},
    Case{"ACodeSplitAcrossReadsStaysOut", {"PAIR 01", "2345 Phone\nCURTAIN 1\n"}, {{}, {"PAIR 012345 Phone", "CURTAIN 1"}},
         "CURTAIN 1\n"},
    Case{"InvalidBytesBecomeReplacementCharacters", {"Error: \xff\xfe bad\n"},
         {{"Error: " + replacement + replacement + " bad"}}, "Error: \xef\xbf\xbd\xef\xbf\xbd bad\n"},
    // Each read is decoded on its own, as the reader is specified to.
    Case{"ACharacterSplitAcrossReadsIsReplaced", {"Paired: \xc3", "\xa9\n"},
         {{}, {"Paired: " + replacement + replacement}}, "Paired: \xef\xbf\xbd\xef\xbf\xbd\n"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vistrelo
