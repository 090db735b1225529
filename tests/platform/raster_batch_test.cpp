// The rasters a frame lacks are made together on the workers, in groups of a bounded number
// of pixels: each group is handed over (and its rasters freed) before the next is made.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/backend/raster_cache.h"
#include "platform/backend/texture_cache.h"
#include "platform/worker_pool.h"

namespace engine {
namespace {

TEST(RasterBatchGroups, EachGroupIsHandedOverBeforeTheNextIsMade) {
    const std::string file = ::testing::TempDir() + "/alpaca_batch_disc.svg";
    {
        std::ofstream f(file);
        f << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)svg"
             R"svg(<circle cx="32" cy="32" r="30" fill="#40a060"/></svg>)svg";
    }
    struct Case {
        const char* name;
        int jobs, side;
        long groupPixels;
    };
    const Case cases[] = {
        {"all in one group", 12, 100, 1L << 30},
        {"a group each when each is over the bound", 12, 300, 1000},
        {"groups of a few", 40, 200, 200L * 200 * 9},
    };
    RasterCache noCache;  // no folder: every raster is drawn
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterBatch batch;
        for (int i = 0; i < c.jobs; ++i) {
            RasterJob j;
            j.path = file;
            j.w = j.h = c.side + i;  // each its own size, so none is merged
            j.nativeW = j.nativeH = 64;
            batch.Queue(std::move(j));
        }
        ASSERT_EQ(static_cast<int>(batch.jobs().size()), c.jobs);
        std::vector<int> order;
        int mostHeld = 0;
        batch.Run(noCache, true, c.groupPixels, [&](RasterJob& j) {
            ASSERT_TRUE(j.out.surface());
            EXPECT_EQ(j.out.surface()->w, j.w);
            EXPECT_FALSE(j.fromCache);
            order.push_back(j.w - c.side);
            int held = 0;
            for (const RasterJob& other : batch.jobs()) held += other.out.surface() != nullptr;
            mostHeld = std::max(mostHeld, held);
        });
        ASSERT_EQ(static_cast<int>(order.size()), c.jobs);
        for (int i = 0; i < c.jobs; ++i) EXPECT_EQ(order[i], i);
        for (const RasterJob& j : batch.jobs()) EXPECT_FALSE(j.out.surface()) << "freed once handed over";
        // Never more rasters alive than a group holds: the bound, or a job for each thread.
        const long smallest = static_cast<long>(c.side) * c.side;
        const long groupJobs = std::max<long>(WorkerPool::Shared().size() + 1, c.groupPixels / smallest);
        EXPECT_LE(mostHeld, std::min<long>(c.jobs, groupJobs));
        if (c.jobs > groupJobs) {
            EXPECT_LT(mostHeld, c.jobs);
        }
    }
}

}  // namespace
}  // namespace engine
