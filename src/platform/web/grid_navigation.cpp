// The navigation mesh of the browser build. The walkable surface is made of unit squares (the
// uncovered tops of blocks) and links between tops one level apart, so it is searched as what
// it is: a graph of squares. Each square loses the agent's radius along the edges where no
// square of the same height goes on, as the desktop's eroded mesh does, and paths are pulled
// straight across the squares between the links they take.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <queue>
#include <tuple>
#include <unordered_map>

#include "platform/navigation.h"

namespace engine {

namespace {

constexpr float kSameHeight = 0.1f;  // tops closer than this are one level
constexpr float kStep = 0.05f;       // how finely a straight way is checked

}  // namespace

struct NavMeshWorld::Mesh {
    struct Top {
        Vec3 c;
        int side[4] = {-1, -1, -1, -1};          // same-height neighbour toward -x, +x, -z, +z
        float x0 = 0, x1 = 0, z0 = 0, z1 = 0;    // its walkable part
        std::vector<std::pair<int, int>> links;  // (other top, link index)
    };
    std::vector<Top> tops;
    std::unordered_map<long long, std::vector<int>> byColumn;  // tops by their (x, z) cell
    float radius = 0.15f;

    static long long Key(int x, int z) { return (static_cast<long long>(x) << 32) ^ static_cast<unsigned>(z); }

    // The top of the same level whose walkable part holds (x, z), or -1.
    int At(float x, float z, float y) const {
        auto it = byColumn.find(Key(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(z))));
        if (it == byColumn.end()) return -1;
        for (int i : it->second) {
            const Top& t = tops[i];
            if (std::fabs(t.c.y - y) < kSameHeight && x >= t.x0 && x <= t.x1 && z >= t.z0 && z <= t.z1) return i;
        }
        return -1;
    }

    // The nearest point of the surface to p within the box of half sizes `ext`.
    int Nearest(Vec3 p, Vec3 ext, Vec3& hit) const {
        int best = -1;
        float bestD = FLT_MAX;
        for (size_t i = 0; i < tops.size(); ++i) {
            const Top& t = tops[i];
            Vec3 q{std::clamp(p.x, t.x0, t.x1), t.c.y, std::clamp(p.z, t.z0, t.z1)};
            if (std::fabs(q.x - p.x) > ext.x || std::fabs(q.y - p.y) > ext.y || std::fabs(q.z - p.z) > ext.z) continue;
            float d = (q - p).magnitude();
            if (d < bestD) {
                bestD = d;
                best = static_cast<int>(i);
                hit = q;
            }
        }
        return best;
    }

    // Whether the straight way from a to b stays on the surface at a's level.
    bool Clear(Vec3 a, Vec3 b) const {
        float dx = b.x - a.x, dz = b.z - a.z;
        int n = std::max(1, static_cast<int>(std::ceil(std::sqrt(dx * dx + dz * dz) / kStep)));
        for (int i = 0; i <= n; ++i) {
            float t = static_cast<float>(i) / n;
            if (At(a.x + dx * t, a.z + dz * t, a.y) < 0) return false;
        }
        return true;
    }
};

NavMeshWorld::NavMeshWorld() : m_(std::make_unique<Mesh>()) {}
NavMeshWorld::~NavMeshWorld() = default;

bool NavMeshWorld::built() const { return !m_->tops.empty(); }

void NavMeshWorld::Clear() {
    m_->tops.clear();
    m_->byColumn.clear();
}

bool NavMeshWorld::Build(const NavMeshBuildInput& in, std::string* error) {
    Clear();
    if (in.tops.empty()) {
        if (error) *error = "navigation mesh: no walkable tops";
        return false;
    }
    Mesh& m = *m_;
    // The desktop's mesh is made of cells a tenth of a block wide and loses whole cells.
    m.radius = std::ceil(in.agentRadius / 0.1f - 1e-3f) * 0.1f;
    for (Vec3 c : in.tops) {
        Mesh::Top t;
        t.c = c;
        m.byColumn[Mesh::Key(static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.z)))].push_back(
            static_cast<int>(m.tops.size()));
        m.tops.push_back(t);
    }
    auto find = [&](Vec3 p) {
        auto it = m.byColumn.find(Mesh::Key(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.z))));
        if (it != m.byColumn.end())
            for (int i : it->second)
                if (std::fabs(m.tops[i].c.y - p.y) < kSameHeight) return i;
        return -1;
    };
    const int dx[4] = {-1, 1, 0, 0}, dz[4] = {0, 0, -1, 1};
    for (Mesh::Top& t : m.tops) {
        for (int s = 0; s < 4; ++s) t.side[s] = find({t.c.x + dx[s], t.c.y, t.c.z + dz[s]});
        const float h = 0.5f, r = m.radius;
        t.x0 = t.c.x - h + (t.side[0] < 0 ? r : 0);
        t.x1 = t.c.x + h - (t.side[1] < 0 ? r : 0);
        t.z0 = t.c.z - h + (t.side[2] < 0 ? r : 0);
        t.z1 = t.c.z + h - (t.side[3] < 0 ? r : 0);
    }
    for (size_t l = 0; l < in.links.size(); ++l) {
        int a = find(in.links[l].first), b = find(in.links[l].second);
        if (a < 0 || b < 0 || a == b) continue;
        m.tops[a].links.push_back({b, static_cast<int>(l)});
        m.tops[b].links.push_back({a, static_cast<int>(l)});
    }
    return true;
}

bool NavMeshWorld::SamplePosition(Vec3 p, float maxDistance, Vec3& hit, float& distance) const {
    if (!built() || m_->Nearest(p, {maxDistance, maxDistance, maxDistance}, hit) < 0) return false;
    distance = (hit - p).magnitude();
    return distance <= maxDistance;
}

bool NavMeshWorld::Raycast(Vec3 from, Vec3 to) const {
    Vec3 start;
    if (!built() || m_->Nearest(from, {0.3f, 0.6f, 0.3f}, start) < 0) return true;
    return !m_->Clear(start, {to.x, start.y, to.z});
}

bool NavMeshWorld::FindPath(Vec3 from, Vec3 to, std::vector<NavCorner>& corners) const {
    corners.clear();
    if (!built()) return false;
    const Mesh& m = *m_;
    Vec3 sp, ep;
    int s = m.Nearest(from, {0.5f, 1.0f, 0.5f}, sp), e = m.Nearest(to, {0.5f, 1.0f, 0.5f}, ep);
    if (s < 0 || e < 0) return false;

    // Shortest way over the squares: steps between neighbours, and links.
    const int n = static_cast<int>(m.tops.size());
    std::vector<float> dist(n, FLT_MAX);
    std::vector<int> prev(n, -1);
    std::vector<bool> viaLink(n, false);
    using Entry = std::pair<float, int>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    dist[s] = 0;
    open.push({0, s});
    while (!open.empty()) {
        const float d = open.top().first;
        const int i = open.top().second;
        open.pop();
        if (d > dist[i]) continue;
        if (i == e) break;
        const Mesh::Top& t = m.tops[i];
        auto relax = [&](int j, bool link) {
            float nd = d + (m.tops[j].c - t.c).magnitude();
            if (nd < dist[j]) {
                dist[j] = nd;
                prev[j] = i;
                viaLink[j] = link;
                open.push({nd, j});
            }
        };
        for (int j : t.side)
            if (j >= 0) relax(j, false);
        for (auto [j, l] : t.links) relax(j, true);
    }
    if (dist[e] == FLT_MAX) return false;
    std::vector<int> way;
    for (int i = e; i >= 0; i = prev[i]) way.push_back(i);
    std::reverse(way.begin(), way.end());

    // Points to pass: where the way starts and ends, both ends of each link it crosses, and
    // the squares' centres between, which the pulling below drops where the way is clear.
    struct Point {
        Vec3 p;
        bool linkStart = false, fixed = false;
    };
    std::vector<Point> pts{{sp, false, true}};
    for (size_t k = 1; k < way.size(); ++k) {
        const Vec3 a = m.tops[way[k - 1]].c, b = m.tops[way[k]].c;
        if (viaLink[way[k]]) {
            pts.push_back({a, true, true});
            pts.push_back({b, false, true});
        } else if (k + 1 < way.size()) {
            pts.push_back({b, false, false});
        }
    }
    pts.push_back({ep, false, true});

    std::vector<Point> pulled;
    for (size_t k = 0; k < pts.size(); ++k) {
        const Point& q = pts[k];
        if (!pulled.empty()) {
            Point& last = pulled.back();
            Vec3 d = q.p - last.p;
            if (d.x * d.x + d.z * d.z < 1e-6f && std::fabs(d.y) < 0.3f) {  // the same spot
                last.linkStart = last.linkStart || q.linkStart;
                last.fixed = true;
                continue;
            }
        }
        // A centre is kept only when the way from the last kept point to the next one is not
        // clear without it.
        if (!q.fixed && !pulled.empty() && k + 1 < pts.size() && !pulled.back().linkStart &&
            m.Clear(pulled.back().p, pts[k + 1].p))
            continue;
        pulled.push_back(q);
    }
    for (const Point& q : pulled) corners.push_back({q.p, q.linkStart});
    return !corners.empty();
}

}  // namespace engine
