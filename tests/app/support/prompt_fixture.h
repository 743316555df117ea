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
#include "tests/support/temp_folder.h"

namespace vistrelo::test {

class PromptFixture : public ::testing::Test {
 protected:
  PromptFixture() = default;
  explicit PromptFixture(const HostDriver::Options& options) : drive(options) {}

  HostDriver drive;
  Host& host = drive.host();
  TileLoader tiles{{QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), {}}, QString()};
  X11Stacking stacking;
  PairPrompt prompt{host, stacking, tiles, {}};
};

// The folder of the program that stands in for a server whose port is taken; a base of its own
// so that it is made before the Host that starts the program.
struct TakenPortFolder {
  TempFolder folder;
};

// The same, with a server that keeps finding its port taken, so Host backs off.
class BackingOffFixture : private TakenPortFolder, public PromptFixture {
 protected:
  BackingOffFixture() : PromptFixture({.server = portTakenServer(folder)}) {}
};

}  // namespace vistrelo::test
