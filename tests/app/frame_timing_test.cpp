// What the window's timing mode reports, and which GL renderers count as CPU rasterizers.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "app/frame_timing.h"
#include "app/play_command.h"

namespace app {
namespace {

TEST(FrameTimingTest, SummaryOfFrameTimes) {
    struct Case {
        const char* name;
        std::vector<double> ms;
        double mean, p95, longest;
        size_t over16, over33;
    };
    std::vector<double> ramp(100);
    std::iota(ramp.begin(), ramp.end(), 1.0);  // 1 .. 100 ms
    std::vector<double> steadyWithSpikes(40, 10.0);
    steadyWithSpikes[7] = 20, steadyWithSpikes[30] = 40;
    // The p95 is one of the given values, not a blend: of the 40 steady frames the 38th in order
    // is still 10, and with two frames it is the longer one. Only a frame strictly longer than
    // 1000/60 or 1000/30 ms counts as over, so on the ramp 17 to 100 make 84 and 34 to 100 make
    // 67, and a frame of exactly 1000/30 ms is over the first budget alone.
    const Case cases[] = {
        {"a ramp", ramp, 50.5, 95, 100, 84, 67},
        {"steady, two spikes", steadyWithSpikes, (38 * 10.0 + 60) / 40, 10, 40, 2, 1},
        {"one frame", {12.0}, 12, 12, 12, 0, 0},
        {"on the budgets", {1000.0 / 60, 1000.0 / 30}, (1000.0 / 60 + 1000.0 / 30) / 2, 1000.0 / 30, 1000.0 / 30, 1, 0},
        {"none", {}, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeSummary s = Summarize(c.ms);
        EXPECT_EQ(s.count, c.ms.size());
        EXPECT_NEAR(s.mean, c.mean, 1e-9);
        EXPECT_DOUBLE_EQ(s.p95, c.p95);
        EXPECT_DOUBLE_EQ(s.longest, c.longest);
        EXPECT_EQ(s.over16, c.over16);
        EXPECT_EQ(s.over33, c.over33);
    }
}

TEST(FrameTimingTest, AFrameIsItsWorkAndItsPresentAndTheFirstStandsApart) {
    FrameTimes t;
    t.Add(400, 30);  // loading the scene
    t.Add(5, 4);
    t.Add(12, 6);  // 18 ms whole: over the budget though neither part is
    t.Add(3, 2);
    EXPECT_DOUBLE_EQ(t.FirstWholeMs(), 430);
    // The three later frames take 9, 18 and 5 ms whole; the 430 ms of the first stays out of all
    // three summaries.
    TimeSummary whole = t.Whole(), work = t.Work(), present = t.Present();
    EXPECT_EQ(whole.count, 3u);
    EXPECT_DOUBLE_EQ(whole.longest, 18);
    EXPECT_EQ(whole.over16, 1u);
    EXPECT_EQ(work.over16, 0u);
    EXPECT_EQ(present.over16, 0u);
    EXPECT_DOUBLE_EQ(work.longest, 12);
    EXPECT_DOUBLE_EQ(present.mean, 4);
    // Frames are numbered from 0 with the loading frame included, so the 18 ms one is 2, here and
    // in the report.
    EXPECT_EQ(t.FramesOver(1000.0 / 60, 10), std::vector<size_t>{2});
    std::string report = t.Report();
    EXPECT_NE(report.find("frames over 16.7 ms: 2 (18.0)"), std::string::npos) << report;
}

TEST(FrameTimingTest, CpuRasterizersBehindGl) {
    struct Case {
        const char* name;
        bool software;
    };
    // Case must not matter, and "LLVM" alone proves nothing: the radeonsi string names it too,
    // though a GPU does the drawing.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSoftwareRasterizer(c.name), c.software) << c.name;
}

}  // namespace
}  // namespace app
