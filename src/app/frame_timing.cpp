/*
 * Keeps the work and present time of each frame and turns them into a text report. Add grows two
 * vectors in step, so one index means the same frame in both and their sum is its whole time. The
 * summaries pass through Steady, which drops frame 0 once there are two frames, and then
 * Summarize; the frame lists start at index 1 instead, so their numbers still match the recorded
 * ones.
 */
#include "app/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace app {

namespace {
// The budget of a frame at 60 and at 30 frames a second.
constexpr double kFrame60 = 1000.0 / 60, kFrame30 = 1000.0 / 30;
}  // namespace

TimeSummary Summarize(std::vector<double> ms) {
    TimeSummary s;
    s.count = ms.size();
    // An empty list keeps the zeros, and the division and back() below are never reached.
    if (ms.empty()) return s;
    double sum = 0;
    for (double v : ms) {
        sum += v;
        // A 40 ms frame counts here and in over33; one exactly on budget counts in neither.
        s.over16 += v > kFrame60;
        s.over33 += v > kFrame30;
    }
    s.mean = sum / ms.size();
    std::sort(ms.begin(), ms.end());
    // Nearest rank: the smallest value that at least 95 % of the frames do not pass.
    size_t rank = static_cast<size_t>(std::ceil(0.95 * ms.size()));
    // With 30 frames, 28.5 rounds up to rank 29, which is index 28, the second longest.
    s.p95 = ms[std::clamp<size_t>(rank, 1, ms.size()) - 1];
    s.longest = ms.back();
    return s;
}

void FrameTimes::Add(double workMs, double presentMs) {
    work_.push_back(workMs);
    present_.push_back(presentMs);
}

TimeSummary FrameTimes::Whole() const {
    std::vector<double> whole(work_.size());
    for (size_t i = 0; i < work_.size(); ++i) whole[i] = work_[i] + present_[i];
    return Summarize(Steady(whole));
}

std::vector<size_t> FrameTimes::FramesOver(double ms, size_t most) const {
    std::vector<size_t> out;
    for (size_t i = 1; i < work_.size() && out.size() < most; ++i)
        if (work_[i] + present_[i] > ms) out.push_back(i);
    return out;
}

std::string FrameTimes::Report() const {
    std::string out;
    char line[256];
    auto row = [&](const char* name, const TimeSummary& s) {
        std::snprintf(line, sizeof line,
                      "  %-8s mean %6.2f ms, p95 %6.2f ms, longest %6.1f ms, over 16.7 ms %zu, over 33 ms %zu\n", name,
                      s.mean, s.p95, s.longest, s.over16, s.over33);
        out += line;
    };
    std::snprintf(line, sizeof line, "frames %zu (the first on its own: %.1f ms whole)\n", frames(), FirstWholeMs());
    out += line;
    row("work", Work());
    row("present", Present());
    row("frame", Whole());
    auto slow = FramesOver(kFrame60, 12);
    if (!slow.empty()) {
        out += "  frames over 16.7 ms:";
        for (size_t i : slow) {
            std::snprintf(line, sizeof line, " %zu (%.1f)", i, work_[i] + present_[i]);
            out += line;
        }
        // The list stops at 12 frames while over16 counts them all, so the dots show that some
        // were left out.
        out += Whole().over16 > slow.size() ? " ...\n" : "\n";
    }
    // The longest steady frames, where to look first.
    std::vector<size_t> order;
    for (size_t i = 1; i < work_.size(); ++i) order.push_back(i);
    auto whole = [&](size_t i) { return work_[i] + present_[i]; };
    // Stable, so frames of equal length stay in the order they were played.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return whole(a) > whole(b); });
    if (order.size() > 6) order.resize(6);
    if (!order.empty()) {
        out += "  longest frames:";
        for (size_t i : order) {
            std::snprintf(line, sizeof line, " %zu (%.1f = %.1f + %.1f)", i, whole(i), work_[i], present_[i]);
            out += line;
        }
        out += "\n";
    }
    return out;
}

}  // namespace app
