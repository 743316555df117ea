#pragma once
// What every window test of the panel and the tray starts from: a real Host driven by the test,
// and the pairing prompt, whose tiles come from a port where nothing listens, so a test never
// reaches the network.

#include <gtest/gtest.h>

#include "app/host/host.h"
#include "app/platform/x11/x11_stacking.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "tests/app/support/host_driver.h"

namespace vistrelo::test {

class PromptFixture : public ::testing::Test {
 protected:
  HostDriver drive;
  Host& host = drive.host();
  TileLoader tiles{{QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), {}}, QString()};
  X11Stacking stacking;
  PairPrompt prompt{host, stacking, tiles, {}};
};

}  // namespace vistrelo::test
