// Part of an SVG picture on its own: the same text with the root element's size and view
// box rewritten, so the rasterizer draws only a rectangle of the whole. Large backdrops are
// drawn this way in tiles, and only the tiles on screen are ever rasterized.
#pragma once

#include <string>
#include <vector>

struct SDL_Surface;

namespace engine {

class SvgPicture {
public:
    // False when the text has no <svg> root with a size or view box we can read.
    bool Parse(std::string text);
    bool ok() const { return ok_; }

    // The text that draws the rectangle [px, px + pw) x [py, py + ph) of the picture as it
    // would be rasterized whole at fullW x fullH pixels, as a pw x ph picture. `onlyWhatShows`:
    // without the shapes that lie wholly outside it (see Shapes in the .cpp), which the
    // rasterizer would read and walk through all the same: a tile of a backdrop costs about a
    // third as much so.
    std::string Part(int fullW, int fullH, int px, int py, int pw, int ph, bool onlyWhatShows = true) const;

    // That rectangle rasterized: ARGB or ABGR as the rasterizer gives it, exactly pw x ph.
    // Null on failure.
    SDL_Surface* Rasterize(int fullW, int fullH, int px, int py, int pw, int ph, bool onlyWhatShows = true) const;

    // How many shapes can be left out of parts that do not show them.
    size_t cullableShapes() const;

    float viewX() const { return vx_; }
    float viewY() const { return vy_; }
    float viewW() const { return vw_; }
    float viewH() const { return vh_; }

private:
    // The text after the root tag in pieces: kept in every part, or a shape with its box in
    // view units (its stroke included), left out where it does not show.
    struct Segment {
        size_t begin = 0, end = 0;
        bool shape = false;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    void FindShapes();
    std::vector<Segment> segments_;  // empty: every part holds all of the text
    bool ok_ = false;
    std::string before_, attrs_, after_;  // text before the root tag, its other attributes, the rest
    float vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0;
};

// A rasterized surface cut to exactly w x h when the rasterizer rounded its size up by a
// pixel; otherwise given back as it is. Takes ownership of s.
SDL_Surface* FitRaster(SDL_Surface* s, int w, int h);

}  // namespace engine
