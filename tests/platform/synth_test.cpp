/*
 * Checks the synthesizer that turns JSON recipes into 16-bit PCM clips, on the recipes in
 * content/sound and on small ones written inline. Clips are measured instead of being compared
 * with stored audio: helpers give the peak, the RMS level, the count of rising zero crossings and
 * the steps between neighbouring samples. Many tests address samples by number and count on the
 * default rate of 44100, at which 4410 samples last a tenth of a second. Later parts cover loop
 * seams, limiting, the wording of errors and the bytes of a WAV file.
 */
#include "platform/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

// The build must define ALPACA_SOURCE_DIR as a string. Recipes are then found in the source tree
// whatever folder the tests run from.
fs::path SoundDir() { return fs::path(ALPACA_SOURCE_DIR) / "content" / "sound"; }

// Binary mode matters because this also reads a WAV file back. A file that cannot be opened gives
// an empty string.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<fs::path> ShippedRecipes() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(SoundDir()))
        if (e.path().extension() == ".json") out.push_back(e.path());
    // directory_iterator promises no order, so sorting keeps runs and their failure output alike
    // from machine to machine.
    std::sort(out.begin(), out.end());
    return out;
}

// Renders a recipe that is expected to be valid. A failure is recorded but does not stop the
// caller, which goes on with whatever the clip holds.
PcmClip Render(const std::string& recipe) {
    PcmClip clip;
    std::string error;
    EXPECT_TRUE(SynthesizeRecipe(recipe, "test", clip, error)) << error;
    return clip;
}

// Largest magnitude in [from, to), with the end cut to the clip. Widening to int first keeps
// -32768 correct, as its magnitude does not fit an int16_t. An empty range gives 0, so a check for
// silence also passes when from lies past the end.
int Peak(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    int peak = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

// Root mean square over [from, to). The products are doubles because a sum of squared samples
// would soon overflow an int, and an empty range gives 0 instead of dividing by zero.
double Rms(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < std::min(to, s.size()); ++i, ++n) sum += double(s[i]) * s[i];
    return n ? std::sqrt(sum / n) : 0;
}

// Rising zero crossings in [from, to): for a clean tone, its frequency times the span.
int RisingCrossings(const std::vector<int16_t>& s, size_t from, size_t to) {
    int count = 0;
    // Starts one past from because each turn looks back one sample. A tone that begins at zero has
    // no negative sample before it, so its first rise is not counted.
    for (size_t i = from + 1; i < std::min(to, s.size()); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++count;
    return count;
}

// Absolute jumps between neighbours, a measure of how hard a clip clicks. A clip of n samples has
// n - 1 steps, and one with fewer than two samples has none.
std::vector<int> AdjacentSteps(const std::vector<int16_t>& s) {
    std::vector<int> steps;
    for (size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
    return steps;
}

// Takes a copy to sort. q runs from 0 to 1 and the index is rounded down: 0.99 of 1000 values
// picks index 989, and 1.0 picks the maximum.
int Percentile(std::vector<int> v, double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<size_t>(q * (v.size() - 1))];
}

// ---- the shipped recipes ----

TEST(ShippedSounds, EveryClipTheGamePlaysHasARecipe) {
    // The other shipped tests walk the folder and would not notice a missing recipe, so the
    // expected names are spelled out here.
    for (const char* name : {"jump", "land", "pop", "win", "death_song", "zoom_in", "zoom_out", "pan_click", "sparkle",
                             "tamber", "music_menu", "music_level", "volcano", "end_song", "button"})
        EXPECT_TRUE(fs::exists(SoundDir() / (std::string(name) + ".json"))) << name;
}

TEST(ShippedSounds, RenderDeterministicallyToTheRecipeLengthBelowFullScale) {
    const auto recipes = ShippedRecipes();
    // An empty folder would let the loop below pass without checking anything.
    ASSERT_FALSE(recipes.empty());
    const int ceiling = static_cast<int>(std::ceil(kSynthCeiling * 32767));
    for (const fs::path& path : recipes) {
        SCOPED_TRACE(path.filename().string());
        PcmClip a, b;
        std::string error;
        ASSERT_TRUE(SynthesizeFile(path.string(), a, error)) << error;
        ASSERT_TRUE(SynthesizeFile(path.string(), b, error)) << error;
        // Two renders must agree sample for sample, so noise cannot depend on the clock or on
        // state left by an earlier render.
        EXPECT_EQ(a.samples, b.samples);
        EXPECT_EQ(a.channels, 1);

        // Expected length straight from the recipe: seconds, or bars at the tempo.
        nlohmann::json r = nlohmann::json::parse(ReadText(path));
        // Bars times beats per bar gives beats, and 60 / tempo is the length of one beat. For
        // example, 8 bars of 4 beats at tempo 120 last 8 * 4 * 60 / 120 = 16 seconds. The
        // fallbacks must match the synthesizer's own defaults, or recipes that leave these keys
        // out fail here.
        double seconds = r.contains("length")
                             ? r["length"].get<double>()
                             : r["bars"].get<double>() * r.value("beatsPerBar", 4) * 60.0 / r.value("tempo", 120.0);
        int rate = r.value("sampleRate", 44100);
        EXPECT_EQ(a.sampleRate, rate);
        EXPECT_EQ(a.samples.size(), static_cast<size_t>(std::llround(seconds * rate)));
        EXPECT_NEAR(a.lengthSeconds(), seconds, 1.0 / rate);
        EXPECT_EQ(a.loops, r.value("loop", false));
        // Read without rendering, the length is the rendered clip's.
        double told = -1;
        ASSERT_TRUE(RecipeFileLength(path.string(), told));
        EXPECT_NEAR(told, a.lengthSeconds(), 1.0 / rate);

        int peak = Peak(a.samples);
        EXPECT_LE(peak, ceiling);
        EXPECT_LT(peak, 32767);
        // The floor is 655, about a fiftieth of full scale. It catches a recipe that renders
        // without error but can hardly be heard.
        EXPECT_GT(peak, 32767 / 50) << "nearly silent";
    }
}

TEST(ShippedSounds, LoopsJoinWithoutAClickOrOffset) {
    int loops = 0;
    for (const fs::path& path : ShippedRecipes()) {
        PcmClip clip;
        std::string error;
        ASSERT_TRUE(SynthesizeFile(path.string(), clip, error)) << error;
        if (!clip.loops) continue;
        ++loops;
        SCOPED_TRACE(path.filename().string());
        const auto& s = clip.samples;
        // When the clip repeats, the last sample is followed by the first, so their difference is
        // the step heard at the loop point.
        int seam = std::abs(s.front() - s.back());
        // The seam may be as large as the clip's 99th percentile step, which leaves out rare hard
        // attacks. The minimum of 8 keeps very quiet or smooth clips from failing over rounding.
        EXPECT_LE(seam, std::max(Percentile(AdjacentSteps(s), 0.99), 8))
            << "the loop point jumps more than the clip ever does";
        double mean = 0;
        for (int16_t v : s) mean += v;
        mean /= s.size();
        EXPECT_LT(std::abs(mean), 2.0);
    }
    // A new looping recipe in the folder needs this number raised. The count also proves that the
    // checks above ran at all.
    EXPECT_EQ(loops, 2);  // the menu and the level music
}

TEST(ShippedSounds, MusicLengthsFitTheirScenes) {
    struct Case {
        const char* name;
        bool loops;
        double minSeconds, maxSeconds;
    };
    // The limits are in seconds and leave room to retune a piece. A new tempo or bar count that
    // takes it out of its range fails here.
    for (const Case& c :
         {Case{"music_menu", true, 16, 24}, Case{"music_level", true, 20, 32}, Case{"end_song", false, 18, 22},
          Case{"death_song", false, 2.5, 3.5}, Case{"win", false, 1.2, 1.8}}) {
        SCOPED_TRACE(c.name);
        PcmClip clip;
        std::string error;
        ASSERT_TRUE(SynthesizeFile((SoundDir() / (std::string(c.name) + ".json")).string(), clip, error)) << error;
        EXPECT_EQ(clip.loops, c.loops);
        EXPECT_GE(clip.lengthSeconds(), c.minSeconds);
        EXPECT_LE(clip.lengthSeconds(), c.maxSeconds);
    }
}

// ---- what the recipe words mean ----

TEST(Synth, NoteNamesUseEqualTemperamentFromA440) {
    // The pitch is pasted into the recipe as raw JSON, so note names carry their own quotes, while
    // the bare 1000 is a frequency in Hz.
    struct Case {
        const char* pitch;
        double hz;
    };
    // Each semitone multiplies the frequency by 2^(1/12). C4 lies nine semitones below A4, so it
    // is 440 * 2^(-9/12) = 261.626 Hz.
    for (const Case& c :
         {Case{"\"A4\"", 440}, Case{"\"A3\"", 220}, Case{"\"C4\"", 261.626}, Case{"\"F#5\"", 739.989},
          Case{"\"Bb3\"", 233.082}, Case{"\"C#6\"", 1108.73}, Case{"\"B0\"", 30.868}, Case{"\"G2\"", 97.999},
          Case{"\"D4\"", 293.665}, Case{"\"E5\"", 659.255}, Case{"1000", 1000}}) {
        SCOPED_TRACE(c.pitch);
        PcmClip clip = Render(std::string(R"({"length": 1, "voices": [{"wave": "sine", "pitch": )") + c.pitch +
                              R"(, "env": {"sustain": 1}}]})");
        // One second of tone: rising crossings count whole periods, give or take one.
        EXPECT_NEAR(RisingCrossings(clip.samples, 0, clip.samples.size()), c.hz, 1.5);
    }
}

TEST(Synth, SquareDutySetsThePulseWidthWithoutDcOffset) {
    for (double duty : {0.125, 0.25, 0.5}) {
        SCOPED_TRACE(duty);
        PcmClip clip = Render(R"({"length": 1, "voices": [{"wave": "square", "pitch": 100, "duty": )" +
                              std::to_string(duty) + R"(, "env": {"attack": 0, "sustain": 1}, "gain": 0.3}]})");
        // The high part of the pulse lies above the mean, the low part below it.
        size_t high = 0;
        // With no DC offset the high part is above zero and the low part below it, so the share of
        // positive samples equals the duty. At 100 Hz a period has 441 samples, of which a duty of
        // 0.125 makes about 55 positive.
        double mean = 0;
        for (int16_t v : clip.samples) {
            mean += v;
            if (v > 0) ++high;
        }
        mean /= clip.samples.size();
        EXPECT_NEAR(double(high) / clip.samples.size(), duty, 0.02);
        EXPECT_LT(std::abs(mean), 0.01 * Peak(clip.samples));
    }
}

TEST(Synth, NoiseFollowsItsSeed) {
    auto noise = [](int seed) {
        return Render(R"({"length": 0.1, "voices": [{"wave": "noise", "seed": )" + std::to_string(seed) + "}]}");
    };
    // The seed alone must decide the noise. A generator that carried on from one render to the
    // next would break the first check, and one that ignored the seed would break the second.
    EXPECT_EQ(noise(4).samples, noise(4).samples);
    EXPECT_NE(noise(4).samples, noise(5).samples);
}

TEST(Synth, EnvelopeStartsSoftAndEndsAfterTheRelease) {
    // Held 0.1 s, released over 0.1 s, inside a 0.5 s clip.
    PcmClip clip = Render(R"({"length": 0.5, "voices": [{"wave": "sine", "pitch": 440, "length": 0.1,
        "env": {"attack": 0.02, "decay": 0.02, "sustain": 0.5, "release": 0.1}, "gain": 0.5}]})");
    const size_t ms = 44;  // samples per millisecond, near enough
    // The attack takes 20 ms, so the first 2 ms should be far quieter than the peak around its
    // end. A jump straight to full level would be heard as a click.
    EXPECT_LT(Peak(clip.samples, 0, 2 * ms), Peak(clip.samples, 18 * ms, 22 * ms) / 3);
    // Sustain holds about half the attack peak.
    EXPECT_NEAR(double(Peak(clip.samples, 60 * ms, 95 * ms)) / Peak(clip.samples, 15 * ms, 25 * ms), 0.5, 0.06);
    // The release runs from 100 to 200 ms, so the note still sounds at 150 ms. The silence check
    // starts at 201 because 44 samples per millisecond is slightly short: 201 * 44 = 8844, just
    // past the true end at 8820.
    EXPECT_GT(Peak(clip.samples, 150 * ms, 160 * ms), 0);
    EXPECT_EQ(Peak(clip.samples, 201 * ms), 0);
}

TEST(Synth, PluckLetGoBeforeItsDecayEndsFadesThroughItsRelease) {
    // Would decay by 0.2 s, but is let go at 0.1 s: the release then takes it down by 0.4 s.
    PcmClip clip = Render(R"({"length": 0.5, "voices": [{"wave": "sine", "pitch": 440, "length": 0.1,
        "env": {"attack": 0.001, "decay": 0.2, "sustain": 0, "release": 0.3}, "gain": 0.5}]})");
    const size_t ms = 44;
    EXPECT_GT(Peak(clip.samples, 350 * ms, 380 * ms), 0);
    // 401 * 44 is 17644, four samples past the end of the release at 0.4 s (17640).
    EXPECT_EQ(Peak(clip.samples, 401 * ms), 0);
    // Starts at sample 4400, shortly before the note is let go at 4410, so a jump at that very
    // moment is included. A 440 Hz sine moves at most 2 * pi * 440 / 44100 = 0.063 of its level
    // per sample, and the limit of 0.07 adds a little room.
    std::vector<int16_t> fading(clip.samples.begin() + 100 * ms, clip.samples.end());
    // Nothing steps harder than a 440 Hz sine at the level the release starts from.
    EXPECT_LE(Percentile(AdjacentSteps(fading), 1.0), Peak(clip.samples, 99 * ms, 101 * ms) * 0.07);
}

TEST(Synth, PitchSweepsFromStartToEnd) {
    PcmClip clip = Render(R"({"length": 1, "voices": [{"wave": "sine", "pitch": "C5", "pitchEnd": "C6",
        "env": {"sustain": 1}}]})");
    // In a tenth of a second a steady C5 (523.25 Hz) has 52.3 periods and C6 has 104.7. The
    // factors below allow for the glide: 1.035 is 2^0.05, where an octave sweep even in semitones
    // stands halfway through its first tenth, and 0.97 is about 2^-0.05.
    const size_t tenth = 4410;
    int first = RisingCrossings(clip.samples, 0, tenth);
    int last = RisingCrossings(clip.samples, clip.samples.size() - tenth - 200, clip.samples.size() - 200);
    EXPECT_NEAR(first, 52.3 * 1.035, 3);  // C5 gliding up for the first tenth
    EXPECT_NEAR(last, 104.7 * 0.97, 3);   // nearly C6 at the end
}

TEST(Synth, OnePoleFiltersPassOrStopByFrequency) {
    struct Case {
        const char* filter;
        int hz;
        bool passes;
    };
    // One pole weakens a tone roughly in proportion to its distance beyond the cutoff. 4000 Hz is
    // 20 times the lowpass at 200, so about a twentieth remains, well under the tenth allowed. The
    // passing cases lie at least as far on the other side.
    for (const Case& c : {Case{"\"lowpass\": 200", 4000, false}, Case{"\"lowpass\": 8000", 200, true},
                          Case{"\"highpass\": 4000", 100, false}, Case{"\"highpass\": 50", 2000, true}}) {
        SCOPED_TRACE(std::string(c.filter) + " on " + std::to_string(c.hz) + " Hz");
        // The recipe is left open after the envelope so that the two renders below differ only in
        // the filter. The first 4410 samples are skipped in both, which leaves out the filter's
        // settling.
        std::string tone = R"({"length": 0.5, "voices": [{"wave": "sine", "pitch": )" + std::to_string(c.hz) +
                           R"(, "env": {"attack": 0, "sustain": 1}, )";
        double dry = Rms(Render(tone + R"("gain": 0.5}]})").samples, 4410);
        double wet = Rms(Render(tone + c.filter + R"(, "gain": 0.5}]})").samples, 4410);
        if (c.passes)
            EXPECT_GT(wet, 0.9 * dry);
        else
            EXPECT_LT(wet, 0.1 * dry);
    }
}

TEST(Synth, EchoRepeatsQuieterEachTime) {
    PcmClip clip = Render(R"({"length": 0.6, "voices": [{"wave": "sine", "pitch": 880, "length": 0.02,
        "env": {"attack": 0.001, "decay": 0.02, "sustain": 0, "release": 0},
        "echo": {"times": 2, "delay": 0.2, "gain": 0.5}, "gain": 0.5}]})");
    // The windows of 0.1 s start at 0, 0.2 and 0.4 s, where the note and its two echoes fall. Each
    // echo has half the level of the one before, so the ratios to the original are 0.5 and 0.25.
    double p0 = Peak(clip.samples, 0, 4410), p1 = Peak(clip.samples, 8820, 13230),
           p2 = Peak(clip.samples, 17640, 22050);
    EXPECT_NEAR(p1 / p0, 0.5, 0.03);
    EXPECT_NEAR(p2 / p0, 0.25, 0.03);
    // The note is over long before 0.1 s, so the gap up to the first echo must be completely
    // silent.
    EXPECT_EQ(Peak(clip.samples, 4410, 8820), 0);
}

TEST(Synth, BeatsFollowTheTempo) {
    for (int tempo : {60, 120, 150}) {
        SCOPED_TRACE(tempo);
        PcmClip clip = Render(R"({"length": 3, "tempo": )" + std::to_string(tempo) +
                              R"(, "tracks": [{"instrument": {"wave": "sine"}, "notes": [["A4", 2, 0.5]]}]})");
        // The note is placed at beat 2, which is 2 s at tempo 60, 1 s at 120 and 0.8 s at 150. The
        // first sample that is not zero marks its start, and the tolerance of 1 ms (44 samples)
        // covers a sine that rises from zero.
        auto first = std::find_if(clip.samples.begin(), clip.samples.end(), [](int16_t v) { return v != 0; });
        ASSERT_NE(first, clip.samples.end());
        double startSeconds = double(first - clip.samples.begin()) / 44100;
        EXPECT_NEAR(startSeconds, 2 * 60.0 / tempo, 0.001);
    }
}

// Different ways of writing the same music must give the very same samples.
TEST(Synth, StepsChordsAndRepeatsMeanTheNotesTheyStandFor) {
    struct Case {
        const char* what;
        const char* a;
        const char* b;
    };
    // The track is left open here. Each variant adds its own fields, and the closing "}]}" ends
    // the track, the list and the recipe.
    const std::string head =
        R"({"bars": 2, "tempo": 120, "tracks": [{"instrument": {"wave": "triangle",
        "env": {"release": 0.1}}, )";
    // In the first case a step is half a beat: C4 starts at beat 0, "-" holds it to a full beat,
    // "." rests from beat 1, and E4 enters at 1.5. A repeat without "every" follows directly on
    // the pattern, while "every": 4 starts the copies at beats 0 and 4.
    for (const Case& c : {
             Case{"steps hold and rest", R"("step": 0.5, "steps": "C4 - . E4")",
                  R"("notes": [["C4", 0, 1], ["E4", 1.5, 0.5]])"},
             Case{"bar lines and line breaks", R"("step": 1, "steps": ["C4 D4 | E4 .", "G4 - - -"])",
                  R"("step": 1, "steps": "C4 D4 E4 . G4 - - -")"},
             Case{"chord", R"("notes": [["C4+E4+G4", 1, 2]])",
                  R"("notes": [["C4", 1, 2], ["E4", 1, 2], ["G4", 1, 2]])"},
             Case{"repeat", R"("step": 1, "repeat": 3, "steps": "C5 E5")",
                  R"("step": 1, "steps": "C5 E5 C5 E5 C5 E5")"},
             Case{"repeat every", R"("repeat": 2, "every": 4, "notes": [["A4", 0, 1]])",
                  R"("notes": [["A4", 0, 1], ["A4", 4, 1]])"},
             Case{"transpose", R"("transpose": 12, "notes": [["A3", 0, 1]])", R"("notes": [["A4", 0, 1]])"},
             Case{"offset", R"("offset": 2, "notes": [["A3", 1, 1]])", R"("notes": [["A3", 3, 1]])"},
             Case{"velocity", R"("step": 1, "steps": "A4:0.5")", R"("notes": [["A4", 0, 1, 0.5]])"},
         }) {
        SCOPED_TRACE(c.what);
        PcmClip a = Render(head + c.a + "}]}");
        PcmClip b = Render(head + c.b + "}]}");
        // Two bars of four beats at tempo 120 last four seconds.
        ASSERT_EQ(a.samples.size(), 4u * 44100);
        // Two silent clips would also be equal, so the comparison means something only if there is
        // sound.
        EXPECT_GT(Peak(a.samples), 0);
        EXPECT_EQ(a.samples, b.samples);
    }
}

TEST(Synth, InstrumentsAreSharedAndOverridable) {
    const std::string bell = R"({"wave": "sine", "pitch": "A4", "env": {"sustain": 1}, "gain": 0.6})";
    const std::string inst = R"("instruments": {"bell": )" + bell + "}, ";
    PcmClip named = Render(R"({"length": 0.2, )" + inst + R"("voices": [{"instrument": "bell"}]})");
    PcmClip inline_ = Render(R"({"length": 0.2, "voices": [)" + bell + "]}");
    EXPECT_EQ(named.samples, inline_.samples);
    PcmClip louder = Render(R"({"length": 0.2, )" + inst + R"("voices": [{"instrument": "bell", "gain": 0.3}]})");
    // The voice's gain replaces the instrument's: 0.3 against 0.6 gives a ratio of 0.5. If the two
    // were multiplied, the ratio would be 0.3.
    EXPECT_NEAR(double(Peak(louder.samples)) / Peak(named.samples), 0.5, 0.01);

    // An instrument built on another, whichever comes first in the file.
    PcmClip based = Render(R"({"length": 0.2, "instruments": {
        "a_soft_bell": {"instrument": "bell", "gain": 0.3},
        "bell": {"wave": "sine", "pitch": "A4", "env": {"sustain": 1}, "gain": 0.6}},
        "voices": [{"instrument": "a_soft_bell"}]})");
    // nlohmann's objects iterate in key order, and "a_soft_bell" sorts ahead of "bell", so the
    // derived instrument is met before the one it builds on.
    EXPECT_EQ(based.samples, louder.samples);
}

// ---- loops and levels ----

// One note that is still sounding when the clip ends.
std::string TailRecipe(bool loop) {
    // The note starts at 0.8 s, is held until 1.2 s and fades out by 1.25 s, so a quarter of a
    // second lies beyond the end of the one-second clip.
    return std::string(R"({"length": 1, "loop": )") + (loop ? "true" : "false") +
           R"(, "voices": [{"wave": "sine", "pitch": 330, "start": 0.8, "length": 0.4,
           "env": {"attack": 0.01, "sustain": 1, "release": 0.05}}]})";
}

TEST(Synth, LoopingClipWrapsTailsOntoItsStart) {
    PcmClip clip = Render(TailRecipe(true));
    const auto& s = clip.samples;
    EXPECT_GT(Peak(s, 0, 8820), 10000) << "the note's last 0.2 s belong at the start";
    // The wrapped tail fills the first 0.25 s, up to sample 11025, and the note proper starts at
    // 35280. Between them there is nothing to hear.
    EXPECT_LE(Peak(s, 11025, 35000), 2) << "and nothing else (but the loop's tiny DC correction)";
    // Percentile 1.0 is the largest step in the clip, so the seam may not jump harder than the
    // tone itself does.
    EXPECT_LE(std::abs(s.front() - s.back()), Percentile(AdjacentSteps(s), 1.0));
}

TEST(Synth, OneShotClipCutsTailsWithAFade) {
    PcmClip clip = Render(TailRecipe(false));
    const auto& s = clip.samples;
    // Without looping nothing wraps to the start, so the clip is silent until the note begins at
    // sample 35280.
    EXPECT_EQ(Peak(s, 0, 35000), 0);
    // The window stops 200 samples before the end to stay clear of the closing fade, and shows
    // that the note is loud until then.
    EXPECT_GT(Peak(s, s.size() - 1000, s.size() - 200), 10000);
    EXPECT_LE(std::abs(s.back()), 400);  // the last samples fade down instead of stopping dead
}

TEST(Synth, LoopHasNoDcOffset) {
    // Slow sample-and-hold noise wanders far from zero on average.
    PcmClip clip = Render(R"({"length": 1, "loop": true, "voices": [{"wave": "noise", "pitch": 3,
        "seed": 2, "env": {"attack": 0, "sustain": 1, "release": 0}, "gain": 0.3}]})");
    double mean = 0;
    for (int16_t v : clip.samples) mean += v;
    // The average must be within one step of the 16-bit scale, tighter than the 2.0 allowed for
    // the shipped loops.
    EXPECT_LT(std::abs(mean / clip.samples.size()), 1.0);
}

TEST(Synth, LoudMixesAreSoftLimitedBelowMinusOneDb) {
    PcmClip clip = Render(R"({"length": 0.5, "gain": 30, "voices": [{"wave": "saw", "pitch": 220,
        "env": {"sustain": 1}}]})");
    // A gain of 30 drives the mix far past full scale. The peak has to stay under the ceiling yet
    // remain above 0.8 of full scale, so the limiter may not solve the problem by making the whole
    // clip quiet.
    int peak = Peak(clip.samples);
    EXPECT_LE(peak, std::ceil(kSynthCeiling * 32767));
    EXPECT_GT(peak, 0.8 * 32767);
}

TEST(Synth, PeakSetsTheLoudestSample) {
    for (double db : {-6.0, -12.0, -20.0}) {
        SCOPED_TRACE(db);
        PcmClip clip = Render(R"({"length": 0.3, "peak": )" + std::to_string(db) +
                              R"(, "voices": [{"wave": "triangle", "pitch": 300, "gain": 0.01}]})");
        // Decibels become a factor by 10^(dB / 20): -6 gives 0.501, or a peak near 16422, and -20
        // gives 0.1, or about 3277. The voice's gain of 0.01 lies below all three targets, so the
        // level has to be raised, not just limited.
        EXPECT_NEAR(Peak(clip.samples), std::pow(10.0, db / 20) * 32767, 2);
    }
}

// ---- malformed recipes ----

TEST(Synth, MalformedRecipesGiveOneLineNamingTheProblem) {
    // A recipe that must be refused, with a fragment its error has to contain. The rest of the
    // wording is free to change.
    struct Case {
        const char* what;
        const char* recipe;
        const char* mentions;
    };
    // Some refusals are easy to miss. At a sample rate of 8000 the highest usable pitch is 4000
    // Hz, so 5000 fails. The note ["C4", 0] lacks its length. The circular instruments are
    // rejected although no voice uses them, and "length" with "bars" is an error even when each is
    // valid alone.
    const Case cases[] = {
        {"bad JSON", R"({"length": 1, "voices": [)", "bad JSON"},
        {"not an object", R"([1, 2])", "must be a JSON object"},
        {"unknown waveform", R"({"length": 1, "voices": [{"wave": "sqare", "pitch": "A4"}]})",
         "unknown waveform \"sqare\""},
        {"bad note name", R"({"length": 1, "voices": [{"wave": "sine", "pitch": "H4"}]})", "bad note name \"H4\""},
        {"bad note in steps", R"({"length": 1, "tracks": [{"steps": "C4 E#"}]})", "bad note name \"E#\""},
        {"bad chord member", R"({"length": 1, "tracks": [{"notes": [["C4+X4", 0, 1]]}]})", "bad note name \"X4\""},
        {"negative length", R"({"length": -1})", "\"length\" must be positive"},
        {"negative bars", R"({"bars": -2})", "\"bars\" must be positive"},
        {"negative voice length", R"({"length": 1, "voices": [{"wave": "sine", "pitch": 440, "length": -0.5}]})",
         "\"length\""},
        {"no length", R"({"voices": []})", "missing \"length\""},
        {"length and bars", R"({"length": 1, "bars": 1})", "not both"},
        {"unknown key", R"({"length": 1, "voices": [{"wave": "sine", "pitch": 440, "lowpas": 10}]})",
         "unknown key \"lowpas\""},
        {"unknown instrument", R"({"length": 1, "tracks": [{"instrument": "tuba", "steps": "C4"}]})",
         "unknown instrument \"tuba\""},
        {"duty out of range", R"({"length": 1, "voices": [{"wave": "square", "pitch": 440, "duty": 1.5}]})",
         "\"duty\""},
        {"pitch above Nyquist", R"({"length": 1, "sampleRate": 8000, "voices": [{"pitch": 5000}]})", "5000"},
        {"hold with nothing to hold", R"({"length": 1, "tracks": [{"steps": "- C4"}]})", "\"-\""},
        {"note of the wrong shape", R"({"length": 1, "tracks": [{"notes": [["C4", 0]]}]})", "note 1"},
        {"circular instruments",
         R"({"length": 1, "instruments": {"a": {"instrument": "b"}, "b": {"instrument": "a"}}})", "builds on itself"},
        {"loop not a bool", R"({"length": 1, "loop": "yes"})", "\"loop\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcmClip clip;
        std::string error;
        EXPECT_FALSE(SynthesizeRecipe(c.recipe, "jingle", clip, error));
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the recipe's name.
        EXPECT_EQ(error.rfind("jingle: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

TEST(Synth, ErrorsSayWhichVoiceOrTrack) {
    PcmClip clip;
    std::string error;
    EXPECT_FALSE(SynthesizeRecipe(R"({"length": 1, "voices": [{"pitch": 440}, {"pitch": "Q1"}]})", "x", clip, error));
    // Voices and tracks are counted from one, as a person reading the recipe would count them.
    EXPECT_NE(error.find("voice 2"), std::string::npos) << error;
    EXPECT_FALSE(
        SynthesizeRecipe(R"({"length": 1, "tracks": [{"steps": "C4"}, {"steps": "C4 . R2"}]})", "x", clip, error));
    // A rest takes up a step too: in "C4 . R2" the bad note is step 3, not the second note.
    EXPECT_NE(error.find("track 2 step 3"), std::string::npos) << error;
}

// ---- files ----

class SynthFiles : public ::testing::Test {
protected:
    // One folder per test, as tests may run side by side.
    fs::path dir = fs::path(::testing::TempDir()) /
                   (std::string("synth_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder's path is set by the member initializer, which GoogleTest runs after the test has
    // become current. Creating it succeeds even if an earlier run left the folder behind.
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(SynthFiles, FileNameIsTheRecipeName) {
    // The JSON is sound and only the note is bad, so the message comes from rendering. Its prefix
    // is the file name without folder or extension.
    std::ofstream(dir / "chirp.json") << R"({"length": 0.1, "voices": [{"wave": "sine", "pitch": "Z9"}]})";
    PcmClip clip;
    std::string error;
    EXPECT_FALSE(SynthesizeFile((dir / "chirp.json").string(), clip, error));
    EXPECT_EQ(error.rfind("chirp: ", 0), 0u) << error;

    EXPECT_FALSE(SynthesizeFile((dir / "missing.json").string(), clip, error));
    EXPECT_EQ(error.rfind("missing: ", 0), 0u) << error;
    // A file that cannot be read is reported with its full path as well, since the short name
    // alone does not tell where it was looked for.
    EXPECT_NE(error.find((dir / "missing.json").string()), std::string::npos) << error;
}

TEST_F(SynthFiles, WavHoldsTheClip) {
    // A rate other than the default 44100 shows that the header takes the clip's own value.
    PcmClip clip = Render(R"({"length": 0.05, "sampleRate": 22050, "voices": [{"pitch": 700}]})");
    fs::path wav = dir / "clip.wav";
    ASSERT_TRUE(WriteWav(clip, wav.string()));
    std::string bytes = ReadText(wav);
    // The header has 44 bytes, and each sample of this mono clip takes two.
    ASSERT_EQ(bytes.size(), 44 + 2 * clip.samples.size());
    // Puts together a little-endian number byte by byte, so the result does not depend on the
    // machine's byte order. The cast to uint8_t comes first because char may be signed, and a byte
    // such as 0xFF would otherwise fill the higher bits with ones.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out the first eight bytes, which are the tag and the size field itself.
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(24), 22050u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), 2 * clip.samples.size());
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        // Low byte first, then high: FE FF becomes 0xFFFE, which as an int16_t is -2.
        int16_t v = int16_t(uint8_t(bytes[44 + 2 * i]) | uint8_t(bytes[45 + 2 * i]) << 8);
        ASSERT_EQ(v, clip.samples[i]) << "sample " << i;
    }
}

TEST(PcmClip, LengthCountsFramesNotSamples) {
    PcmClip clip;
    clip.sampleRate = 22050;
    clip.samples.assign(22050, 0);
    EXPECT_FLOAT_EQ(clip.lengthSeconds(), 1.0f);
    // The 22050 samples are now 11025 pairs, one sample per channel, so the same data lasts half
    // as long.
    clip.channels = 2;
    EXPECT_FLOAT_EQ(clip.lengthSeconds(), 0.5f);
}

}  // namespace
}  // namespace engine
