// Parts of SVG pictures: the root's view box is found and rewritten so that a part drawn
// alone covers exactly its share of the whole, without the shapes it does not show.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/game_options.h"
#include "platform/backend/svg_part.h"

namespace engine {
namespace {

TEST(SvgPicture, FindsTheViewOfTheRoot) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
        float x, y, w, h;
    };
    const Case cases[] = {
        {"view box",
         R"(<svg xmlns="http://www.w3.org/2000/svg" width="100px" height="50px" viewBox="10 20 200 100"><rect/></svg>)",
         true, 10, 20, 200, 100},
        {"size only", R"(<?xml version="1.0"?><svg width='100' height='50'><rect/></svg>)", true, 0, 0, 100, 50},
        {"commas", R"(<svg viewBox="0,0,30,40" ><g/></svg>)", true, 0, 0, 30, 40},
        {"not an svg root first", R"(<svgx a="1"/><svg width="8" height="8"><g/></svg>)", true, 0, 0, 8, 8},
        {"no size", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>)", false, 0, 0, 0, 0},
        {"empty root", R"(<svg width="10" height="10"/>)", false, 0, 0, 0, 0},
        {"cut off", R"(<svg width="10" height=")", false, 0, 0, 0, 0},
        {"no svg", R"(<html></html>)", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgPicture p;
        EXPECT_EQ(p.Parse(c.text), c.ok);
        if (!c.ok) continue;
        EXPECT_FLOAT_EQ(p.viewX(), c.x);
        EXPECT_FLOAT_EQ(p.viewY(), c.y);
        EXPECT_FLOAT_EQ(p.viewW(), c.w);
        EXPECT_FLOAT_EQ(p.viewH(), c.h);
    }
}

TEST(SvgPicture, APartViewsItsShareOfTheWhole) {
    SvgPicture whole;
    ASSERT_TRUE(whole.Parse(
        R"(<svg xmlns="http://www.w3.org/2000/svg" id="pic" width="200px" height="100px" viewBox="10 20 200 100"><rect x="10" y="20" width="100" height="100" fill="#ff0000"/></svg>)"));
    // Drawn whole at 400 x 200, the part from (100, 50), 100 x 60 pixels.
    SvgPicture part;
    std::string text = whole.Part(400, 200, 100, 50, 100, 60);
    ASSERT_TRUE(part.Parse(text)) << text;
    EXPECT_FLOAT_EQ(part.viewX(), 60);
    EXPECT_FLOAT_EQ(part.viewY(), 45);
    EXPECT_FLOAT_EQ(part.viewW(), 50);
    EXPECT_FLOAT_EQ(part.viewH(), 30);
    EXPECT_NE(text.find("id=\"pic\""), std::string::npos);  // other attributes stay
    EXPECT_NE(text.find("<rect x=\"10\""), std::string::npos);

    // The red square covers the left half of the whole: the part is red up to x = 100 of
    // it (pixel 200 of the whole), then empty.
    SDL_Surface* s = whole.Rasterize(400, 200, 100, 50, 100, 60);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, 100);
    EXPECT_EQ(s->h, 60);
    auto alpha = [&](int x, int y) {
        Uint32 p = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
        return (p & s->format->Amask) >> s->format->Ashift;
    };
    EXPECT_EQ(alpha(10, 30), 255u);
    EXPECT_EQ(alpha(98, 59), 255u);
    EXPECT_EQ(alpha(2, 2), 255u);
    SDL_FreeSurface(s);
    s = whole.Rasterize(400, 200, 200, 0, 100, 60);  // right of the square
    ASSERT_TRUE(s);
    EXPECT_EQ(alpha(1, 30), 0u);
    EXPECT_EQ(alpha(50, 30), 0u);
    SDL_FreeSurface(s);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

std::string ReadArt(const std::string& name) {
    std::ifstream f(app::DefaultContentDir() + "/art/" + name, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

bool SamePixels(SDL_Surface* a, SDL_Surface* b) {
    if (!a || !b || a->w != b->w || a->h != b->h || a->format->format != b->format->format) return false;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<const uint8_t*>(a->pixels) + y * a->pitch,
                        static_cast<const uint8_t*>(b->pixels) + y * b->pitch, a->w * 4) != 0)
            return false;
    return true;
}

// A part leaves out the shapes it does not show, and draws exactly what it drew with them:
// every tile of each backdrop at a size as a level shows it.
TEST(SvgPicture, APartWithoutTheShapesItDoesNotShowDrawsTheSame) {
    struct Case {
        const char* art;
        int fullW, fullH;
    };
    const Case cases[] = {
        {"bg/mid_mtns.svg", 1500, 812},   {"bg/peaks.svg", 1200, 700},         {"bg/snow_hills.svg", 1500, 812},
        {"bg/snow_peaks.svg", 1200, 700}, {"bg/volcano_hills.svg", 1500, 812}, {"bg/volcano_peaks.svg", 1200, 700},
        {"bg/snow_sky.svg", 540, 960},    {"bg/drift_cloud.svg", 700, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.art);
        SvgPicture pic;
        ASSERT_TRUE(pic.Parse(ReadArt(c.art)));
        EXPECT_GT(pic.cullableShapes(), 0u);
        const int t = 256;
        size_t shorter = 0;
        for (int py = 0; py < c.fullH; py += t)
            for (int px = 0; px < c.fullW; px += t) {
                int pw = std::min(t, c.fullW - px), ph = std::min(t, c.fullH - py);
                shorter += pic.Part(c.fullW, c.fullH, px, py, pw, ph).size() <
                           pic.Part(c.fullW, c.fullH, px, py, pw, ph, false).size();
                SDL_Surface* cut = pic.Rasterize(c.fullW, c.fullH, px, py, pw, ph);
                SDL_Surface* all = pic.Rasterize(c.fullW, c.fullH, px, py, pw, ph, false);
                EXPECT_TRUE(SamePixels(cut, all)) << "tile at " << px << "," << py;
                SDL_FreeSurface(cut);
                SDL_FreeSurface(all);
            }
        EXPECT_GT(shorter, 0u) << "no tile left a shape out";
    }
}

// Only shapes whose place can be read are left out; those under a transform, in a style or
// beside a <use> are always kept.
TEST(SvgPicture, ShapesWhosePlaceIsUnsureAreKept) {
    struct Case {
        const char* name;
        const char* body;
        bool leftOut;  // the far shape, at x 900, is left out of a part at the left
    };
    const Case cases[] = {
        {"plain", R"(<rect x="900" y="0" width="50" height="50"/>)", true},
        {"in a plain group", R"(<g fill="#f00"><circle cx="900" cy="20" r="10"/></g>)", true},
        {"path", R"(<path d="M900 0L950 0C960 10 960 20 950 30Z"/>)", true},
        {"polygon", R"(<polygon points="900,0 950,0 950,50"/>)", true},
        {"wide stroke", R"(<g stroke="#000" stroke-width="400"><rect x="900" y="0" width="5" height="5"/></g>)", false},
        {"transformed group", R"x(<g transform="translate(-850 0)"><rect x="900" y="0" width="50" height="50"/></g>)x",
         false},
        {"own transform", R"x(<rect transform="translate(-850 0)" x="900" y="0" width="50" height="50"/>)x", false},
        {"relative path", R"(<path d="m900 0l50 0l0 50z"/>)", false},
        {"styled", R"(<rect style="stroke-width:900" x="900" y="0" width="50" height="50"/>)", false},
        {"percent", R"(<rect x="90%" y="0" width="50" height="50"/>)", false},
        {"with a use", R"(<rect id="r" x="900" y="0" width="50" height="50"/><use href="#r"/>)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvgPicture pic;
        std::string text = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="100">)") +
                           R"(<rect x="0" y="0" width="40" height="40" fill="#00f"/>)" + c.body + "</svg>";
        ASSERT_TRUE(pic.Parse(text));
        std::string part = pic.Part(1000, 100, 0, 0, 100, 100);
        EXPECT_NE(part.find("width=\"40\""), std::string::npos) << "the shape it shows was left out";
        EXPECT_EQ(part.find("900") == std::string::npos && part.find("90%") == std::string::npos, c.leftOut) << part;
        // The part at the right keeps the far shape in every case.
        std::string right = pic.Part(1000, 100, 880, 0, 100, 100);
        EXPECT_TRUE(right.find("900") != std::string::npos || right.find("90%") != std::string::npos) << right;
    }
}

}  // namespace
}  // namespace engine
