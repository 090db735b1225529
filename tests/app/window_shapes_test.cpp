// Every screen at every window shape, from a tall phone to a 21:9 desktop window: drawn
// through the window's own renderer and checked for what a player would see go wrong:
// plain strips where the backdrop stops, panels and buttons cut off by the screen's edge,
// buttons over the board, stretched slides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "levels/level_catalogue.h"
#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "progress/focus_navigator.h"
#include "progress/level_select.h"
#include "support/frame_shot.h"
#include "support/scripted_game.h"

namespace {

using engine::Rect;

struct Shape {
    int w, h;
};
std::string Name(Shape s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

// Portrait phone and tablet shapes, the common landscape ones and an ultra-wide window.
const Shape kShapes[] = {{1080, 1920}, {720, 1600}, {1920, 1080}, {1280, 720}, {2560, 1080}};

class ShapedGame : public testing_support::ScriptedGame {
public:
    ShapedGame(const std::string& scene, Shape s, const std::string& settings = "") {
        if (!settings.empty()) std::ofstream(dir_ + "/settings.json") << settings;
        app::GameOptions opt;
        opt.dataDir = dir_;
        opt.scene = scene;
        opt.screenWidth = s.w;
        opt.screenHeight = s.h;
        Start(opt);
    }
    engine::GameObject* Find(const std::string& path) { return engine().Find(path); }
    // By path or name; a bare name also finds an object that is hidden just now.
    engine::RectTransform* RectOf(const std::string& path) {
        engine::GameObject* g = engine().Find(path);
        if (!g && path.find('/') == std::string::npos)
            engine().ForEachObject([&](engine::GameObject* o) {
                if (!g && o->name() == path) g = o;
            });
        return g ? g->GetComponent<engine::RectTransform>() : nullptr;
    }
    void Resize(Shape s) { engine().SetScreenSize(s.w, s.h); }
};

// The frame as the window would show it, drawn over a clear colour the art never uses, so
// any pixel of that colour is a place the backdrop did not reach.
class Frame {
public:
    static constexpr engine::Rgba kClear{1, 0, 1, 1};

    explicit Frame(testsupport::EngineView e) {
        std::string err;
        engine::Camera* cam = nullptr;
        {
            testsupport::EngineScope scope(e);
            cam = engine::Camera::main();
        }
        engine::Rgba authored = cam ? cam->backgroundColor : kClear;
        if (cam) cam->backgroundColor = kClear;
        ok_ = target_.Create(e.screenWidth(), e.screenHeight(), &err);
        engine::Renderer2D r;
        if (ok_ && r.Init(target_.renderer(), &err, target_.surface())) {
            r.settleFrames = 1;
            r.Draw(e);
            target_.Flush();
            r.ReleaseTextures();
        } else {
            ok_ = false;
        }
        if (cam) cam->backgroundColor = authored;
        EXPECT_TRUE(ok_) << err;
        w_ = e.screenWidth(), h_ = e.screenHeight();
    }

    bool ClearAt(int x, int y) const {
        engine::Rgba c = target_.PixelAt(x, y);
        return c.r > 0.98f && c.g < 0.02f && c.b > 0.98f;
    }
    // Edge pixels (every few along each edge) where the clear colour shows.
    std::vector<std::string> BareEdges() const {
        std::vector<std::string> bare;
        auto probe = [&](int x, int y) {
            if (ClearAt(x, y)) bare.push_back("(" + std::to_string(x) + "," + std::to_string(y) + ")");
        };
        for (int x = 0; x < w_; x += 7) probe(x, 0), probe(x, h_ - 1);
        for (int y = 0; y < h_; y += 7) probe(0, y), probe(w_ - 1, y);
        probe(w_ - 1, h_ - 1);
        return bare;
    }
    bool ok() const { return ok_; }
    void Save(const std::string& path) const { target_.SavePng(path, nullptr); }

private:
    engine::OffscreenSurface target_;
    bool ok_ = false;
    int w_ = 0, h_ = 0;
};

bool Inside(const Rect& r, Shape s, float slack = 0.5f) {
    return r.x >= -slack && r.y >= -slack && r.x + r.width <= s.w + slack && r.y + r.height <= s.h + slack;
}
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
std::string Show(const Rect& r) {
    std::ostringstream o;
    o << "[" << r.x << "," << r.y << " " << r.width << "x" << r.height << "]";
    return o.str();
}
std::string Join(const std::vector<std::string>& v, size_t most = 6) {
    std::string s;
    for (size_t i = 0; i < v.size() && i < most; ++i) s += v[i] + " ";
    if (v.size() > most) s += "... (" + std::to_string(v.size()) + ")";
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Where a text's letters are drawn: the box of the pixels (within `around`, bottom-left
// origin) that change when the text is taken away. Empty (0 x 0) when nothing changes.
Rect InkOf(testing_support::FrameShot& shot, engine::Text& text, const Rect& around, Shape s) {
    int x0 = std::max(0, static_cast<int>(around.x)), x1 = std::min(s.w, static_cast<int>(around.x + around.width));
    int top = std::max(0, s.h - static_cast<int>(around.y + around.height));
    int bottom = std::min(s.h, s.h - static_cast<int>(around.y));
    std::vector<engine::Rgba> with, without;
    auto grab = [&](std::vector<engine::Rgba>& out) {
        shot.Draw();
        for (int y = top; y < bottom; ++y)
            for (int x = x0; x < x1; ++x) out.push_back(shot.At(x, y));
    };
    grab(with);
    std::string words = text.text;
    text.text.clear();
    grab(without);
    text.text = words;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    size_t i = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = x0; x < x1; ++x, ++i) {
            engine::Rgba a = with[i], b = without[i];
            if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) < 0.06f) continue;
            float up = static_cast<float>(s.h - y);
            minX = std::min(minX, static_cast<float>(x)), maxX = std::max(maxX, static_cast<float>(x + 1));
            minY = std::min(minY, up - 1), maxY = std::max(maxY, up);
        }
    if (maxX < minX) return {0, 0, 0, 0};
    return {minX, minY, maxX - minX, maxY - minY};
}

// The board as drawn: the screen box of every block sprite under "/Board", in screen pixels
// from the bottom-left like the user interface's rectangles.
std::vector<Rect> BoardOnScreen(ShapedGame& g) {
    testsupport::EngineScope scope(g.engine());
    engine::Camera* cam = engine::Camera::main();
    engine::GameObject* board = g.Find("/Board");
    std::vector<Rect> out;
    if (!cam || !board) return out;
    std::function<void(engine::Transform*)> walk = [&](engine::Transform* t) {
        if (auto* r = t->gameObject()->GetComponent<engine::SpriteRenderer>(); r && r->isVisible() && r->sprite) {
            engine::Bounds b = r->bounds();
            float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
            for (int i = 0; i < 8; ++i) {
                engine::Vec3 c{i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y,
                               i & 4 ? b.max().z : b.min().z};
                engine::Vec3 p = cam->WorldToScreenPoint(c);
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
            out.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        for (engine::Transform* ch : t->children()) walk(ch);
    };
    walk(board->transform());
    return out;
}

// Screen columns a backdrop layer leaves bare: the layer with the copies that continue it,
// as screen x-intervals, against the screen's width. Empty when it spans the screen.
std::string LayerGaps(ShapedGame& g, const std::string& layer, int screenW) {
    testsupport::EngineScope scope(g.engine());
    engine::Camera* cam = engine::Camera::main();
    engine::GameObject* root = g.Find(layer);
    if (!cam || !root) return layer + " is missing";
    std::vector<std::pair<float, float>> spans;
    std::function<void(engine::Transform*)> walk = [&](engine::Transform* t) {
        if (!t->gameObject()->activeInHierarchy()) return;
        if (auto* r = t->gameObject()->GetComponent<engine::SpriteRenderer>(); r && r->isVisible() && r->sprite) {
            engine::Bounds b = r->bounds();
            float x0 = 1e9f, x1 = -1e9f;
            for (int i = 0; i < 8; ++i) {
                engine::Vec3 c{i & 1 ? b.max().x : b.min().x, i & 2 ? b.max().y : b.min().y,
                               i & 4 ? b.max().z : b.min().z};
                float x = cam->WorldToScreenPoint(c).x;
                x0 = std::min(x0, x), x1 = std::max(x1, x);
            }
            spans.push_back({x0, x1});
        }
        for (engine::Transform* ch : t->children()) walk(ch);
    };
    walk(root->transform());
    std::sort(spans.begin(), spans.end());
    float reached = 0;
    std::string gaps;
    for (auto [a, b] : spans) {
        if (a > reached + 0.5f)
            gaps += "[" + std::to_string(static_cast<int>(reached)) + "," + std::to_string(static_cast<int>(a)) + ") ";
        reached = std::max(reached, b);
    }
    if (reached < screenW - 0.5f)
        gaps += "[" + std::to_string(static_cast<int>(reached)) + "," + std::to_string(screenW) + ") ";
    return gaps.empty() ? "" : layer + " leaves " + gaps;
}

}  // namespace

// ---- backdrops ------------------------------------------------------------------------------

struct BackdropCase {
    const char* scene;
    const char* settings;                  // stored progress, for screens that show more with it
    const char* script;                    // played before the frame is drawn
    std::vector<std::string> layers = {};  // layers in front of the sky that must span the width
};

class Backdrops : public ::testing::TestWithParam<BackdropCase> {};

// No strip of the clear colour along any edge, in any shape, zoomed in or out.
TEST_P(Backdrops, ReachEveryEdge) {
    const BackdropCase& c = GetParam();
    for (Shape s : kShapes) {
        SCOPED_TRACE(std::string(c.scene) + " at " + Name(s));
        ShapedGame g(c.scene, s, c.settings);
        ASSERT_TRUE(g.ok());
        g.Play(c.script);
        Frame f(g.engine());
        ASSERT_TRUE(f.ok());
        auto bare = f.BareEdges();
        EXPECT_TRUE(bare.empty()) << "the backdrop stops short at " << Join(bare);
        for (const std::string& layer : c.layers) EXPECT_EQ(LayerGaps(g, layer, s.w), "");
    }
}

const std::vector<std::string> kLayers = {"Background_peaks", "Background_hills"};

INSTANTIATE_TEST_SUITE_P(
    Screens, Backdrops,
    ::testing::Values(BackdropCase{"B0 - Menu", "", "wait 20\n"}, BackdropCase{"B3", "", "wait 20\n", kLayers},
                      // The widest view: zoomed out, two seconds of zoom and then some.
                      BackdropCase{"B3", "", "wait 5\nclick Zoom Butt\nwait 150\n", kLayers},
                      BackdropCase{"B12", "", "wait 5\nclick Zoom Butt\nwait 150\n", kLayers},
                      BackdropCase{"B21", "", "wait 5\nclick Zoom Butt\nwait 150\n", kLayers},
                      BackdropCase{"Level Select Menu Mobile",
                                   "{\"ints\": {\"LevelPassed\": 5}}",
                                   "wait 20\n",
                                   {"SidePeaks", "SideHills"}},
                      BackdropCase{"Level Select Menu", "{\"ints\": {\"LevelPassed\": 5}}", "wait 20\n"},
                      BackdropCase{"B0.5 - Intro", "", "wait 30\n"}, BackdropCase{"End Credits", "", "wait 30\n"}),
    [](const auto& info) {
        std::string n = std::string(info.param.scene) + "_" + std::to_string(info.index);
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// ---- panels and buttons on screen ---------------------------------------------------------------

struct OnScreenCase {
    const char* scene;
    const char* settings;
    const char* script;  // empty: the level's shipped solution, to bring up the complete panel
    std::vector<std::string> paths;
};

class OnScreen : public ::testing::TestWithParam<OnScreenCase> {};

// Whole inside the screen: nothing cut off by an edge.
TEST_P(OnScreen, NothingCutOff) {
    const OnScreenCase& c = GetParam();
    std::string script =
        *c.script
            ? std::string(c.script)
            : ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/solutions/" + c.scene + ".script") + "wait 60\n";
    for (Shape s : kShapes) {
        SCOPED_TRACE(std::string(c.scene) + " at " + Name(s));
        ShapedGame g(c.scene, s, c.settings);
        ASSERT_TRUE(g.ok());
        g.Play(script);
        for (const std::string& p : c.paths) {
            engine::RectTransform* rt = g.RectOf(p);
            ASSERT_NE(rt, nullptr) << p;
            ASSERT_TRUE(rt->gameObject()->activeInHierarchy()) << p << " is not shown";
            testsupport::EngineScope scope(g.engine());
            Rect r = rt->screenRect();
            EXPECT_TRUE(Inside(r, s)) << p << " at " << Show(r) << " leaves the screen";
        }
    }
}

std::vector<std::string> LevelButtons() {
    std::vector<std::string> v;
    for (int n = 1; n <= 26; ++n) v.push_back("B" + std::to_string(n) + "Button");
    v.push_back("BackButton");
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OnScreen,
    ::testing::Values(
        OnScreenCase{"B3",
                     "",
                     "",
                     {"/Canvas/LevelComplete/Panel", "/Canvas/LevelComplete/Panel/Banner",
                      "/Canvas/LevelComplete/Panel/Title", "/Canvas/LevelComplete/Panel/NextLevelButton"}},
        OnScreenCase{"B0 - Menu",
                     "{\"ints\": {\"LevelPassed\": 5}}",
                     "wait 10\n",
                     {"StartButton", "ResumeButton", "LevelSelectButton", "CreditsButton", "PrivacyButton",
                      "ModeButton", "/Canvas/TitleText", "/Canvas/Music Butt"}},
        OnScreenCase{"Level Select Menu", "{\"ints\": {\"LevelPassed\": 26}}", "wait 10\n", LevelButtons()},
        OnScreenCase{"Level Select Menu Mobile",
                     "{\"ints\": {\"LevelPassed\": 5}}",
                     "wait 10\n",
                     {"PrevLevelArrow", "NextLevelArrow", "PlayLevelButton", "BackButton", "/Canvas/PreviewFrame"}},
        OnScreenCase{"B0.5 - Intro", "", "wait 10\n", {"SkipButton", "TapHint", "/Canvas/Story1/Caption"}}),
    [](const auto& info) {
        std::string n = std::string(info.param.scene) + "_" + std::to_string(info.index);
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The support heart shows on some wins only; the panel and its banner fit either way.
TEST(CompletePanel, FitsWithAndWithoutTheSupportHeart) {
    const std::string win = ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/solutions/B3.script") + "wait 60\n";
    for (Shape s : kShapes) {
        ShapedGame g("B3", s);
        ASSERT_TRUE(g.ok());
        g.Play(win);
        engine::RectTransform* heart = g.RectOf("SupportUsBetweenLevels");
        ASSERT_NE(heart, nullptr);
        for (bool shown : {true, false}) {
            SCOPED_TRACE(Name(s) + (shown ? " with the heart" : " without the heart"));
            {
                testsupport::EngineScope scope(g.engine());
                heart->gameObject()->SetActive(shown);
            }
            g.Play("wait 1\n");
            std::vector<std::string> paths = {"/Canvas/LevelComplete/Panel", "/Canvas/LevelComplete/Panel/Banner",
                                              "/Canvas/LevelComplete/Panel/NextLevelButton"};
            if (shown) paths.push_back("SupportUsBetweenLevels");
            for (const std::string& p : paths) {
                engine::RectTransform* rt = g.RectOf(p);
                ASSERT_NE(rt, nullptr) << p;
                testsupport::EngineScope scope(g.engine());
                Rect r = rt->screenRect();
                EXPECT_TRUE(Inside(r, s)) << p << " at " << Show(r) << " leaves the screen";
            }
        }
    }
}

// The map with every level open at each shape (and 9:21), and where its stops fall on screen;
// `pixelsPerUnit` sizes a stop's mark.
template <class Check> void ForEachMapShape(Check check) {
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back({1080, 2520});  // 9:21
    for (Shape s : shapes) {
        SCOPED_TRACE(Name(s));
        ShapedGame g("Level Select Menu Mobile", s, "{\"ints\": {\"LevelPassed\": 26}}");
        ASSERT_TRUE(g.ok());
        g.Play("wait 5\n");
        engine::GameObject* menu = g.Find("LevelSelect");
        ASSERT_NE(menu, nullptr);
        auto* select = menu->GetComponent<UpdateLevelSelectMenu>();
        ASSERT_NE(select, nullptr);
        testsupport::EngineScope scope(g.engine());
        engine::Camera* cam = engine::Camera::main();
        ASSERT_NE(cam, nullptr);
        std::vector<engine::Vec3> stops;
        for (const engine::Vec3& p : select->levelPositions) stops.push_back(cam->WorldToScreenPoint(p));
        check(g, s, cam->pixelsPerUnit(), stops);
    }
}

// Every stop of the map stays in view, on the narrowest phones too, with room for its mark.
TEST(MapSelect, EveryStopInView) {
    ForEachMapShape([](ShapedGame&, Shape s, float pixelsPerUnit, const std::vector<engine::Vec3>& stops) {
        float margin = 8 * pixelsPerUnit;  // the stop's mark around its centre
        for (size_t i = 0; i < stops.size(); ++i) {
            engine::Vec3 p = stops[i];
            EXPECT_TRUE(p.x >= margin && p.x <= s.w - margin && p.y >= margin && p.y <= s.h - margin)
                << "level " << i + 1 << " at " << p.x << "," << p.y;
        }
    });
}

// The button level select with every level won (stars under each button): each button with
// its stars, the back and Tile Lab buttons, the banner and the preview lie whole on screen and
// apart from each other. Wider than tall, the buttons stand in fewer rows than columns and keep
// a size a finger can hit, not the tall layout shrunk to the height.
TEST(ButtonSelect, EveryButtonWholeApartAndAGoodSize) {
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back({1080, 2520});  // 9:21
    shapes.push_back({1440, 1080});  // 4:3
    std::string won = "{\"ints\": {\"LevelPassed\": 26";
    for (int n = 1; n <= 26; ++n) won += ", \"Level" + std::to_string(n) + "BestScore\": " + std::to_string(1 + n % 6);
    won += "}}";
    for (Shape s : shapes) {
        SCOPED_TRACE(Name(s));
        ShapedGame g("Level Select Menu", s, won);
        ASSERT_TRUE(g.ok());
        g.Play("wait 5\n");
        testsupport::EngineScope scope(g.engine());
        struct Item {
            std::string name;
            Rect r;
        };
        std::vector<Item> items;
        std::vector<float> rows, columns;
        auto near = [](const std::vector<float>& v, float x) {
            return std::any_of(v.begin(), v.end(), [x](float y) { return std::fabs(x - y) < 2; });
        };
        float smallest = 1e9f;
        for (int n = 1; n <= 26; ++n) {
            std::string name = "B" + std::to_string(n) + "Button";
            engine::RectTransform* rt = g.RectOf(name);
            ASSERT_NE(rt, nullptr) << name;
            engine::GameObject* starsObj = g.Find("/Canvas/Grid/" + name + "/Stars");
            ASSERT_NE(starsObj, nullptr) << name;
            auto* starsRt = starsObj->GetComponent<engine::RectTransform>();
            ASSERT_TRUE(starsObj->activeInHierarchy()) << "no stars under " << name;
            Rect b = rt->screenRect(), st = starsRt->screenRect();
            float x0 = std::min(b.x, st.x), y0 = std::min(b.y, st.y);
            float x1 = std::max(b.x + b.width, st.x + st.width), y1 = std::max(b.y + b.height, st.y + st.height);
            items.push_back({name + " with its stars", {x0, y0, x1 - x0, y1 - y0}});
            smallest = std::min(smallest, b.height);
            if (!near(rows, b.center().y)) rows.push_back(b.center().y);
            if (!near(columns, b.center().x)) columns.push_back(b.center().x);
        }
        for (const char* other : {"BackButton", "TileLabButton", "LevelBanner", "PreviewFrame"}) {
            engine::RectTransform* rt = g.RectOf(other);
            ASSERT_NE(rt, nullptr) << other;
            items.push_back({other, rt->screenRect()});
        }
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_TRUE(Inside(items[i].r, s)) << items[i].name << " at " << Show(items[i].r) << " leaves the screen";
            for (size_t j = i + 1; j < items.size(); ++j)
                EXPECT_FALSE(Overlap(items[i].r, items[j].r))
                    << items[i].name << " at " << Show(items[i].r) << " overlaps " << items[j].name << " at "
                    << Show(items[j].r);
        }
        // The way back sits in the top-left corner, as on every screen, whatever the shape.
        Rect back = g.RectOf("BackButton")->screenRect();
        EXPECT_LT(back.x, 0.05f * s.w) << Show(back);
        EXPECT_GT(back.y + back.height, 0.95f * s.h) << Show(back);
        if (s.w > s.h) {
            EXPECT_LT(rows.size(), columns.size()) << rows.size() << " rows of " << columns.size();
            // The tall layout shrunk to the height would make them 150/1920 = 0.078 of it; a 4:3
            // screen has the width for nine smaller ones only.
            float least = static_cast<float>(s.w) / s.h >= 1.7f ? 0.12f : 0.10f;
            EXPECT_GE(smallest, least * s.h) << "buttons of " << smallest << " pixels";
        }
        // The alpaca stands on the first level's button (nothing played yet), wherever it went.
        engine::RectTransform* alpaca = g.RectOf("AlpacaSprite");
        engine::RectTransform* first = g.RectOf("B1Button");
        ASSERT_TRUE(alpaca && first);
        Rect a = alpaca->screenRect(), b = first->screenRect();
        EXPECT_NEAR(a.x + alpaca->pivot.x * a.width, b.center().x, 0.5f);
        EXPECT_NEAR(a.y + alpaca->pivot.y * a.height, b.center().y + 40, 0.5f);
    }
}

// The main menu at every shape: its buttons whole, apart and clear of the title and the
// island picture; in landscape laid out for the width, so the buttons are a good size rather
// than the tall layout shrunk to the height. Alone in its row (nothing played yet), the start
// button stands under the title. The arrow keys still walk the menu and Return picks.
TEST(MainMenu, ButtonsWholeApartAGoodSizeAndWalkedByKeys) {
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back({1440, 1080});  // 4:3
    for (Shape s : shapes) {
        for (bool played : {true, false}) {
            SCOPED_TRACE(Name(s) + (played ? " after play" : " before play"));
            ShapedGame g("B0 - Menu", s, played ? "{\"ints\": {\"LevelPassed\": 5}}" : "");
            ASSERT_TRUE(g.ok());
            g.Play("wait 5\n");
            struct Item {
                std::string name;
                Rect r;
                float least;  // smallest height, as a part of the screen's height, in landscape
            };
            std::vector<Item> items;
            std::vector<std::pair<const char*, float>> shown = {
                {"StartButton", 0.10f}, {"CreditsButton", 0.065f}, {"PrivacyButton", 0.065f}, {"ModeButton", 0.065f},
                {"TitleText", 0},       {"TitleArt", 0},           {"Music Butt", 0}};
            if (played) {
                shown.push_back({"ResumeButton", 0.11f});
                shown.push_back({"LevelSelectButton", 0.10f});
            }
            {
                testsupport::EngineScope scope(g.engine());
                for (auto [name, least] : shown) {
                    engine::RectTransform* rt = g.RectOf(name);
                    ASSERT_NE(rt, nullptr) << name;
                    ASSERT_TRUE(rt->gameObject()->activeInHierarchy()) << name;
                    items.push_back({name, rt->screenRect(), least});
                }
                for (size_t i = 0; i < items.size(); ++i) {
                    EXPECT_TRUE(Inside(items[i].r, s))
                        << items[i].name << " at " << Show(items[i].r) << " leaves the screen";
                    if (s.w > s.h) {
                        EXPECT_GE(items[i].r.height, items[i].least * s.h)
                            << items[i].name << " at " << Show(items[i].r);
                    }
                    for (size_t j = i + 1; j < items.size(); ++j) {
                        // In portrait the title's box runs under the corner button; its words do not.
                        if (s.w < s.h && (items[i].name == "Music Butt" || items[j].name == "Music Butt")) continue;
                        EXPECT_FALSE(Overlap(items[i].r, items[j].r))
                            << items[i].name << " at " << Show(items[i].r) << " overlaps " << items[j].name << " at "
                            << Show(items[j].r);
                    }
                }
                if (!played) {
                    engine::RectTransform* resume = g.RectOf("ResumeButton");
                    ASSERT_NE(resume, nullptr);
                    EXPECT_FALSE(resume->gameObject()->activeInHierarchy());
                    Rect start = g.RectOf("StartButton")->screenRect(), title = g.RectOf("TitleText")->screenRect();
                    EXPECT_NEAR(start.center().x, title.center().x, 1.0f) << Show(start) << " under " << Show(title);
                }
            }
            if (played) {
                // The marker stands just left of the button picked, clear of the one before it.
                const std::pair<const char*, const char*> walk[] = {
                    {"key Left tap\nwait 2\n", "CreditsButton"},
                    {"key Right tap\nkey Right tap\nwait 2\n", "LevelSelectButton"}};
                for (auto [keys, button] : walk) {
                    g.Play(keys);
                    testsupport::EngineScope scope(g.engine());
                    engine::GameObject* marker = g.Find("SelectorMarker");
                    engine::Camera* cam = engine::Camera::main();
                    ASSERT_TRUE(marker && cam);
                    engine::Vec3 at = cam->WorldToScreenPoint(marker->transform()->position());
                    Rect b = g.RectOf(button)->screenRect();
                    EXPECT_TRUE(at.x < b.x && at.x > b.x - 0.5f * b.height && at.y > b.y && at.y < b.y + b.height)
                        << "marker at " << at.x << "," << at.y << " for " << button << " at " << Show(b);
                    if (std::string(button) == "LevelSelectButton") {
                        Rect start = g.RectOf("StartButton")->screenRect();
                        EXPECT_GT(at.x, start.x + start.width)
                            << "marker at " << at.x << " under Start at " << Show(start);
                    }
                }
                auto state = g.Play("key Return tap\nwait 3\n");
                EXPECT_EQ(state["scene"], "Level Select Menu");
            }
        }
    }
}

// The menu's labels at every shape: drawn whole inside their buttons, clear of the edges,
// and in the larger landscape buttons as large a part of the button as on a phone held tall.
TEST(MainMenu, LabelsInsideTheirButtonsAndGrownWithThem) {
    const char* buttons[] = {"ResumeButton",  "StartButton",   "LevelSelectButton",
                             "CreditsButton", "PrivacyButton", "ModeButton"};
    std::map<std::string, float> tallShare;  // the letters' height over the button's, on a tall phone
    std::vector<Shape> shapes = {{1080, 1920}, {720, 1600}, {1920, 1080}, {1280, 720}, {2048, 1536}, {2560, 1080}};
    for (Shape s : shapes) {
        SCOPED_TRACE(Name(s));
        ShapedGame g("B0 - Menu", s, "{\"ints\": {\"LevelPassed\": 5}}");
        ASSERT_TRUE(g.ok());
        g.Play("wait 5\n");
        testsupport::EngineScope scope(g.engine());
        testing_support::FrameShot shot(g.engine());
        ASSERT_TRUE(shot.ok());
        for (const char* name : buttons) {
            engine::RectTransform* rt = g.RectOf(name);
            ASSERT_NE(rt, nullptr) << name;
            engine::Transform* label = rt->transform()->Find("Label");
            ASSERT_NE(label, nullptr) << name;
            auto* text = label->gameObject()->GetComponent<engine::Text>();
            ASSERT_NE(text, nullptr) << name;
            Rect b = rt->screenRect();
            Rect around{b.x - 0.3f * b.width, b.y - 0.3f * b.height, 1.6f * b.width, 1.6f * b.height};
            Rect ink = InkOf(shot, *text, around, s);
            ASSERT_GT(ink.width, 0) << name << " has no label drawn";
            float pad = 0.04f * b.height;
            EXPECT_TRUE(ink.x >= b.x + pad && ink.x + ink.width <= b.x + b.width - pad && ink.y >= b.y + pad &&
                        ink.y + ink.height <= b.y + b.height - pad)
                << "\"" << text->text << "\" drawn at " << Show(ink) << " over the edge of " << name << " at "
                << Show(b);
            float share = ink.height / b.height;
            if (s.w == 1080 && s.h == 1920) {
                tallShare[name] = share;
            } else if (s.w > s.h) {
                EXPECT_GE(share, 0.85f * tallShare[name])
                    << "\"" << text->text << "\" of " << ink.height << " pixels in " << name << " at " << Show(b);
            }
        }
    }
}

// Turned from tall to wide and back, the level select takes the other layout in the next
// frame, the alpaca still on its button.
TEST(ButtonSelect, ResizedWindowTakesTheOtherLayout) {
    ShapedGame g("Level Select Menu", {1080, 1920});
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\n");
    for (Shape s : {Shape{1920, 1080}, Shape{1080, 1920}, Shape{2560, 1080}}) {
        SCOPED_TRACE(Name(s));
        g.Resize(s);
        g.Play("wait 2\n");
        testsupport::EngineScope scope(g.engine());
        engine::RectTransform* b1 = g.RectOf("B1Button");
        engine::RectTransform* b10 = g.RectOf("B10Button");
        engine::RectTransform* alpaca = g.RectOf("AlpacaSprite");
        ASSERT_TRUE(b1 && b10 && alpaca);
        Rect r1 = b1->screenRect(), r10 = b10->screenRect(), a = alpaca->screenRect();
        // Ten is on the first row when wide (nine to a row), under six when tall (five to a row).
        bool wide = s.w > s.h;
        EXPECT_EQ(wide, r10.center().y < r1.center().y - r1.height && r10.center().x < r1.center().x + 1) << Show(r10);
        EXPECT_EQ(!wide, r10.center().x > r1.center().x + 3 * r1.width) << Show(r10);
        EXPECT_TRUE(Inside(r1, s) && Inside(r10, s));
        EXPECT_NEAR(a.x + alpaca->pivot.x * a.width, r1.center().x, 0.5f);
    }
}

// No stop of the map hides under the arrows, the play button or the title, preview and stars
// above the map: on a tall phone they keep to the screen's top and bottom edges.
TEST(MapSelect, NoStopUnderAButton) {
    const char* overMap[] = {"PrevLevelArrow", "PlayLevelButton", "NextLevelArrow", "BackButton",
                             "LevelBanner",    "PreviewFrame",    "/Canvas/Stars"};
    ForEachMapShape([&](ShapedGame& g, Shape, float pixelsPerUnit, const std::vector<engine::Vec3>& stops) {
        float r = 5 * pixelsPerUnit;  // the stop's badge around its centre
        for (const char* name : overMap) {
            engine::RectTransform* rt = g.RectOf(name);
            ASSERT_NE(rt, nullptr) << name;
            Rect b = rt->screenRect();
            for (size_t i = 0; i < stops.size(); ++i) {
                engine::Vec3 p = stops[i];
                EXPECT_FALSE(Overlap({p.x - r, p.y - r, 2 * r, 2 * r}, b))
                    << "level " << i + 1 << " at " << p.x << "," << p.y << " under " << name << " at " << Show(b);
            }
        }
    });
}

// Wider than tall, the map is laid out across the screen: the buttons and pictures in a
// column on the left, the stations drawn large on the rest, each stop's mark grown with the
// map, and the ring still walked by the keys over the arrows and the play button. Turned back
// to tall, it is the tall map again.
TEST(MapSelect, LandscapeDrawsTheStationsLargeBesideTheColumn) {
    const char* column[] = {"BackButton",     "LevelBanner",     "PreviewFrame",  "/Canvas/Stars",
                            "PrevLevelArrow", "PlayLevelButton", "NextLevelArrow"};
    const std::string settings = "{\"ints\": {\"LevelPassed\": 12}, \"strings\": {\"lastLoadedScene\": \"B7\"}}";
    auto stationsOnScreen = [](ShapedGame& g) {
        std::vector<engine::Vec3> out;
        testsupport::EngineScope scope(g.engine());
        engine::Camera* cam = engine::Camera::main();
        for (const engine::Vec3& p : levels::kMapStations) out.push_back(cam->WorldToScreenPoint(p));
        return out;
    };
    std::vector<engine::Vec3> tall;
    {
        ShapedGame g("Level Select Menu Mobile", {1080, 1920}, settings);
        ASSERT_TRUE(g.ok());
        g.Play("wait 5\n");
        tall = stationsOnScreen(g);
    }
    for (Shape s : {Shape{1920, 1080}, Shape{1280, 720}, Shape{2048, 1536}, Shape{1440, 1080}, Shape{2560, 1080}}) {
        SCOPED_TRACE(Name(s));
        ShapedGame g("Level Select Menu Mobile", s, settings);
        ASSERT_TRUE(g.ok());
        g.Play("wait 5\n");
        std::vector<engine::Vec3> stops = stationsOnScreen(g);
        {
            testsupport::EngineScope scope(g.engine());
            float ppw = engine::Camera::main()->pixelsPerUnit();
            float columnRight = 0;
            for (const char* name : column) {
                engine::RectTransform* rt = g.RectOf(name);
                ASSERT_NE(rt, nullptr) << name;
                Rect r = rt->screenRect();
                EXPECT_TRUE(Inside(r, s)) << name << " at " << Show(r) << " leaves the screen";
                EXPECT_LT(r.x + r.width, 0.5f * s.w) << name << " at " << Show(r) << " is not in the left column";
                columnRight = std::max(columnRight, r.x + r.width);
            }
            float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
            for (size_t i = 0; i < stops.size(); ++i) {
                engine::Vec3 p = stops[i];
                EXPECT_GT(p.x - 8 * ppw, columnRight) << "level " << i + 1 << " at " << p.x << " by the column";
                EXPECT_TRUE(p.x + 8 * ppw <= s.w && p.y - 8 * ppw >= 0 && p.y + 8 * ppw <= s.h)
                    << "level " << i + 1 << " at " << p.x << "," << p.y;
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
            // The stations fill the room beside the column in one direction or the other, well
            // beyond the tall map fitted to the height (480 world units high).
            EXPECT_TRUE(x1 - x0 >= 0.75f * (s.w - columnRight) || y1 - y0 >= 0.6f * s.h)
                << "stations span " << x1 - x0 << "x" << y1 - y0;
            EXPECT_GE(ppw, 1.3f * s.h / 480.0f);
            // A stop's mark keeps its size on the map: the tall layout's 66 of 1920 units over 4 px a unit.
            engine::RectTransform* mark = g.RectOf("Stop7");
            ASSERT_NE(mark, nullptr);
            EXPECT_NEAR(mark->screenRect().width / ppw, 66.0f / 4.0f, 0.5f);
        }
        auto* nav = [&] {
            testsupport::EngineScope scope(g.engine());
            return g.engine().FindObjectOfType<FocusNavigator>();
        }();
        ASSERT_NE(nav, nullptr);
        auto focused = [&] { return nav->focused() ? nav->focused()->gameObject()->name() : std::string(); };
        g.Play("key Left tap\n");
        EXPECT_EQ(focused(), "PlayLevelButton");
        g.Play("key Left tap\n");
        EXPECT_EQ(focused(), "PrevLevelArrow");
        g.Play("key Return tap\nwait 2\nkey Right tap\n");
        EXPECT_EQ(focused(), "PlayLevelButton");
        auto state = g.Play("key Return tap\nwait 5\n");
        EXPECT_EQ(state["scene"], "B6") << "one level back from the seventh";
    }
    ShapedGame g("Level Select Menu Mobile", {1920, 1080}, settings);
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\n");
    g.Resize({1080, 1920});
    g.Play("wait 2\n");
    std::vector<engine::Vec3> back = stationsOnScreen(g);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_NEAR(back[i].x, tall[i].x, 0.5f) << "level " << i + 1;
        EXPECT_NEAR(back[i].y, tall[i].y, 0.5f) << "level " << i + 1;
    }
}

// ---- the level's buttons and the board ------------------------------------------------------------

// The buttons around a level stay off a board that fits the view, the round pick-up button
// included (shown here as it is when there is a block in front).
TEST(LevelButtons, StayOffTheBoard) {
    const char* buttons[] = {"BlockButt", "Home Butt", "Reset Butt", "Levels Butt", "Music Butt",
                             "Zoom Butt", "Pan Butt",  "Undo Butt",  "Hint Butt"};
    for (const char* level : {"B2", "B3", "B5"})
        for (Shape s : kShapes) {
            SCOPED_TRACE(std::string(level) + " at " + Name(s));
            ShapedGame g(level, s);
            ASSERT_TRUE(g.ok());
            g.Play("wait 90\n");  // the camera has settled on the alpaca
            if (engine::RectTransform* pick = g.RectOf("BlockButt")) {
                testsupport::EngineScope scope(g.engine());
                pick->gameObject()->SetActive(true);
            }
            std::vector<Rect> board = BoardOnScreen(g);
            ASSERT_FALSE(board.empty());
            for (const char* b : buttons) {
                engine::RectTransform* rt = g.RectOf(b);
                ASSERT_NE(rt, nullptr) << b;
                testsupport::EngineScope scope(g.engine());
                Rect r = rt->screenRect();
                EXPECT_TRUE(Inside(r, s)) << b << " at " << Show(r) << " leaves the screen";
                for (const Rect& block : board)
                    EXPECT_FALSE(Overlap(r, block)) << b << " at " << Show(r) << " covers a block at " << Show(block);
            }
        }
}

// Played along its recorded solution, B25's round pick-up button keeps off the board: the
// camera, framing the alpaca and the star far below it, lifts the board clear of the button
// where the pair leaves the room (the alpaca and the star still clear of the buttons at the
// top). In the second half, on the way down to the star past the third pool, it always has
// the room; in all, the button covers blocks in a small part of the frames it shows in, where
// it covered them in more than half before. Counted are frames where a block's box reaches
// more than its corner into the button.
TEST(LevelButtons, PickUpButtonKeepsOffTheBoardWhereTheViewHasRoom) {
    for (const char* level : {"B25"})
        for (Shape s : {Shape{1080, 1920}, Shape{720, 1600}, Shape{1920, 1080}}) {
            SCOPED_TRACE(std::string(level) + " at " + Name(s));
            ShapedGame g(level, s);
            ASSERT_TRUE(g.ok());
            int shown = 0, hidden = 0, frame = 0;
            std::vector<int> coveredAt;
            std::string first;
            g.afterFrame = [&] {
                ++frame;
                testsupport::EngineScope scope(g.engine());
                engine::RectTransform* pick = g.RectOf("/Canvas/BlockButt");
                engine::GameObject* alpaca = g.Find("/Alpaca");
                engine::GameObject* board = g.Find("/Board");
                engine::Camera* cam = engine::Camera::main();
                if (!pick || !alpaca || !board || !cam || !pick->gameObject()->activeInHierarchy()) return;
                ++shown;
                Rect b = pick->screenRect();
                float cx = b.x + b.width / 2, cy = b.y + b.height / 2, reach = b.width / 2 * 0.66f;
                bool covered = false;
                std::function<void(engine::Transform*)> walk = [&](engine::Transform* t) {
                    for (engine::Transform* ch : t->children()) walk(ch);
                    auto* r = t->gameObject()->GetComponent<engine::SpriteRenderer>();
                    engine::Vec3 p = t->position();
                    if (!r || !r->isVisible() || !r->sprite) return;
                    engine::Bounds bb = r->bounds();
                    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
                    for (int i = 0; i < 8; ++i) {
                        engine::Vec3 q{i & 1 ? bb.max().x : bb.min().x, i & 2 ? bb.max().y : bb.min().y,
                                       i & 4 ? bb.max().z : bb.min().z};
                        engine::Vec3 sp = cam->WorldToScreenPoint(q);
                        x0 = std::min(x0, sp.x), x1 = std::max(x1, sp.x), y0 = std::min(y0, sp.y),
                        y1 = std::max(y1, sp.y);
                    }
                    // More than the corner of the block's box inside the round button.
                    float nx = std::clamp(cx, x0, x1) - cx, ny = std::clamp(cy, y0, y1) - cy;
                    if (nx * nx + ny * ny < reach * reach && !covered) {
                        covered = true;
                        coveredAt.push_back(frame);
                        if (!hidden++)
                            first = "frame " + std::to_string(frame) + ": the block at " + std::to_string(p.x) + "," +
                                    std::to_string(p.y) + "," + std::to_string(p.z);
                    }
                };
                walk(board->transform());
            };
            auto state = g.Play(ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/solutions/" + level + ".script"));
            EXPECT_EQ(state["won"], true);
            EXPECT_GT(shown, 0) << "the pick-up button never showed";
            EXPECT_LE(hidden * 5, shown) << hidden << " of " << shown
                                         << " frames with a block under the pick-up button, first at " << first;
            int late = static_cast<int>(
                std::count_if(coveredAt.begin(), coveredAt.end(), [&](int f) { return f > frame / 2; }));
            EXPECT_EQ(late, 0) << "blocks under the pick-up button in the second half, from frame "
                               << (late ? coveredAt[coveredAt.size() - late] : 0) << " of " << frame;
        }
}

// The level's banner, shown at the start over everything else, keeps clear of every button
// around the level and of the screen's edges; in a landscape window it also keeps off the
// board, which there fills the middle of a short screen.
TEST(LevelBanner, ClearOfTheButtonsAndInLandscapeOfTheBoard) {
    const char* buttons[] = {"Home Butt",  "Reset Butt", "Levels Butt", "Hint Butt", "Undo Butt",
                             "Music Butt", "Zoom Butt",  "Pan Butt",    "BlockButt"};
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back({1080, 2520});  // 9:21
    shapes.push_back({1440, 1080});  // 4:3
    for (const char* level : {"B2", "B6", "B20"})
        for (Shape s : shapes) {
            SCOPED_TRACE(std::string(level) + " at " + Name(s));
            ShapedGame g(level, s);
            ASSERT_TRUE(g.ok());
            g.Play("wait 30\n");  // still shown: it fades after a second
            if (engine::RectTransform* pick = g.RectOf("BlockButt")) {
                testsupport::EngineScope scope(g.engine());
                pick->gameObject()->SetActive(true);
            }
            engine::RectTransform* bannerRt = g.RectOf("/Canvas/Navigation/LevelBanner");
            ASSERT_NE(bannerRt, nullptr);
            std::vector<Rect> board = BoardOnScreen(g);
            ASSERT_FALSE(board.empty());
            testsupport::EngineScope scope(g.engine());
            auto* img = bannerRt->GetComponent<engine::Image>();
            ASSERT_TRUE(img && img->color.a > 0.9f) << "the banner is not shown yet";
            Rect banner = bannerRt->screenRect();
            EXPECT_TRUE(Inside(banner, s)) << "the banner at " << Show(banner) << " leaves the screen";
            for (const char* b : buttons) {
                engine::RectTransform* rt = g.RectOf(b);
                ASSERT_NE(rt, nullptr) << b;
                Rect r = rt->screenRect();
                EXPECT_FALSE(Overlap(r, banner)) << b << " at " << Show(r) << " under the banner at " << Show(banner);
            }
            if (s.w > s.h) {
                for (const Rect& block : board)
                    EXPECT_FALSE(Overlap(banner, block))
                        << "the banner at " << Show(banner) << " covers a block at " << Show(block);
            }
        }
}

// The first lesson's card, shown as the game's first level opens, lies beside the board at
// every shape: under it on a wide screen, where the middle of the screen is the board's.
TEST(LessonCards, KeepOffTheBoard) {
    struct Card {
        const char* level;
        const char* root;
        const char* path;  // below the root, shown or not
    } cards[] = {{"B1", "Tap Lesson", "TapHint"}};
    for (const Card& c : cards)
        for (Shape s : kShapes) {
            SCOPED_TRACE(std::string(c.level) + " " + c.path + " at " + Name(s));
            ShapedGame g(c.level, s);
            ASSERT_TRUE(g.ok());
            g.Play("wait 60\n");
            std::vector<Rect> board = BoardOnScreen(g);
            ASSERT_FALSE(board.empty());
            engine::GameObject* root = nullptr;
            g.engine().ForEachObject([&](engine::GameObject* o) {
                if (!root && o->name() == c.root) root = o;
            });
            ASSERT_NE(root, nullptr) << c.root;
            engine::Transform* t = root->transform()->Find(c.path);
            ASSERT_NE(t, nullptr) << c.path;
            testsupport::EngineScope scope(g.engine());
            Rect r = t->gameObject()->GetComponent<engine::RectTransform>()->screenRect();
            EXPECT_TRUE(Inside(r, s)) << "the card at " << Show(r) << " leaves the screen";
            for (const Rect& block : board)
                EXPECT_FALSE(Overlap(r, block)) << "the card at " << Show(r) << " covers a block at " << Show(block);
        }
}

// ---- slides ------------------------------------------------------------------------------------

// A story picture keeps its own aspect and covers the whole screen, whatever the shape.
TEST(StorySlides, CoverTheScreenAtTheirOwnAspect) {
    for (Shape s : kShapes) {
        SCOPED_TRACE(Name(s));
        ShapedGame g("B0.5 - Intro", s);
        ASSERT_TRUE(g.ok());
        g.Play("wait 5\n");
        for (const char* slide : {"/Canvas/Story1", "/Canvas/Story3"}) {
            engine::GameObject* o = g.Find(slide);
            ASSERT_NE(o, nullptr) << slide;
            auto* img = o->GetComponent<engine::Image>();
            ASSERT_TRUE(img && img->activeSprite()) << slide;
            testsupport::EngineScope scope(g.engine());
            Rect r = o->GetComponent<engine::RectTransform>()->screenRect();
            float picture = static_cast<float>(img->activeSprite()->width) / img->activeSprite()->height;
            EXPECT_NEAR(r.width / r.height, picture, picture * 0.005f) << slide << " is stretched to " << Show(r);
            EXPECT_LE(r.x, 0.5f);
            EXPECT_LE(r.y, 0.5f);
            EXPECT_GE(r.x + r.width, s.w - 0.5f);
            EXPECT_GE(r.y + r.height, s.h - 0.5f);
        }
    }
}

// Each caption of the intro keeps clear of the Skip button and the "tap to continue" hint.
TEST(StorySlides, CaptionsClearOfSkipAndHint) {
    for (Shape s : kShapes) {
        SCOPED_TRACE(Name(s));
        ShapedGame g("B0.5 - Intro", s);
        ASSERT_TRUE(g.ok());
        g.Play("wait 5\n");
        testsupport::EngineScope scope(g.engine());
        engine::RectTransform* skip = g.RectOf("SkipButton");
        engine::RectTransform* hint = g.RectOf("TapHint");
        ASSERT_TRUE(skip && hint);
        for (int n = 1; n <= 5; ++n) {
            std::string path = "/Canvas/Story" + std::to_string(n) + "/Caption";
            engine::GameObject* o = g.Find(path);
            if (!o) {  // a slide not shown yet is not found by path
                engine::GameObject* slide = nullptr;
                g.engine().ForEachObject([&](engine::GameObject* x) {
                    if (x->name() == "Story" + std::to_string(n)) slide = x;
                });
                ASSERT_NE(slide, nullptr) << path;
                engine::Transform* t = slide->transform()->Find("Caption");
                ASSERT_NE(t, nullptr) << path;
                o = t->gameObject();
            }
            Rect c = o->GetComponent<engine::RectTransform>()->screenRect();
            EXPECT_FALSE(Overlap(c, skip->screenRect()))
                << path << " at " << Show(c) << " under Skip at " << Show(skip->screenRect());
            EXPECT_FALSE(Overlap(c, hint->screenRect())) << path << " at " << Show(c) << " over the hint";
        }
    }
}

// Each caption of the intro stands clear of the picture's art at every shape: under its
// letters (and a little around them) the slide drawn without the caption has none of the
// dark outlines and hard edges that draw the islands, blocks, the volcano and the alpaca,
// only the sky or plain ground. The letters lie whole on screen.
TEST(StorySlides, CaptionsClearOfTheArt) {
    std::vector<Shape> shapes(std::begin(kShapes), std::end(kShapes));
    shapes.push_back({1440, 1080});  // 4:3
    auto diff = [](engine::Rgba a, engine::Rgba b) {
        return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
    };
    for (Shape s : shapes) {
        ShapedGame g("B0.5 - Intro", s);
        ASSERT_TRUE(g.ok());
        g.Play("wait 60\n");
        std::unique_ptr<testing_support::FrameShot> drawn;  // one renderer for the five slides
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE("slide " + std::to_string(n) + " at " + Name(s));
            if (n > 1) g.Play("tap 500 500\nwait 90\n");
            testsupport::EngineScope scope(g.engine());
            engine::GameObject* o = g.Find("/Canvas/Story" + std::to_string(n) + "/Caption");
            ASSERT_NE(o, nullptr) << "slide " << n << " is not shown";
            auto* text = o->GetComponent<engine::Text>();
            ASSERT_NE(text, nullptr);
            if (!drawn) drawn = std::make_unique<testing_support::FrameShot>(g.engine());
            testing_support::FrameShot& shot = *drawn;
            ASSERT_TRUE(shot.ok());
            // The letters are looked for well beyond the caption's box, to catch any that run over it.
            Rect box = o->GetComponent<engine::RectTransform>()->screenRect();
            Rect ink = InkOf(shot, *text,
                             {box.x - 0.25f * box.width, box.y - box.height, 1.5f * box.width, 3 * box.height}, s);
            ASSERT_GT(ink.width, 0) << "no caption drawn";
            EXPECT_TRUE(Inside(ink, s, -2)) << "the caption at " << Show(ink) << " touches the screen's edge";
            // InkOf leaves the frame drawn without the caption.
            int pad = static_cast<int>(0.012f * std::min(s.w, s.h));
            int x0 = std::max(1, static_cast<int>(ink.x) - pad);
            int x1 = std::min(s.w - 1, static_cast<int>(ink.x + ink.width) + pad);
            int top = std::max(1, s.h - static_cast<int>(ink.y + ink.height) - pad);
            int bottom = std::min(s.h - 1, s.h - static_cast<int>(ink.y) + pad);
            int art = 0, firstX = -1, firstY = -1;
            for (int y = top; y < bottom; ++y)
                for (int x = x0; x < x1; ++x) {
                    engine::Rgba c = shot.At(x, y);
                    bool outline = testing_support::FrameShot::Luma(c) < 0.45f || diff(c, shot.At(x + 1, y)) > 0.9f ||
                                   diff(c, shot.At(x, y + 1)) > 0.9f;
                    if (outline && !art++) firstX = x, firstY = y;
                }
            int area = (x1 - x0) * (bottom - top);
            EXPECT_LE(art, area / 10000) << "\"" << text->text << "\" at " << Show(ink) << " lies over the art (" << art
                                         << " pixels of outline, the first at " << firstX << "," << firstY
                                         << " from the top-left)";
        }
    }
}

// ---- a window resized while playing ---------------------------------------------------------------------

// Turning the window from landscape to portrait and back re-lays out in the next frame: the
// panel fits, the backdrop reaches the new edges, the pick-up button leaves the board.
TEST(ResizedWindow, RelaysOutAtOnce) {
    const Shape sizes[] = {{960, 540}, {1080, 1920}, {960, 540}, {2560, 1080}};
    ShapedGame g("B3", sizes[0]);
    ASSERT_TRUE(g.ok());
    g.Play(ReadFile(std::string(ALPACA_SOURCE_DIR) + "/content/solutions/B3.script") + "wait 60\n");
    for (Shape s : sizes) {
        SCOPED_TRACE(Name(s));
        g.Resize(s);
        g.Play("wait 1\n");
        engine::RectTransform* pickRt = g.RectOf("BlockButt");
        ASSERT_NE(pickRt, nullptr);
        {
            // Hidden after the win; shown again it takes the window's new shape.
            testsupport::EngineScope scope(g.engine());
            pickRt->gameObject()->SetActive(false);
            pickRt->gameObject()->SetActive(true);
        }
        Frame f(g.engine());
        auto bare = f.BareEdges();
        EXPECT_TRUE(bare.empty()) << "the backdrop stops short at " << Join(bare);
        engine::RectTransform* panelRt = g.RectOf("/Canvas/LevelComplete/Panel");
        ASSERT_NE(panelRt, nullptr);
        testsupport::EngineScope scope(g.engine());
        Rect panel = panelRt->screenRect();
        EXPECT_TRUE(Inside(panel, s)) << Show(panel);
        Rect pick = pickRt->screenRect();
        bool wide = s.w > s.h;
        // Bottom centre when tall, a bottom corner when wide.
        EXPECT_EQ(wide, pick.x + pick.width < s.w * 0.4f) << Show(pick);
    }
}

// ---- leaving the intro ------------------------------------------------------------------------------

// The intro can be skipped by its button or by Escape, in any shape, straight into level 1.
TEST(IntroSkip, ByTheButtonOrEscape) {
    for (const char* how : {"click SkipButton\n", "key Escape tap\n"})
        for (Shape s : {Shape{1080, 1920}, Shape{2560, 1080}}) {
            SCOPED_TRACE(std::string(how) + " at " + Name(s));
            ShapedGame g("B0.5 - Intro", s);
            ASSERT_TRUE(g.ok());
            auto before = g.Play("wait 30\n");
            ASSERT_EQ(before["scene"], "B0.5 - Intro");
            auto after = g.Play(std::string(how) + "wait 5\n");
            EXPECT_EQ(after["scene"], "B1");
        }
}
