// Level titles on their banners: every one of the 26 is drawn on one line between the
// banner's end stars, in the level and on the level complete panel, portrait and landscape.
// The text's pixels are found by drawing the frame with and without it.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui.h"
#include "support/frame_shot.h"
#include "support/scripted_game.h"

namespace {

using testing_support::FrameShot;

// The shipped levels without their lessons and openings, which cover or hold back the banner;
// one game, each level loaded into it in turn.
class BareLevels : public testing_support::ScriptedGame {
public:
    BareLevels(int w, int h) {
        app::GameOptions opt;
        opt.scene = "B1";
        opt.screenWidth = w;
        opt.screenHeight = h;
        opt.levelExtras = false;
        Start(opt);
    }
};

struct BannerCase {
    int w, h;
    const char* banner;  // path of the banner image; the title is its child "BannerText"
};

std::ostream& operator<<(std::ostream& o, const BannerCase& c) { return o << c.banner << " at " << c.w << "x" << c.h; }

class BannerTitle : public ::testing::TestWithParam<BannerCase> {};

void CheckTitle(BareLevels& run, FrameShot& shot, int level, const BannerCase& c) {
    testsupport::EngineView e = run.engine();
    std::string err;
    ASSERT_TRUE(e.LoadSceneNow("B" + std::to_string(level), &err)) << err;
    run.Play("wait 2");
    // Only the user interface matters: the board and backdrop are left out to keep the drawing quick.
    for (engine::GameObject* r : e.activeSceneRoots())
        if (r->name() != "Canvas" && r->name() != "World") r->SetActive(false);
    if (std::string(c.banner).find("LevelComplete") != std::string::npos) {
        // As in play: no level is won before the level's own banner has faded away (it stays
        // a second and fades in another; the quickest win takes longer).
        run.Play("wait 130");
        engine::GameObject* own = e.Find("/Canvas/Navigation/LevelBanner");
        ASSERT_NE(own, nullptr);
        auto* ownImg = own->GetComponent<engine::Image>();
        ASSERT_NE(ownImg, nullptr);
        ASSERT_EQ(ownImg->color.a, 0.0f) << "the level's banner is still shown";
        for (engine::GameObject* r : e.activeSceneRoots())
            if (r->name() == "Canvas")
                if (engine::Transform* p = r->transform()->Find("LevelComplete")) p->gameObject()->SetActive(true);
    }
    run.Play("wait 1");
    engine::GameObject* banner = e.Find(c.banner);
    ASSERT_NE(banner, nullptr);
    engine::GameObject* titleObj = e.Find(std::string(c.banner) + "/BannerText");
    ASSERT_NE(titleObj, nullptr);
    auto* title = titleObj->GetComponent<engine::Text>();
    ASSERT_NE(title, nullptr);
    ASSERT_NE(title->text.find(std::to_string(level)), std::string::npos) << title->text;
    engine::Rect r = banner->GetComponent<engine::RectTransform>()->screenRect();

    std::vector<engine::Rgba> with, without;
    // Rows from the top of the screen, over the banner and a wide band around it.
    int x0 = std::max(0, static_cast<int>(r.x - r.width * 0.3f)),
        x1 = std::min(c.w, static_cast<int>(r.x + r.width * 1.3f));
    int top = c.h - static_cast<int>(r.y + r.height);
    int y0 = std::max(0, top - static_cast<int>(r.height)), y1 = std::min(c.h, top + 2 * static_cast<int>(r.height));
    auto grab = [&](std::vector<engine::Rgba>& out) {
        shot.Draw();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) out.push_back(shot.At(x, y));
    };
    grab(with);
    std::string text = title->text;
    title->text.clear();
    grab(without);
    title->text = text;
    ASSERT_EQ(with.size(), without.size());

    // The ribbon between the stars: the stars' inner edges lie at a fifth of the banner's width
    // from each end; the ribbon's body from a fifth to seven eighths of its height.
    float left = r.x + 0.2f * r.width, right = r.x + 0.8f * r.width;
    float lowest = r.y + 0.2f * r.height, highest = r.y + 0.875f * r.height;
    int changed = 0, outside = 0;
    float minY = 1e9f, maxY = -1e9f;
    size_t i = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++i) {
            engine::Rgba a = with[i], b = without[i];
            if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 0.06f) continue;
            ++changed;
            float up = static_cast<float>(c.h - y);  // from the bottom, as the rectangle is
            minY = std::min(minY, up), maxY = std::max(maxY, up);
            if (x < left || x > right || up < lowest || up > highest) ++outside;
        }
    EXPECT_GT(changed, 200) << "the title is drawn";
    EXPECT_EQ(outside, 0) << "\"" << text << "\" runs past the ribbon between the stars";
    // One line: the glyphs span less than the ribbon's inner height, far less than two lines.
    EXPECT_LT(maxY - minY, 0.6f * r.height) << "\"" << text << "\" wrapped";
}

TEST_P(BannerTitle, EveryTitleStaysOnOneLineBetweenTheStars) {
    const BannerCase& c = GetParam();
    BareLevels run(c.w, c.h);
    ASSERT_TRUE(run.ok());
    FrameShot shot(run.engine());
    ASSERT_TRUE(shot.ok());
    for (int n = 1; n <= 26; ++n) {
        SCOPED_TRACE("B" + std::to_string(n));
        CheckTitle(run, shot, n, c);
    }
}

INSTANTIATE_TEST_SUITE_P(Banners, BannerTitle,
                         ::testing::Values(BannerCase{1080, 1920, "/Canvas/Navigation/LevelBanner"},
                                           BannerCase{1920, 1080, "/Canvas/Navigation/LevelBanner"},
                                           BannerCase{1080, 1920, "/Canvas/LevelComplete/Panel/Banner"},
                                           BannerCase{1920, 1080, "/Canvas/LevelComplete/Panel/Banner"}));

}  // namespace
