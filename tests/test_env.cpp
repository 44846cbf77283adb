// Every unit test runs on the virtual host: waits advance the retrace count
// instead of sleeping, and nothing opens a window or a sound card.
#include <gtest/gtest.h>

#include "platform/host.h"

namespace {
struct VirtualMachine : ::testing::Environment {
  void SetUp() override { ActiveHost = VirtualHost(); }
};
const auto* const kVirtualMachine = ::testing::AddGlobalTestEnvironment(new VirtualMachine);
}  // namespace
