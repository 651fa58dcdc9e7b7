// Fifty seeds of the two-device soak in the suite (the soak_library target
// runs any number of them by hand).
#include <gtest/gtest.h>

#include "soak.h"

using namespace kantholz::test;

class TwoDeviceSoak : public ::testing::TestWithParam<int> {};

TEST_P(TwoDeviceSoak, BothDevicesEndEqualAndNoEditIsLost) {
  const SoakResult r = runSoak(GetParam());
  EXPECT_TRUE(r.ok) << "seed " << GetParam() << ": " << r.failure;
  EXPECT_GT(r.operations, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TwoDeviceSoak, ::testing::Range(1, 51));
