// A page has one thread: a picture first shown in the middle of play (a new pose of the
// alpaca, an arrow, a highlight, a pop-up's panel) would be rasterized in the frame that
// shows it. Right after a scene's first frame, its hidden pictures are rasterized at the
// sizes they will be drawn at, so that play never waits for them.
#pragma once

namespace engine {
class Engine;
class Renderer2D;
}  // namespace engine

namespace app {

struct WarmCount {
    int pictures = 0;  // rasters made
    int seen = 0;      // pictures looked at
    int texts = 0;     // texts rendered, with their fonts' digits
};

// Every sprite renderer's and image's picture of the scene, shown or hidden, with the frames
// of their animations, at the size each is placed at now. Call after a frame of the scene was
// drawn with `r`.
WarmCount WarmScene(engine::Engine& e, engine::Renderer2D& r);

}  // namespace app
