// What the renderer's parts share about the frame being drawn: the SDL renderer, the
// screen, the frame count, the options in force and the frame's counters.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Renderer;

namespace engine {

// Counters of the last frame drawn, for the benchmark and tests.
struct RenderStats {
    int sprites = 0, graphics = 0, texts = 0, textures = 0, textTextures = 0;
    int hidden = 0;             // pictures skipped because opaque ones in front cover them
    int loads = 0;              // textures made (art rasterized, text rendered)
    int tiles = 0;              // tiles of large pictures held
    int standIns = 0;           // large pictures drawn from a stand-in while their tiles are made
    int cutCopies = 0;          // scaled copies across the screen's edge drawn from their pieces on screen
    int cacheHits = 0;          // rasters read back from the raster cache
    int rasterRounds = 0;       // rounds in which the frame made the rasters it lacked, front first
    int rasterWaits = 0;        // rasters (art or cache files) the frame waited for
    int backgroundRasters = 0;  // rasters handed to the workers while a size already made stands in
    size_t textureBytes = 0;    // picture textures held (not texts)
};

struct RenderContext {
    SDL_Renderer* sdl = nullptr;
    int screenW = 0, screenH = 0;
    uint64_t frame = 0;
    // The working set's scene (counted up at each change).
    uint64_t scene = 0;
    bool bakeTints = false;  // the software renderer: colour modulation is slow there
    // Options of the renderer, copied in at each frame (see Renderer2D).
    int settleFrames = 3;
    bool cullHidden = true, tileLargePictures = true, asyncTiles = true;
    bool backgroundRasters = false;
    bool trimEdges = true;
    // The world's pictures are being prepared while the camera zooms.
    bool zooming = false;
    // The sprite being prepared waits for its tiles: it is drawn from its stand-in.
    bool standInOnly = false;
    // The first pass of a frame: rasters it lacks are only noted in the frame's batch.
    bool collect = false;
    RenderStats* stats = nullptr;
};

}  // namespace engine
