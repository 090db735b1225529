// The game's current frame drawn as a player would see it, onto an off-screen surface whose
// pixels a test can read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/backend/renderer.h"
#include "platform/backend/screenshot.h"
#include "platform/engine.h"

namespace testing_support {

class FrameShot {
public:
    // Draws the frame at once; Draw() draws it again later with the same renderer, whose
    // pictures are then already made.
    explicit FrameShot(engine::Engine& e) : e_(e) {
        std::string err;
        ok_ = target_.Create(e.screenWidth, e.screenHeight, &err) &&
              renderer_.Init(target_.renderer(), &err, target_.surface());
        if (!ok_) {
            ADD_FAILURE() << err;
            return;
        }
        renderer_.settleFrames = 1;
        Draw();
    }
    ~FrameShot() { renderer_.ReleaseTextures(); }
    FrameShot(const FrameShot&) = delete;
    FrameShot& operator=(const FrameShot&) = delete;

    void Draw() {
        if (!ok_) return;
        renderer_.Draw(e_);
        target_.Flush();
        if (const char* dir = std::getenv("ALPACA_TEST_SHOTS")) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            for (char& ch : name)
                if (ch == '/') ch = '_';
            target_.SavePng(std::string(dir) + "/" + name + "-" + std::to_string(shots_++) + ".png", nullptr);
        }
    }

    bool ok() const { return ok_; }
    // Pixels counted from the top-left.
    engine::Rgba At(int x, int y) const { return target_.PixelAt(x, y); }
    static float Luma(engine::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

private:
    engine::Engine& e_;
    engine::OffscreenSurface target_;
    engine::Renderer2D renderer_;
    bool ok_ = false;
    static inline int shots_ = 0;
};

}  // namespace testing_support
