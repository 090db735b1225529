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
    explicit FrameShot(engine::Engine& e) {
        std::string err;
        ok_ = target_.Create(e.screenWidth, e.screenHeight, &err) && renderer_.Init(target_.renderer(), &err);
        if (!ok_) {
            ADD_FAILURE() << err;
            return;
        }
        renderer_.settleFrames = 1;
        renderer_.Draw(e);
        target_.Flush();
        if (const char* dir = std::getenv("ALPACA_TEST_SHOTS")) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(info->test_suite_name()) + "." + info->name();
            for (char& ch : name)
                if (ch == '/') ch = '_';
            target_.SavePng(std::string(dir) + "/" + name + "-" + std::to_string(shots_++) + ".png", nullptr);
        }
    }
    ~FrameShot() { renderer_.ReleaseTextures(); }
    FrameShot(const FrameShot&) = delete;
    FrameShot& operator=(const FrameShot&) = delete;

    bool ok() const { return ok_; }
    // Pixels counted from the top-left.
    engine::Rgba At(int x, int y) const { return target_.PixelAt(x, y); }
    static float Luma(engine::Rgba c) { return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b; }

private:
    engine::OffscreenSurface target_;
    engine::Renderer2D renderer_;
    bool ok_ = false;
    static inline int shots_ = 0;
};

}  // namespace testing_support
