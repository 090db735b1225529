// The browser build plans on its own navigation mesh (no Recast there): it must answer as the
// desktop's does, on the same walkable tops and links.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "nav_backends.h"
#include "platform/navigation.h"

namespace engine {
namespace {

// Puts the desktop mesh behind the same interface as the grid one, so each case can put identical
// questions to both. NavMeshWorld here is the class from platform/navigation.h; the grid version
// is reached only through MakeGridNavigation.
class RecastQueries : public NavQueries {
public:
    bool Build(const NavMeshBuildInput& in, std::string* error) override { return w_.Build(in, error); }
    bool SamplePosition(Vec3 p, float maxDistance, Vec3& hit, float& distance) const override {
        return w_.SamplePosition(p, maxDistance, hit, distance);
    }
    bool Raycast(Vec3 from, Vec3 to) const override { return w_.Raycast(from, to); }
    bool FindPath(Vec3 from, Vec3 to, std::vector<NavCorner>& corners) const override {
        return w_.FindPath(from, to, corners);
    }

private:
    NavMeshWorld w_;
};

// A 3x3 floor (tops at y 0.5), a block two high beside it at (3, 1) linked to the floor, a
// one-square island at (6, 6), and a row of four at (0..3, 4) with its last square a level up.
NavMeshBuildInput Board() {
    NavMeshBuildInput in;
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 3; ++z) in.tops.push_back({float(x), 0.5f, float(z)});
    in.tops.push_back({3, 1.5f, 1});
    // Listed once, from low to high, yet the path cases cross it both ways, so a link has to work
    // in either direction.
    in.links.push_back({{2, 0.5f, 1}, {3, 1.5f, 1}});
    in.tops.push_back({6, 0.5f, 6});
    // The floor ends at z 2 and this row lies at z 4; the empty squares at z 3, with no link over
    // them, keep the two apart.
    for (int x = 0; x < 3; ++x) in.tops.push_back({float(x), 0.5f, 4});
    in.tops.push_back({3, 1.5f, 4});
    in.links.push_back({{2, 0.5f, 4}, {3, 1.5f, 4}});
    return in;
}

class NavigationBackends : public ::testing::Test {
protected:
    // Both meshes are built from equal boards. A failed build is fatal in SetUp, so the test body
    // does not run against a mesh that was never made.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(recast.Build(Board(), &error)) << error;
        ASSERT_TRUE(grid->Build(Board(), &error)) << error;
    }
    RecastQueries recast;
    std::unique_ptr<NavQueries> grid = MakeGridNavigation();
};

// Adds up the flags as 0 or 1, giving the number of off-mesh links a path takes: 0 across the
// floor, 1 up to the block.
int Links(const std::vector<NavCorner>& c) {
    int n = 0;
    for (auto& k : c) n += k.offMeshStart;
    return n;
}

TEST_F(NavigationBackends, PathsAgree) {
    struct Case {
        const char* what;
        Vec3 from, to;
        bool found;
        int links;
    } cases[] = {
        {"across the floor", {0, 0.5f, 0}, {2, 0.5f, 2}, true, 0},
        {"up the link", {0, 0.5f, 0}, {3, 1.5f, 1}, true, 1},
        {"down the link", {3, 1.5f, 1}, {0, 0.5f, 2}, true, 1},
        {"to the island", {0, 0.5f, 0}, {6, 0.5f, 6}, false, 0},
        {"to the separate row", {1, 0.5f, 1}, {1, 0.5f, 4}, false, 0},
        {"along the row and up", {0, 0.5f, 4}, {3, 1.5f, 4}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<NavCorner> a, b;
        EXPECT_EQ(recast.FindPath(c.from, c.to, a), c.found);
        EXPECT_EQ(grid->FindPath(c.from, c.to, b), c.found);
        // An unfound path has no corners to compare, and front() and back() must not be called on
        // an empty vector.
        if (!c.found || a.empty() || b.empty()) continue;
        EXPECT_EQ(Links(a), c.links);
        EXPECT_EQ(Links(b), c.links);
        // Only the ends are compared, so the two meshes may place the corners between them
        // differently. The grid's end must lie within 0.3 of the target, which with the 0.15
        // between the meshes holds Recast's within 0.45.
        EXPECT_LT((a.front().position - b.front().position).magnitude(), 0.15f);
        EXPECT_LT((a.back().position - b.back().position).magnitude(), 0.15f);
        EXPECT_LT((b.back().position - c.to).magnitude(), 0.3f);
    }
}

TEST_F(NavigationBackends, SamplesAgree) {
    // The limits decide the answers: y 3 is 2.5 above the top at 0.5, beyond a reach of 1, while
    // 1.55 is only 0.05 above the raised block.
    struct Case {
        const char* what;
        Vec3 p;
        float maxDistance;
        bool found;
    } cases[] = {
        {"just above a top", {1, 0.6f, 1}, 0.6f, true},
        {"high above", {1, 3, 1}, 1, false},
        {"beside the floor's edge", {2.45f, 0.5f, 1}, 0.6f, true},
        {"far away", {10, 0.5f, 10}, 1, false},
        {"on the raised block", {3, 1.55f, 1}, 0.6f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vec3 ha, hb;
        float da = 0, db = 0;
        EXPECT_EQ(recast.SamplePosition(c.p, c.maxDistance, ha, da), c.found);
        EXPECT_EQ(grid->SamplePosition(c.p, c.maxDistance, hb, db), c.found);
        // Hit and distance are compared only for a sample that should be found; otherwise just the
        // two refusals count.
        if (c.found) {
            EXPECT_LT((ha - hb).magnitude(), 0.15f);
            EXPECT_NEAR(da, db, 0.15f);
        }
    }
}

TEST_F(NavigationBackends, RaycastsAgree) {
    // True means blocked, the opposite sense to FindPath. A ray neither takes links nor crosses
    // gaps: the one toward x 5 stops although a link leads on to the block at x 3, and the one
    // toward z 4 stops although both its ends are on tops of equal height.
    struct Case {
        const char* what;
        Vec3 from, to;
        bool blocked;
    } cases[] = {
        {"across the floor", {0, 0.5f, 0}, {2, 0.5f, 2}, false},
        {"off the floor's edge", {1, 0.5f, 1}, {5, 0.5f, 1}, true},
        {"along the floor's side", {0, 0.5f, 0}, {0, 0.5f, 2}, false},
        {"toward the island", {1, 0.5f, 1}, {1, 0.5f, 4}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recast.Raycast(c.from, c.to), c.blocked);
        EXPECT_EQ(grid->Raycast(c.from, c.to), c.blocked);
    }
}

}  // namespace
}  // namespace engine
