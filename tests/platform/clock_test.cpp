/*
 * Checks that a scoped mock clock replaces the process clock for time, sleeps and ticks, and that
 * the system clock returns afterwards.
 */
#include "platform/clock.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

using namespace wdl;

TEST(Clock, MockReplacesSystemClockAndRestores) {
    test::MockClock mock(1000, 5000);
    {
        test::ScopedClock scope(mock);
        EXPECT_EQ(Clock::get().now(), 1000);
        Clock::get().sleepMs(2500);
        EXPECT_EQ(Clock::get().tickMs(), 7500u);
    }
    EXPECT_GT(Clock::get().now(), 1600000000);
}
