// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Clocks a test sets by hand. The boot clock follows the wall clock, as on a machine whose wall
// clock nobody touches, until the test steps the wall clock alone (a clock step, a daylight-saving
// change): from then on the two keep their new distance.

#include "platform/Clock.h"

#include <cmath>
#include <cstdint>

class TestClock final : public platform::Clocks {
public:
    explicit TestClock(platform::TDateTime wall = 0) : m_wall(wall) {}
    // With the boot clock at `bootMsecs` to begin with.
    TestClock(platform::TDateTime wall, std::int64_t bootMsecs)
        : m_wall(wall), m_bootSkew(bootMsecs - std::llround(wall * platform::MSecsPerDay)) {}

    platform::TDateTime now() const override {
        m_wall += m_stepAtEveryReading;
        return m_wall;
    }
    std::int64_t bootMsecs() const override { return std::llround(m_wall * platform::MSecsPerDay) + m_bootSkew; }

    // The wall clock reads `wall`; the boot clock moves as far.
    void set(platform::TDateTime wall) { m_wall = wall; }
    // Both clocks go on by `msecs`.
    void advance(std::int64_t msecs) { m_wall += double(msecs) / platform::MSecsPerDay; }
    // The wall clock is set to `wall` while `passedMsecs` really pass, which the boot clock counts.
    void stepWallClock(platform::TDateTime wall, std::int64_t passedMsecs) {
        const std::int64_t boot = bootMsecs() + passedMsecs;
        m_wall = wall;
        m_bootSkew = boot - std::llround(wall * platform::MSecsPerDay);
    }
    // Every reading of the wall clock finds `step` gone by on both clocks, as a slow step of the
    // program between two readings would; 0 stops it.
    void advanceAtEveryReading(platform::TDateTime step) { m_stepAtEveryReading = step; }

private:
    mutable platform::TDateTime m_wall = 0;
    std::int64_t m_bootSkew = 0;
    platform::TDateTime m_stepAtEveryReading = 0;
};
