#pragma once
#include "base/Lanes.h"
#include "stages/AmpStage.h"

// The lane plumbing of a stage built on one port section: the one-sample
// process and the loads and stores around a run, all through the stage's
// own step, Derived::processLanes, once for a lane type T (one channel's
// lanes as double, or both channels' in the lanes of a v2d, lane n for
// channel n).
template <class Derived, class Section>
class PortSectionStage : public AmpStage {
public:
    template <class T>
    using LanesOf = typename Section::template LanesOf<T>;
    using Lanes = LanesOf<v2d>;

    void process(StageFrame& frame) noexcept override {
        LanesOf<double> state = section.loadLane(frame.channel);
        frame.output = self().processLanes(state, frame.input, frame.peak);
        section.storeLane(state, frame.channel);
    }

    // One channel's lanes for a run, or both channels' (loadLanes);
    // stored back after the run.
    LanesOf<double> loadLane(int32_t channel) const noexcept { return section.loadLane(channel); }
    void storeLane(const LanesOf<double>& state, int32_t channel) noexcept { section.storeLane(state, channel); }
    Lanes loadLanes() const noexcept { return section.loadPair(); }
    void storeLanes(const Lanes& lanes) noexcept { section.storePair(lanes); }
    v2d processPair(Lanes& lanes, v2d u, v2d& peak) const noexcept { return self().processLanes(lanes, u, peak); }

    const Section& portSection() const noexcept { return section; }

protected:
    Section section;

private:
    const Derived& self() const noexcept { return static_cast<const Derived&>(*this); }
};
