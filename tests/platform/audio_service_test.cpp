// The sound service renders its clips when a scene names them; a host with one thread has
// the long ones (the music) rendered by a job instead, and the sound device told once they
// are there.
#include "platform/audio.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/synth.h"
#include "platform/worker_pool.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Looks clips up by name in an AudioService, with deferral on and off, and compares the results
// with what the recipe files yield directly. The counting device plays nothing and records the
// ready calls, so a test can tell a clip finished by a queued job from one rendered inside Find.
// The deferred path runs from Find through the shared worker pool to ClipReady, after which the
// samples are checked. A last test feeds the recipe length reader broken input.
struct CountingDevice : AudioDevice {
    std::atomic<int> ready{0};
    std::atomic<const AudioClip*> last{nullptr};
    void Play(AudioSource&, bool, const AudioClip*, float) override {}
    void Stop(AudioSource&) override {}
    void SetVolume(AudioSource&, float) override {}
    void SetListenerVolume(float) override {}
    void ClipReady(const AudioClip* c) override {
        // The clip is stored before the count rises, so a test that sees ready at 1 also reads the
        // clip that raised it.
        last = c;
        ++ready;
    }
};

TEST(AudioService, LongClipsAreRenderedByAJobAndTheDeviceToldShortOnesAtOnce) {
    const fs::path dir = fs::path(ALPACA_SOURCE_DIR) / "content" / "sound";
    struct Case {
        const char* clip;
        bool deferred;
    };
    for (const Case& c :
         {Case{"music_menu", true}, Case{"music_level", true}, Case{"button", false}, Case{"tamber", false}}) {
        SCOPED_TRACE(c.clip);
        const std::string path = (dir / (std::string(c.clip) + ".json")).string();
        double seconds = 0;
        ASSERT_TRUE(RecipeFileLength(path, seconds));
        // Uses the same 4 seconds as deferLongClips below, so a recipe edited across that limit
        // fails here and not as a puzzling missing or extra ready call.
        ASSERT_EQ(seconds > 4, c.deferred) << "the case table no longer fits the recipes";
        AudioService as;
        as.soundDir = dir.string();
        as.deferLongClips = 4;
        auto device = std::make_unique<CountingDevice>();
        // Borrowed pointer, taken before the move hands ownership to the service; it must not be
        // used once the service is gone.
        CountingDevice* dev = device.get();
        as.device = std::move(device);
        const AudioClip* clip = as.Find(c.clip);
        ASSERT_NE(clip, nullptr);
        EXPECT_NEAR(clip->length, seconds, 1e-4) << "the length is known before the samples";
        EXPECT_EQ(as.Find(c.clip), clip) << "found once";
        if (c.deferred) {
            // The 60 seconds merely bound a hang: if the job never reports, the loop ends and the
            // check on ready fails.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (dev->ready == 0 && std::chrono::steady_clock::now() < end) {
                WorkerPool::Shared().RunQueued();  // a pool without threads has nobody else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_EQ(dev->ready, 1);
            EXPECT_EQ(dev->last.load(), clip);
        } else {
            EXPECT_EQ(dev->ready, 0);
        }
        EXPECT_FALSE(clip->pending);
        ASSERT_TRUE(clip->pcm);
        PcmClip direct;
        std::string error;
        ASSERT_TRUE(SynthesizeFile(path, direct, error)) << error;
        EXPECT_EQ(clip->pcm->samples, direct.samples);
    }
}

TEST(AudioService, WithoutDeferringEveryClipIsRenderedAtOnce) {
    AudioService as;
    as.soundDir = (fs::path(ALPACA_SOURCE_DIR) / "content" / "sound").string();
    const AudioClip* clip = as.Find("music_menu");
    ASSERT_NE(clip, nullptr);
    EXPECT_FALSE(clip->pending);
    ASSERT_TRUE(clip->pcm);
    EXPECT_NEAR(clip->pcm->lengthSeconds(), clip->length, 1e-3);
}

TEST(Synth, RecipeFileLengthRefusesWhatCannotBeRead) {
    const fs::path dir = fs::temp_directory_path() / "alpaca_recipe_length";
    fs::create_directories(dir);
    struct Case {
        const char* name;
        const char* text;
    };
    // In turn: text that breaks off, an array at the top, a length that is no number, and a
    // misspelt key that must be refused, not ignored.
    for (const Case& c : {Case{"not_json", "{\"length\": "}, Case{"not_object", "[1, 2]"},
                          Case{"bad_length", "{\"length\": \"long\"}"}, Case{"unknown_key", "{\"lenght\": 2}"}}) {
        SCOPED_TRACE(c.name);
        const fs::path p = dir / (std::string(c.name) + ".json");
        std::ofstream(p) << c.text;
        double seconds = -1;
        EXPECT_FALSE(RecipeFileLength(p.string(), seconds));
    }
    double seconds = -1;
    EXPECT_FALSE(RecipeFileLength((dir / "missing.json").string(), seconds));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace engine
