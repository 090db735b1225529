// The game's current frame drawn as a player would see it, onto an off-screen surface whose
// pixels a test can read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"

namespace testing_support {

class FrameShot {
public:
    // Draws the frame at once; Draw() draws it again later with the same renderer, whose
    // pictures are then already made.
    // (Defined in frame_shot.cpp, with Draw(), so that this header needs no engine.h.)
    explicit FrameShot(engine::Engine& e);
    ~FrameShot() { renderer_.ReleaseTextures(); }
    FrameShot(const FrameShot&) = delete;
    FrameShot& operator=(const FrameShot&) = delete;

    void Draw();

    bool ok() const { return ok_; }
    // Pixels counted from the top-left.
    engine::Rgba At(int x, int y) const { return target_.PixelAt(x, y); }
    static float Luma(engine::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

private:
    engine::Engine& e_;
    engine::OffscreenSurface target_;
    engine::Renderer2D renderer_;
    bool ok_ = false;
    static int shots_;
};

}  // namespace testing_support
