#include "app/panel/header_status.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(HeaderStatus, TextAndDotByFirstMatch) {
  const struct {
    bool failed, missing;
    const char* address;
    const char* status;
    Tint dot;
    const char* text;
  } cases[] = {
      {true, false, "", "Error: port 8080 is in use", Tint::Red, "Error: port 8080 is in use"},
      {true, false, "", "Start failed: no such file", Tint::Red, "Error: Start failed: no such file"},
      {true, true, "10.0.0.2:8080", "Error: x", Tint::Red, "Error: x"},
      {false, true, "10.0.0.2:8080", "", Tint::Orange, "Permission needed"},
      {false, true, "", "Starting\u2026", Tint::Orange, "Permission needed"},
      {false, false, "10.0.0.2:8080", "", Tint::Green, "Running on 10.0.0.2:8080"},
      {false, false, "", "Starting\u2026", Tint::Grey, "Starting\u2026"},
  };
  for (const auto& c : cases) {
    const HeaderStatus status = headerStatus(c.failed, c.missing, c.address, c.status);
    EXPECT_EQ(status.dot, c.dot) << c.text;
    EXPECT_EQ((status.text + status.address).toStdString(), c.text);
  }
}

TEST(HeaderStatus, WaitingRow) {
  EXPECT_EQ(waitingText(120).toStdString(), "Waiting for your iPhone\u2026 (2:00)");
  EXPECT_EQ(waitingText(59).toStdString(), "Waiting for your iPhone\u2026 (0:59)");
}

}  // namespace
}  // namespace vistrelo
