/*
 * Binds a renderer to an off-screen target of the engine's screen size and draws the current frame
 * there at once, then again on each later call, saving a PNG when ALPACA_TEST_SHOTS names a
 * folder.
 */
#include "support/frame_shot.h"

#include <cstdlib>

#include "platform/engine.h"

namespace testing_support {

int FrameShot::shots_ = 0;

FrameShot::FrameShot(engine::Engine& e) : e_(e) {
    std::string err;
    // The && keeps Init from running on a target that was not created; either failure leaves ok_
    // false, and Draw() then does nothing.
    ok_ = target_.Create(e.screenWidth, e.screenHeight, &err) &&
          renderer_.Init(target_.renderer(), &err, target_.surface());
    if (!ok_) {
        ADD_FAILURE() << err;
        return;
    }
    renderer_.settleFrames = 1;
    Draw();
}

void FrameShot::Draw() {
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

}  // namespace testing_support
