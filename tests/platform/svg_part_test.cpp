// Parts of SVG pictures: the root's view box is found and rewritten so that a part drawn
// alone covers exactly its share of the whole.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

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
