// Frame times of a window session, as the player sees them: the game's work (update and
// drawing) and the present (where a batching renderer does its drawing), each frame both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace app {

struct TimeSummary {
    size_t count = 0;
    double mean = 0, p95 = 0, longest = 0;  // ms
    size_t over16 = 0, over33 = 0;          // frames over 16.7 ms and over 33.3 ms
};

// Mean, 95th percentile (nearest rank), longest and the frames over budget of `ms`.
TimeSummary Summarize(std::vector<double> ms);

class FrameTimes {
public:
    void Add(double workMs, double presentMs);
    size_t frames() const { return work_.size(); }
    // The first frame loads its scene's pictures: it is reported on its own, the rest as steady play.
    TimeSummary Work() const { return Summarize(Steady(work_)); }
    TimeSummary Present() const { return Summarize(Steady(present_)); }
    TimeSummary Whole() const;
    double FirstWholeMs() const { return work_.empty() ? 0 : work_[0] + present_[0]; }
    // Numbers (0 = the first) of the steady frames whose whole time passed `ms`, at most `most`.
    std::vector<size_t> FramesOver(double ms, size_t most) const;
    // A few lines for the end of a session.
    std::string Report() const;

private:
    static std::vector<double> Steady(const std::vector<double>& v) {
        return v.size() > 1 ? std::vector<double>(v.begin() + 1, v.end()) : v;
    }
    std::vector<double> work_, present_;
};

}  // namespace app
