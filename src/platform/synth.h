// The game's own little synthesizer. The repo ships no recorded audio: every
// clip is rendered at load time from a JSON recipe in content/sound/, and the
// same recipe always gives the same samples.
//
// Recipe outline (all keys optional unless noted; times in seconds, pitches
// as note names "C4", "F#5", "Bb3", as "C4+E4+G4" chords in tracks, or as Hz):
//
//   { "sampleRate": 44100, "loop": false,
//     "length": 0.3              (seconds)  -- or --  "bars": 8 with
//     "tempo": 120, "beatsPerBar": 4,
//     "gain": 1, "peak": -3      (optional: scale so the loudest sample is at -3 dBFS),
//     "instruments": { "lead": { <sound> } },
//     "voices": [ { <sound>, "start": 0, "length": 0.1, "instrument": "lead" } ],
//     "tracks": [ { "instrument": "lead" or { <sound> }, "gain": 1, "transpose": 0,
//                   "offset": 0 (beats), "repeat": 1, "every": <beats>,
//                   "step": 0.5, "steps": "C5 - E5 . G5 | x . x ."   -- or --
//                   "notes": [ ["C4+E4", startBeat, lengthBeats, velocity?], ... ] } ] }
//
//   <sound>: "wave": sine|square|triangle|saw|noise, "duty": 0.5 (square),
//     "seed": 1 (noise), "pitch", "pitchEnd" or "bend" (semitones), "sweep" (glide
//     time, default the note length), "env": {"attack","decay","sustain","release"},
//     "vibrato": {"rate","depth" (semitones),"delay"}, "lowpass", "lowpassEnd",
//     "highpass", "highpassEnd" (Hz, one-pole), "gain",
//     "echo": {"times","delay","gain"}.
//
// A note sounds for its length, then its release. Looping clips mix every tail that
// runs past the end back onto the start, so the loop seam is as smooth as any other
// instant of the clip; one-shot clips cut such tails with a short fade. The mix is
// soft-limited so no sample goes above -1 dBFS.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct PcmClip {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved when channels > 1
    bool loops = false;
    float lengthSeconds() const;
};

// Highest sample magnitude the synthesizer ever writes: -1 dBFS.
inline constexpr float kSynthCeiling = 0.8912509f;

// Parses a recipe (JSON text, comments allowed) and renders it. On a malformed recipe
// returns false and sets error to one line naming the recipe and the problem.
bool SynthesizeRecipe(const std::string& recipeJson, const std::string& name, PcmClip& out,
                      std::string& error);
// Same for a recipe file; the recipe's name is the file name without folder and extension.
bool SynthesizeFile(const std::string& path, PcmClip& out, std::string& error);

// 16-bit PCM WAV, for listening to a clip while working on its recipe.
bool WriteWav(const PcmClip& clip, const std::string& path);

}  // namespace engine
