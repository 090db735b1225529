// The game's own little synthesizer. The repo ships no recorded audio: every clip is
// rendered at load time from a JSON recipe in content/sound/, and the same recipe always
// gives the same samples. Times are in seconds, pitches are note names ("C4", "F#5",
// "Bb3") or Hz, track positions are in beats.
//
//   { "length": 0.3  (or "bars": 8 at "tempo": 120, "beatsPerBar": 4),
//     "loop": false, "sampleRate": 44100, "gain": 1,
//     "peak": -3,                      optional: scale the mix so its loudest sample is -3 dBFS
//     "instruments": { "lead": <sound> },
//     "voices": [ <sound> + "start", "length" ],             one-off sounds, in seconds
//     "tracks": [ { "instrument": "lead" or <sound>,        note sequences, in beats
//                   "step": 0.5, "steps": "C5 - E5 . | G5+B5 x x:0.5",
//                   or "notes": [["C4+E4", startBeat, lengthBeats, velocity?], ...],
//                   "repeat": 1, "every": <pattern beats>, "offset": 0,
//                   "transpose": 0, "gain": 1 } ] }
//
//   <sound>: "instrument" (start from that one), "wave": sine|square|triangle|saw|noise,
//     "duty" (square), "seed" (noise), "pitch", "pitchEnd" or "bend" (semitones) reached
//     after "sweep" seconds (default: the note's length), "env": {"attack", "decay",
//     "sustain", "release"}, "vibrato": {"rate", "depth" (semitones), "delay"},
//     "lowpass"/"highpass" (Hz, one-pole) with optional "lowpassEnd"/"highpassEnd",
//     "gain", "echo": {"times", "delay", "gain"}.
//   Steps: a note or chord starts a note, "-" holds the one before, "." rests, "|" is
//     only for the eye; "x" is the instrument's own pitch, ":0.5" a velocity.
//
// A note sounds for its length, then its release. Looping clips mix every tail that runs
// past the end back onto the start and have their DC offset removed, so the loop seam is
// as smooth as any other instant of the clip; one-shot clips fade out over their last
// 10 ms. The mix is soft-limited so that no sample goes above -1 dBFS.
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
// Safe to call from several threads; long clips also mix on a few threads of their own,
// with the same result as on one.
bool SynthesizeRecipe(const std::string& recipeJson, const std::string& name, PcmClip& out, std::string& error);
// Same for a recipe file; the recipe's name is the file name without folder and extension.
bool SynthesizeFile(const std::string& path, PcmClip& out, std::string& error);

// The length in seconds of a recipe file's clip, read without rendering it; false when the
// recipe cannot be read (SynthesizeFile then says why).
bool RecipeFileLength(const std::string& path, double& seconds);

// 16-bit PCM WAV, for listening to a clip while working on its recipe.
bool WriteWav(const PcmClip& clip, const std::string& path);

}  // namespace engine
