/*
 * Turns a JSON recipe into 16-bit mono PCM and can write a clip as a WAV file. RecipeParser checks
 * the whole recipe first and flattens voices and tracks into one list of timed NoteEvents. Render
 * then adds each event and its echoes into a float buffer, levels and limits the sum, and converts
 * it to integers. Problems in a recipe are thrown as RecipeError from deep inside the parser and
 * become a one-line message or a plain false at the public functions. Random noise comes from
 * seeds in the recipe, so the same recipe gives the same notes on each run.
 */
#include "platform/synth.h"
#include "platform/file_io.h"
#include "platform/worker_pool.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

namespace engine {

// The samples of all channels are counted together, so 88200 samples in 2 channels at 44100 Hz
// last 1 second. A clip with no rate or no channels has length 0 instead of dividing by zero.
float PcmClip::lengthSeconds() const {
    if (sampleRate <= 0 || channels <= 0) return 0.0f;
    return static_cast<float>(static_cast<double>(samples.size()) / channels / sampleRate);
}

namespace {

using nlohmann::json;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kMaxClipSeconds = 600.0;
// At 44100 Hz a block lasts about 0.7 ms. A larger value saves pow and exp calls but makes sweeps
// move in coarser steps.
constexpr int kControlBlock = 32;  // pitch, vibrato and filter sweeps update at this rate
// Level up to which SoftLimit passes samples through unchanged.
constexpr float kSoftKnee = 0.66f;
constexpr double kEndFadeSeconds = 0.01;
constexpr double kParallelSeconds = 4.0;  // clips longer than this mix on several threads
constexpr unsigned kMaxThreads = 8;

// Thrown while parsing; caught once and turned into the one-line error.
struct RecipeError {
    std::string message;
};

// Being noreturn lets callers stop in the middle of an expression or branch without inventing a
// return value. An empty where marks a problem of the recipe as a whole and adds no prefix.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw RecipeError{where.empty() ? what : where + ": " + what};
}

enum class Wave { Sine, Square, Triangle, Saw, Noise };

// Attack, decay and release are in seconds; sustain is a level from 0 to 1, relative to the
// attack's peak of 1.
struct Envelope {
    double attack = 0.005, decay = 0.05, sustain = 0.7, release = 0.05;
};

// Everything about how one note sounds, apart from when and at what pitch it plays.
struct Sound {
    Wave wave = Wave::Sine;
    double duty = 0.5;
    uint32_t seed = 1;
    // Flags are needed because a pitch of 0 isn't an error for noise, and because an inherited
    // pitchEnd must be switched off when a "bend" replaces it.
    bool hasPitch = false, hasPitchEnd = false;
    double pitch = 0, pitchEnd = 0;  // Hz
    double bend = 0;                 // semitones over the sweep, when no pitchEnd
    double sweep = 0;                // seconds; 0 = the note's length
    Envelope env;
    double vibRate = 0, vibDepth = 0, vibDelay = 0;
    double lowpass = 0, lowpassEnd = 0, highpass = 0, highpassEnd = 0;  // 0 = off / no sweep
    double gain = 1;
    int echoTimes = 0;
    double echoDelay = 0.1, echoGain = 0.5;
};

// The sound pointer leads into RecipeParser::sounds, so events are valid only while their parser
// lives. The gate is how long the note is held; the release sounds after it.
struct NoteEvent {
    const Sound* sound = nullptr;
    double start = 0, gate = 0;  // seconds
    double freq = 0;             // Hz; 0 on a noise note = plain white noise
    double velocity = 1;
    uint32_t seed = 1;
};

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

std::string Num(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// Parser messages and names from the recipe can hold line breaks, so these become spaces before
// the text goes to Printable.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return Printable(s, 1000);
}

// Unknown keys are errors, so a misspelled "lowpas" is reported instead of being silently ignored.
// Callers also rely on the object test here before they look up members.
void CheckKeys(const json& obj, const std::set<std::string>& allowed, const std::string& where) {
    if (!obj.is_object()) Fail(where, "must be a JSON object");
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!allowed.count(it.key())) Fail(where, "unknown key " + Quote(it.key()));
}

// The default is returned without a range check. That lets "lowpass" keep 0 for off although a
// written value must be at least 1, and lets ParseSound pass an inherited value as the default.
double GetNumber(const json& obj, const char* key, double def, double lo, double hi, const std::string& where) {
    auto it = obj.find(key);
    if (it == obj.end()) return def;
    if (!it->is_number()) Fail(where, Quote(key) + " must be a number");
    double v = it->get<double>();
    if (!std::isfinite(v) || v < lo || v > hi)
        Fail(where, Quote(key) + " must be between " + Num(lo) + " and " + Num(hi) + " (got " + Num(v) + ")");
    return v;
}

// Returns a double, which holds whole numbers up to 4294967295 exactly, so the full range of a
// 32-bit seed passes through; callers cast the result.
double GetInt(const json& obj, const char* key, double def, double lo, double hi, const std::string& where) {
    double v = GetNumber(obj, key, def, lo, hi, where);
    if (v != std::floor(v)) Fail(where, Quote(key) + " must be a whole number (got " + Num(v) + ")");
    return v;
}

// "C4", "F#5", "Bb3", "A-1" -> Hz with A4 = 440 in equal temperament; false if not a note.
bool ParseNoteName(const std::string& s, double& hz) {
    // Octave numbers change at C, not at A, which is why A and B have the largest offsets.
    static constexpr int kOffsets[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (s.size() < 2) return false;
    char letter = s[0];
    if (letter < 'A' || letter > 'G') return false;
    int semis = kOffsets[letter - 'A'];
    size_t i = 1;
    if (s[i] == '#') {
        ++semis;
        ++i;
    } else if (s[i] == 'b') {
        --semis;
        ++i;
    }
    if (i >= s.size()) return false;
    bool negative = false;
    if (s[i] == '-') {
        negative = true;
        ++i;
    }
    // Exactly one digit must remain, so octaves run from -1 to 9 and "C10" is refused. The next
    // check refuses forms such as "C-0" and "C-2".
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return false;
    int octave = (s[i] - '0') * (negative ? -1 : 1);
    if (negative && octave != -1) return false;
    // A4 gives 12 * 5 + 9 = 69 and so 440 Hz; C4 gives 60, about 261.63 Hz. An accidental may
    // cross the octave: Cb4 gives 59, the same as B3.
    int midi = 12 * (octave + 1) + semis;
    hz = 440.0 * std::exp2((midi - 69) / 12.0);
    return true;
}

// Reads the recipe in one pass of Parse, which throws RecipeError at the first problem and leaves
// the fields half filled. It holds a reference to the JSON tree, so the tree must outlive the
// parser.
class RecipeParser {
public:
    RecipeParser(const json& root) : root_(root) {}

    int sampleRate = 44100;
    bool loop = false;
    double lengthSeconds = 0;
    double tempo = 120;
    int beatsPerBar = 4;
    double gain = 1;
    bool hasPeak = false;
    double peakDb = 0;
    std::map<std::string, Sound> instruments;
    std::vector<std::unique_ptr<Sound>> sounds;  // owned per voice / inline instrument
    std::vector<NoteEvent> events;

    // The order matters. Frequency and cutoff checks need sampleRate, ParseLength needs tempo and
    // beatsPerBar, and a voice without a length needs lengthSeconds.
    void Parse() {
        if (!root_.is_object()) Fail("", "a recipe must be a JSON object");
        CheckKeys(root_,
                  {"sampleRate", "loop", "length", "bars", "tempo", "beatsPerBar", "gain", "peak", "instruments",
                   "voices", "tracks"},
                  "");
        sampleRate = static_cast<int>(GetInt(root_, "sampleRate", 44100, 8000, 192000, ""));
        if (root_.contains("loop")) {
            if (!root_["loop"].is_boolean()) Fail("", "\"loop\" must be true or false");
            loop = root_["loop"].get<bool>();
        }
        tempo = GetNumber(root_, "tempo", 120, 20, 400, "");
        beatsPerBar = static_cast<int>(GetInt(root_, "beatsPerBar", 4, 1, 16, ""));
        gain = GetNumber(root_, "gain", 1, 0, 100, "");
        // A peak of 0 dB is a valid request, so its presence is kept in a flag and not read from
        // the value.
        if (root_.contains("peak")) {
            hasPeak = true;
            peakDb = GetNumber(root_, "peak", 0, -60, 0, "");
        }
        ParseLength();

        // Each named instrument is parsed even when nothing plays it, so a mistake in an unused
        // one is still reported.
        if (auto it = root_.find("instruments"); it != root_.end()) {
            if (!it->is_object()) Fail("", "\"instruments\" must be an object of named sounds");
            for (auto inst = it->begin(); inst != it->end(); ++inst) Instrument(inst.key(), "");
        }
        if (auto it = root_.find("voices"); it != root_.end()) {
            if (!it->is_array()) Fail("", "\"voices\" must be an array");
            for (size_t i = 0; i < it->size(); ++i) ParseVoice((*it)[i], "voice " + std::to_string(i + 1));
        }
        if (auto it = root_.find("tracks"); it != root_.end()) {
            if (!it->is_array()) Fail("", "\"tracks\" must be an array");
            for (size_t i = 0; i < it->size(); ++i) ParseTrack((*it)[i], "track " + std::to_string(i + 1));
        }
    }

private:
    const json& root_;

    std::set<std::string> resolving_;  // instruments being parsed, to catch circular bases

    double BeatSeconds() const { return 60.0 / tempo; }

    // An instrument may build on another one named anywhere in "instruments".
    const Sound& Instrument(const std::string& name, const std::string& where) {
        // Finished instruments are reused from the map. Adding to a std::map doesn't move its
        // elements, so references returned earlier stay valid while further instruments are
        // parsed.
        if (auto found = instruments.find(name); found != instruments.end()) return found->second;
        auto list = root_.find("instruments");
        if (list == root_.end() || !list->is_object() || !list->contains(name))
            Fail(where, "unknown instrument " + Quote(name));
        std::string self = "instrument " + Quote(name);
        // ParseSound calls back into this method for a base instrument. If a builds on b and b on
        // a, the second visit to a finds its name still in resolving_ and fails, instead of
        // recursing without end.
        if (!resolving_.insert(name).second) Fail(self, "builds on itself");
        CheckKeys((*list)[name], SoundKeys(), self);
        Sound s = ParseSound((*list)[name], self);
        resolving_.erase(name);
        return instruments[name] = s;
    }

    // Exactly one of the two keys must be given. With "bars": 2, 4 beats to the bar and tempo 120,
    // the length is 2 * 4 * 0.5 = 4 seconds. The upper bound also limits the size of the mix
    // buffer that Render allocates.
    void ParseLength() {
        bool hasLength = root_.contains("length"), hasBars = root_.contains("bars");
        if (hasLength && hasBars) Fail("", "give either \"length\" or \"bars\", not both");
        if (!hasLength && !hasBars) Fail("", "missing \"length\" (seconds) or \"bars\"");
        const char* key = hasLength ? "length" : "bars";
        if (!root_[key].is_number()) Fail("", Quote(key) + " must be a number");
        double v = root_[key].get<double>();
        if (!(v > 0)) Fail("", Quote(key) + " must be positive (got " + Num(v) + ")");
        lengthSeconds = hasLength ? v : v * beatsPerBar * BeatSeconds();
        if (lengthSeconds > kMaxClipSeconds) Fail("", "clip is longer than " + Num(kMaxClipSeconds) + " s");
    }

    static const std::set<std::string>& SoundKeys() {
        static const std::set<std::string> keys = {
            "instrument", "wave",    "duty",    "seed",       "pitch",    "pitchEnd",    "bend", "sweep",
            "env",        "vibrato", "lowpass", "lowpassEnd", "highpass", "highpassEnd", "gain", "echo"};
        return keys;
    }

    double ParsePitchValue(const json& v, const std::string& key, const std::string& where) const {
        double hz = 0;
        if (v.is_number()) {
            hz = v.get<double>();
        } else if (v.is_string()) {
            if (!ParseNoteName(v.get<std::string>(), hz))
                Fail(where, "bad note name " + Quote(v.get<std::string>()) + " in " + Quote(key));
        } else {
            Fail(where, Quote(key) + " must be a note name or a frequency in Hz");
        }
        CheckFrequency(hz, key, where);
        return hz;
    }

    // Frequencies must lie strictly between 0 and half the sample rate, below 22050 Hz at a rate
    // of 44100. Writing the test as !(hz > 0) refuses NaN too. AddNotes runs it again after
    // transposing, since the shift can move a valid pitch out of range.
    void CheckFrequency(double hz, const std::string& what, const std::string& where) const {
        if (!(hz > 0) || hz >= sampleRate / 2.0)
            Fail(where, Quote(what) + " frequency " + Num(hz) + " Hz is outside 0.." + Num(sampleRate / 2.0) + " Hz");
    }

    // Keys present in obj override the sound it names as "instrument" (or the defaults).
    Sound ParseSound(const json& obj, const std::string& where) {
        // Starts from a full copy of the named base. Each later read passes the current value as
        // its default, so a key that's absent from obj keeps what was inherited, and the base
        // itself isn't changed.
        Sound s;
        if (auto it = obj.find("instrument"); it != obj.end()) {
            if (!it->is_string()) Fail(where, "\"instrument\" must name an instrument");
            s = Instrument(it->get<std::string>(), where);
        }
        if (auto it = obj.find("wave"); it != obj.end()) {
            static const std::map<std::string, Wave> kWaves = {{"sine", Wave::Sine},
                                                               {"square", Wave::Square},
                                                               {"triangle", Wave::Triangle},
                                                               {"saw", Wave::Saw},
                                                               {"noise", Wave::Noise}};
            if (!it->is_string()) Fail(where, "\"wave\" must be a string");
            auto w = kWaves.find(it->get<std::string>());
            if (w == kWaves.end())
                Fail(where,
                     "unknown waveform " + Quote(it->get<std::string>()) + " (sine, square, triangle, saw, noise)");
            s.wave = w->second;
        }
        s.duty = GetNumber(obj, "duty", s.duty, 0.01, 0.99, where);
        s.seed = static_cast<uint32_t>(GetInt(obj, "seed", s.seed, 0, 4294967295.0, where));
        if (auto it = obj.find("pitch"); it != obj.end()) {
            s.pitch = ParsePitchValue(*it, "pitch", where);
            s.hasPitch = true;
        }
        if (auto it = obj.find("pitchEnd"); it != obj.end()) {
            s.pitchEnd = ParsePitchValue(*it, "pitchEnd", where);
            s.hasPitchEnd = true;
        }
        // Both in one object is an error, but one of them may replace the other from the base: a
        // written "bend" drops an inherited pitchEnd, and a written "pitchEnd" clears an inherited
        // bend.
        if (obj.contains("bend") && obj.contains("pitchEnd"))
            Fail(where, "give either \"pitchEnd\" or \"bend\", not both");
        s.bend = GetNumber(obj, "bend", s.bend, -96, 96, where);
        if (obj.contains("bend")) s.hasPitchEnd = false;
        if (obj.contains("pitchEnd")) s.bend = 0;
        if (s.hasPitchEnd && !s.hasPitch) Fail(where, "\"pitchEnd\" needs \"pitch\"");
        s.sweep = GetNumber(obj, "sweep", s.sweep, 0, kMaxClipSeconds, where);
        if (auto it = obj.find("env"); it != obj.end()) {
            std::string w = where + " env";
            CheckKeys(*it, {"attack", "decay", "sustain", "release"}, w);
            s.env.attack = GetNumber(*it, "attack", s.env.attack, 0, 60, w);
            s.env.decay = GetNumber(*it, "decay", s.env.decay, 0, 60, w);
            s.env.sustain = GetNumber(*it, "sustain", s.env.sustain, 0, 1, w);
            s.env.release = GetNumber(*it, "release", s.env.release, 0, 60, w);
        }
        if (auto it = obj.find("vibrato"); it != obj.end()) {
            std::string w = where + " vibrato";
            CheckKeys(*it, {"rate", "depth", "delay"}, w);
            // An empty "vibrato" object switches on 5 Hz at 0.2 semitones, unless the base already
            // had vibrato; then its own rate and depth remain the defaults.
            bool had = s.vibDepth > 0;
            s.vibRate = GetNumber(*it, "rate", had ? s.vibRate : 5, 0, 50, w);
            s.vibDepth = GetNumber(*it, "depth", had ? s.vibDepth : 0.2, 0, 12, w);
            s.vibDelay = GetNumber(*it, "delay", s.vibDelay, 0, 60, w);
        }
        // Cutoffs stay at least 1 Hz below half the sample rate, so the highest is 22049 Hz at
        // 44100.
        double nyquist = sampleRate / 2.0 - 1;
        s.lowpass = GetNumber(obj, "lowpass", s.lowpass, 1, nyquist, where);
        s.lowpassEnd = GetNumber(obj, "lowpassEnd", s.lowpassEnd, 1, nyquist, where);
        s.highpass = GetNumber(obj, "highpass", s.highpass, 1, nyquist, where);
        s.highpassEnd = GetNumber(obj, "highpassEnd", s.highpassEnd, 1, nyquist, where);
        // The test reads s.lowpass after inheritance, so an end cutoff may rely on a start cutoff
        // from the base.
        if (obj.contains("lowpassEnd") && s.lowpass == 0) Fail(where, "\"lowpassEnd\" needs \"lowpass\"");
        if (obj.contains("highpassEnd") && s.highpass == 0) Fail(where, "\"highpassEnd\" needs \"highpass\"");
        s.gain = GetNumber(obj, "gain", s.gain, 0, 100, where);
        if (auto it = obj.find("echo"); it != obj.end()) {
            std::string w = where + " echo";
            CheckKeys(*it, {"times", "delay", "gain"}, w);
            // An "echo" object without "times" means 2 repeats when none are inherited. Writing 0
            // turns inherited echoes off.
            s.echoTimes = static_cast<int>(GetInt(*it, "times", s.echoTimes > 0 ? s.echoTimes : 2, 0, 16, w));
            s.echoDelay = GetNumber(*it, "delay", s.echoDelay, 0.001, 10, w);
            s.echoGain = GetNumber(*it, "gain", s.echoGain, 0, 1, w);
        }
        return s;
    }

    // Each Sound gets its own allocation because events keep its address; a vector of plain Sounds
    // would move them when it grows.
    const Sound* Keep(Sound s) {
        sounds.push_back(std::make_unique<Sound>(s));
        return sounds.back().get();
    }

    void ParseVoice(const json& v, const std::string& where) {
        std::set<std::string> keys = SoundKeys();
        keys.insert({"start", "length"});
        CheckKeys(v, keys, where);
        const Sound* s = Keep(ParseSound(v, where));
        NoteEvent e;
        e.sound = s;
        e.start = GetNumber(v, "start", 0, 0, kMaxClipSeconds, where);
        // Without a "length" the voice is held to the end of the clip: starting at 1.5 in a
        // 4-second clip gives 2.5 seconds. A start past the end gives 0, not a negative length.
        double rest = std::max(0.0, lengthSeconds - e.start);
        if (v.contains("length") && v["length"].is_number() && v["length"].get<double>() < 0)
            Fail(where, "\"length\" must not be negative (got " + Num(v["length"].get<double>()) + ")");
        e.gate = GetNumber(v, "length", rest, 0, kMaxClipSeconds, where);
        if (!s->hasPitch && s->wave != Wave::Noise) Fail(where, "missing \"pitch\"");
        // Plain noise without a pitch travels as frequency 0, which Oscillate takes as a new
        // random value for each sample.
        e.freq = s->hasPitch ? s->pitch : 0;
        e.seed = s->seed;
        events.push_back(e);
    }

    // One step or note: "C4", "C4+E4+G4", "x" (the instrument's own pitch), each with an
    // optional ":velocity"; or a number in Hz.
    void AddNotes(const json& pitch, const Sound* s, double transpose, double startBeat, double beats, double velocity,
                  uint32_t& noteIndex, const std::string& where) {
        std::vector<double> freqs;
        // Twelve semitones double the frequency and -12 halve it. The shift applies to numbers in
        // Hz and to "x" as well as to note names.
        double shift = std::exp2(transpose / 12.0);
        if (pitch.is_number()) {
            freqs.push_back(pitch.get<double>() * shift);
        } else if (pitch.is_string()) {
            std::string text = pitch.get<std::string>();
            if (auto colon = text.find(':'); colon != std::string::npos) {
                std::string vel = text.substr(colon + 1);
                char* end = nullptr;
                // A velocity in the text replaces the one passed in and holds for the whole chord,
                // so "C4+E4:0.5" plays both notes at half level. The test of *end refuses trailing
                // characters, as in "0.5z".
                velocity = std::strtod(vel.c_str(), &end);
                if (vel.empty() || *end != '\0' || !(velocity >= 0) || velocity > 4)
                    Fail(where, "bad velocity " + Quote(vel) + " in " + Quote(text));
                text = text.substr(0, colon);
            }
            size_t pos = 0;
            while (true) {
                size_t plus = text.find('+', pos);
                // For "C4+E4" the first pass takes "C4" and moves pos to 3, and the second takes
                // "E4" and stops. A trailing "+" leaves an empty name, which fails as a bad note.
                std::string name = text.substr(pos, plus == std::string::npos ? plus : plus - pos);
                double hz = 0;
                if (name == "x") {
                    if (!s->hasPitch && s->wave != Wave::Noise) Fail(where, "\"x\" needs the instrument's \"pitch\"");
                    hz = s->hasPitch ? s->pitch : 0;
                } else if (!ParseNoteName(name, hz)) {
                    Fail(where, "bad note name " + Quote(name));
                }
                freqs.push_back(hz * shift);
                if (plus == std::string::npos) break;
                pos = plus + 1;
            }
        } else {
            Fail(where, "a note's pitch must be a note name or a frequency in Hz");
        }
        for (double hz : freqs) {
            // Zero passes for noise alone, where it means no pitch; a tonal wave with 0 Hz is
            // refused.
            if (hz != 0 || s->wave != Wave::Noise) CheckFrequency(hz, "pitch", where);
            NoteEvent e;
            e.sound = s;
            e.start = startBeat * BeatSeconds();
            e.gate = beats * BeatSeconds();
            e.freq = hz;
            e.velocity = velocity;
            // Each note gets a seed of its own, or repeated drum hits would be sample-for-sample
            // alike. From seed 1 the notes get 1, 7920, 15839 and so on; unsigned arithmetic wraps
            // harmlessly.
            e.seed = s->seed + 7919u * noteIndex++;
            events.push_back(e);
            if (events.size() > 200000) Fail(where, "too many notes");
        }
    }

    // A note of the pattern before repetition, with times in beats from the pattern's start. The
    // pitch stays raw JSON because AddNotes interprets it, and where keeps the step or note number
    // for its messages.
    struct PatternNote {
        json pitch;
        double start, beats, velocity;
        std::string where;
    };

    void ParseTrack(const json& t, const std::string& where) {
        CheckKeys(t, {"instrument", "gain", "transpose", "offset", "repeat", "every", "step", "steps", "notes"}, where);
        // A track without an instrument plays the default sine. That sound has no pitch of its
        // own, so note names work but "x" fails.
        Sound base;
        if (auto it = t.find("instrument"); it != t.end()) {
            if (it->is_string()) {
                base = Instrument(it->get<std::string>(), where);
            } else if (it->is_object()) {
                CheckKeys(*it, SoundKeys(), where + " instrument");
                base = ParseSound(*it, where + " instrument");
            } else {
                Fail(where, "\"instrument\" must be a name or an object");
            }
        }
        // base is a copy, so the track's gain multiplies the instrument's gain for this track
        // alone.
        base.gain *= GetNumber(t, "gain", 1, 0, 100, where);
        const Sound* s = Keep(base);
        double transpose = GetNumber(t, "transpose", 0, -48, 48, where);
        double offset = GetNumber(t, "offset", 0, 0, 100000, where);
        int repeat = static_cast<int>(GetInt(t, "repeat", 1, 1, 1000, where));

        bool hasSteps = t.contains("steps"), hasNotes = t.contains("notes");
        // The flags are equal when both keys are given or neither is, and both cases are errors.
        if (hasSteps == hasNotes) Fail(where, "needs either \"steps\" or \"notes\"");
        std::vector<PatternNote> pattern;
        double patternBeats = 0;
        if (hasSteps) {
            double step = GetNumber(t, "step", 0.5, 1.0 / 64, 64, where);
            std::vector<std::string> tokens;
            const json& st = t["steps"];
            // Lines of an array are joined into one run of tokens, so a "-" at the start of a line
            // can hold the last note of the line before. Bar marks "|" are dropped and take no
            // time.
            auto split = [&](const json& line) {
                if (!line.is_string()) Fail(where, "\"steps\" must be a string or strings");
                std::istringstream is(line.get<std::string>());
                std::string tok;
                while (is >> tok)
                    if (tok != "|") tokens.push_back(tok);
            };
            if (st.is_array()) {
                for (const json& line : st) split(line);
            } else {
                split(st);
            }
            for (size_t i = 0; i < tokens.size(); ++i) {
                const std::string& tok = tokens[i];
                std::string w = where + " step " + std::to_string(i + 1);
                if (tok == ".") continue;
                if (tok == "-") {
                    // Checking the previous token is enough: after another "-", the first dash of
                    // that run has already been checked.
                    if (i == 0 || tokens[i - 1] == ".") Fail(w, "\"-\" has no note to hold");
                    continue;
                }
                // Dashes after a note lengthen it. With a step of 0.5, "C4 - - ." gives one note
                // of 1.5 beats in a pattern of 2 beats, since rests and holds count as steps too.
                size_t holds = 0;
                while (i + 1 + holds < tokens.size() && tokens[i + 1 + holds] == "-") ++holds;
                pattern.push_back({json(tok), i * step, (holds + 1) * step, 1.0, w});
            }
            patternBeats = tokens.size() * step;
        } else {
            if (t.contains("step")) Fail(where, "\"step\" only goes with \"steps\"");
            const json& notes = t["notes"];
            if (!notes.is_array()) Fail(where, "\"notes\" must be an array");
            double lastEnd = 0;
            for (size_t i = 0; i < notes.size(); ++i) {
                const json& n = notes[i];
                std::string w = where + " note " + std::to_string(i + 1);
                // The size tests come first, so the elements 1, 2 and 3 are looked at only when
                // they exist.
                if (!n.is_array() || n.size() < 3 || n.size() > 4 || !n[1].is_number() || !n[2].is_number() ||
                    (n.size() == 4 && !n[3].is_number()))
                    Fail(w,
                         "a note is [pitch, startBeat, lengthBeats] or [pitch, startBeat, "
                         "lengthBeats, velocity]");
                double start = n[1].get<double>(), beats = n[2].get<double>();
                double vel = n.size() == 4 ? n[3].get<double>() : 1.0;
                if (!(start >= 0)) Fail(w, "start beat must not be negative (got " + Num(start) + ")");
                if (!(beats > 0)) Fail(w, "length must be positive (got " + Num(beats) + ")");
                if (!(vel >= 0) || vel > 4) Fail(w, "velocity must be between 0 and 4");
                pattern.push_back({n[0], start, beats, vel, w});
                lastEnd = std::max(lastEnd, start + beats);
            }
            // Rounds the pattern up to whole bars, with one bar as the least. Notes that end at
            // beat 5 in 4-beat bars give ceil(1.25) = 2 bars, or 8 beats. The tiny subtraction
            // keeps a rounding error just above a bar line from adding an empty bar.
            patternBeats = std::max(1.0, std::ceil(lastEnd / beatsPerBar - 1e-9)) * beatsPerBar;
        }
        // Distance between the starts of two repeats. A value below the pattern's length makes the
        // repeats overlap.
        double every = GetNumber(t, "every", patternBeats, 1.0 / 64, 100000, where);

        // The counter runs on through the repeats, so noise differs from one repeat to the next as
        // well as within the pattern.
        uint32_t noteIndex = 0;
        for (int r = 0; r < repeat; ++r)
            for (const PatternNote& p : pattern)
                AddNotes(p.pitch, s, transpose, offset + r * every + p.start, p.beats, p.velocity, noteIndex, p.where);
    }
};

// Sine table with a guard entry for linear interpolation; built once, same on every run.
struct SineTable {
    static constexpr int kSize = 4096;
    std::array<float, kSize + 1> v;
    SineTable() {
        for (int i = 0; i <= kSize; ++i) v[i] = static_cast<float>(std::sin(kTwoPi * i / kSize));
    }
    // A phase of 0.25 lands on entry 1024, where the sine is 1. For the last entry below the
    // guard, i is 4095 and v[i + 1] reads the guard. A phase of exactly 1 would read past the
    // array, so callers must wrap it first.
    float operator()(double phase) const {  // phase in [0, 1)
        double x = phase * kSize;
        int i = static_cast<int>(x);
        float f = static_cast<float>(x - i);
        return v[i] + (v[i + 1] - v[i]) * f;
    }
};
const SineTable& Sine() {
    // Several mixing threads may get here first at once; C++ runs the initialization of a local
    // static once and makes the others wait.
    static const SineTable table;
    return table;
}

// Softens the step of a hard-edged wave at a phase wrap (polynomial band-limited step).
inline double Blep(double t, double dt) {
    // t is the phase and dt the phase step per sample. The correction is -1 at the wrap itself and
    // rises to 0 one sample later; before the wrap it climbs from 0 towards 1. It acts on the
    // samples within one step of the edge and is 0 elsewhere, also when dt is 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// A xorshift generator. Its state must not be 0, because shifts and XORs of 0 give 0 again and the
// output would stick at -1.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed * 0x9E3779B9u + 0x6A09E667u) {
        if (state == 0) state = 1;
    }
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The upper 24 bits fit a float exactly and are scaled to a range from -1 up to just below
        // 1.
        return static_cast<float>(state >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }
};

// A note's envelope, sample by sample: linear attack, curved decay to the sustain
// level, curved release from wherever the level was when the note let go.
class EnvelopeShape {
public:
    // Converts the times from seconds to sample positions. An inverse of 0 marks a stage of no
    // length and avoids a division by zero. Members are initialized in their order of declaration,
    // so attackEnd_ must stay declared before invAttack_, which is computed from it.
    EnvelopeShape(const Envelope& env, double gate, double sr)
        : attackEnd_(env.attack * sr),
          decayEnd_((env.attack + env.decay) * sr),
          gateEnd_(gate * sr),
          invAttack_(attackEnd_ > 0 ? 1.0 / attackEnd_ : 0),
          invDecay_(env.decay > 0 ? 1.0 / (env.decay * sr) : 0),
          invRelease_(env.release > 0 ? 1.0 / (env.release * sr) : 0),
          sustain_(env.sustain) {
        // Held needs the other fields, so this comes last. A note let go halfway through its
        // attack releases from 0.5 and doesn't jump to the sustain level first.
        atGate_ = Held(gateEnd_);
    }
    // Stages: 0 attack, 1 decay, 2 sustain, 3 release, 4 silent.
    int Stage(double i) const {
        // RenderNoteAs compares the stages at both ends of a block to find out whether a corner of
        // the curve lies inside it.
        if (i < gateEnd_) return i < attackEnd_ ? 0 : i < decayEnd_ ? 1 : 2;
        return (i - gateEnd_) * invRelease_ < 1.0 ? 3 : 4;
    }
    double operator()(double i) const {
        if (i < gateEnd_) return Held(i);
        if (invRelease_ == 0) return 0.0;
        // Squaring k makes the release fall fast and then flatten: halfway through, the level is a
        // quarter of atGate_.
        double k = 1.0 - (i - gateEnd_) * invRelease_;
        return k > 0 ? atGate_ * k * k : 0.0;
    }

private:
    double Held(double i) const {
        if (i < attackEnd_) return i * invAttack_;
        if (i < decayEnd_) {
            // The same curve as in the release, but ending at the sustain level. With a sustain of
            // 0.7, halfway through the decay gives 0.7 + 0.3 * 0.25 = 0.775.
            double k = 1.0 - (i - attackEnd_) * invDecay_;
            return sustain_ + (1.0 - sustain_) * k * k;
        }
        return sustain_;
    }
    double attackEnd_, decayEnd_, gateEnd_, invAttack_, invDecay_, invRelease_, sustain_, atGate_;
};

// Share of the distance to the input that the filter covers per sample: about 0.133 for 1000 Hz at
// 44100.
double OnePoleCoef(double hz, int sampleRate) { return 1.0 - std::exp(-kTwoPi * hz / sampleRate); }

// Glide from a to b over duration, then hold b; exponential, as ears hear pitch and cutoff.
double Glide(double a, double b, double t, double duration) {
    // An end value of 0 means that no sweep was asked for, so the start value holds. From 440 to
    // 880 the halfway point is about 622 Hz, half an octave up, not 660.
    if (b <= 0 || a == b || duration <= 0) return a;
    if (t >= duration) return b;
    return a * std::pow(b / a, t / duration);
}

// Samples a note can be heard for: a plucked note (no sustain) held past its decay is
// silent from then on, however long it is held.
int64_t AudibleSamples(const Envelope& env, double gate, double sr) {
    double seconds = gate + env.release;
    // With an attack of 0.005, a decay of 0.05 and no sustain, a note held for 2 seconds renders
    // just 2426 samples at 44100 Hz. If the gate ends before the decay does, the level is still
    // above 0 and the release must be kept.
    if (env.sustain == 0 && gate >= env.attack + env.decay) seconds = env.attack + env.decay;
    return static_cast<int64_t>(std::ceil(seconds * sr));
}

// Oscillator output for one control block, in which the frequency is constant, so
// each sample's phase follows from the block's first one without a running sum.
template <Wave W>
void Oscillate(double phase0, double dt, double duty, int count, Noise& noise, float& held, float* buf) {
    const SineTable& sine = Sine();
    // A pulse that spends duty of its time at 1 and the rest at -1 averages 2 * duty - 1. Taking
    // that away centres the wave: a duty of 0.25 swings between 1.5 and -0.5, with mean 0.
    const double dutyDc = 2.0 * duty - 1.0;
    for (int j = 0; j < count; ++j) {
        double p = phase0 + j * dt;
        // Phases aren't negative here, so cutting off the whole part keeps p in the range from 0
        // to below 1 that the sine table needs.
        p -= static_cast<int64_t>(p);
        double v;
        if constexpr (W == Wave::Sine) {
            v = sine(p);
        } else if constexpr (W == Wave::Square) {
            // Phase counted from the falling edge: p2 passes through 0 when p reaches duty. The
            // two corrections have opposite signs because one edge rises and the other falls.
            double p2 = p + 1.0 - duty;
            if (p2 >= 1.0) p2 -= 1.0;
            v = (p < duty ? 1.0 : -1.0) + Blep(p, dt) - Blep(p2, dt) - dutyDc;
        } else if constexpr (W == Wave::Triangle) {
            double q = p + 0.25;  // start at the zero crossing
            if (q >= 1.0) q -= 1.0;
            // At p = 0, q is 0.25 and the value 0; at p = 0.25 it peaks at 1. The triangle has
            // corners but no jumps, so it needs no step correction.
            v = 1.0 - 4.0 * std::abs(q - 0.5);
        } else if constexpr (W == Wave::Saw) {
            double q = p + 0.5;  // start at the zero crossing
            if (q >= 1.0) q -= 1.0;
            v = 2.0 * q - 1.0 - Blep(q, dt);
        } else {
            // No pitch: plain white noise; with a pitch: a new value each period.
            if (dt <= 0 || p < dt) held = noise.Next();
            v = held;
        }
        buf[j] = static_cast<float>(v);
    }
}

template <Wave W> void RenderNoteAs(const NoteEvent& e, double startSec, double amp, int sampleRate, bool loop,
                                    std::vector<float>& mix, int64_t lo, int64_t hi) {
    // Plays one note or one echo of it. The wave is a template argument, so the choice of waveform
    // isn't repeated for each sample.
    const Sound& s = *e.sound;
    const int64_t n = static_cast<int64_t>(mix.size());
    if (n == 0 || amp == 0) return;
    const double sr = sampleRate;
    int64_t total = AudibleSamples(s.env, e.gate, sr);
    int64_t idx = std::llround(startSec * sr);
    // In a one-shot clip a start past the end is silent; in a loop it wraps round, so a late echo
    // sounds at the beginning.
    if (!loop && idx >= n) return;
    if (loop) idx %= n;
    // Only samples in [lo, hi) are written. A note that ends before the window or starts
    // after it is skipped; one that starts before it still runs from its start, so its
    // phase and filters reach the window exactly as in a render of the whole clip.
    const bool wraps = loop && idx + total > n;
    // A note that crosses the loop point touches both the end and the beginning of the mix, so the
    // simple interval test can't skip it. It's computed in full, and the mixing loop below picks
    // out the part within the window.
    if (!wraps) {
        if (idx >= hi || idx + total <= lo) return;
        total = std::min(total, hi - idx);
    }

    // The sweep is kept as a ratio, so it follows the played note: an instrument going from 200 to
    // 100 Hz ends at 200 when played at 400.
    double freqEnd = e.freq;
    if (s.hasPitchEnd && s.hasPitch)
        freqEnd = e.freq * (s.pitchEnd / s.pitch);
    else if (s.bend != 0)
        freqEnd = e.freq * std::exp2(s.bend / 12.0);
    const double sweep = s.sweep > 0 ? s.sweep : e.gate;
    // Glide holds the start value when the duration is 0. The floor of one sample lets the release
    // of a note with no gate still reach the end cutoff.
    const double filterTime = std::max(e.gate, 1.0 / sr);
    const EnvelopeShape envelope(s.env, e.gate, sr);

    Noise noise(e.seed);
    float held = noise.Next();
    double phase = 0;
    float lp = 0, hpLow = 0, lpA = 0, hpA = 0;
    const bool useLp = s.lowpass > 0, useHp = s.highpass > 0;
    float* out = mix.data();
    float buf[kControlBlock];

    for (int64_t b = 0; b < total; b += kControlBlock) {
        const int count = static_cast<int>(std::min<int64_t>(kControlBlock, total - b));
        const double t = b / sr;
        double f = Glide(e.freq, freqEnd, t, sweep);
        if (s.vibDepth > 0 && t > s.vibDelay) {
            double vt = t - s.vibDelay;
            // The vibrato grows to full depth over 0.15 seconds after its delay, so it sets in
            // without a sudden pitch wobble.
            double fadeIn = std::min(1.0, vt / 0.15);
            f *= std::exp2(s.vibDepth * fadeIn / 12.0 * std::sin(kTwoPi * s.vibRate * vt));
        }
        // Bend and vibrato can carry f past half the sample rate, so the step is capped at half a
        // cycle per sample.
        const double dt = std::min(f / sr, 0.5);
        Oscillate<W>(phase, dt, s.duty, count, noise, held, buf);
        // The phase carries over from block to block, so a change of frequency doesn't cause a
        // jump in the wave.
        phase += count * dt;
        phase -= static_cast<int64_t>(phase);

        // One-pole filters, written as blends so the loop-carried chain is one multiply-add.
        if (useLp) {
            // Without an end cutoff the coefficient is constant, so one exp call at the first
            // block is enough. The filter memory lp and hpLow lives outside the block loop and
            // must not be reset here.
            if (b == 0 || s.lowpassEnd > 0)
                lpA = static_cast<float>(OnePoleCoef(Glide(s.lowpass, s.lowpassEnd, t, filterTime), sampleRate));
            const float a = lpA, keep = 1.0f - a;
            for (int j = 0; j < count; ++j) buf[j] = lp = keep * lp + a * buf[j];
        }
        if (useHp) {
            if (b == 0 || s.highpassEnd > 0)
                hpA = static_cast<float>(OnePoleCoef(Glide(s.highpass, s.highpassEnd, t, filterTime), sampleRate));
            const float a = hpA, keep = 1.0f - a;
            for (int j = 0; j < count; ++j) {
                // hpLow follows the slow part of the signal; what's left after subtracting it is
                // the high part.
                hpLow = keep * hpLow + a * buf[j];
                buf[j] -= hpLow;
            }
        }
        // Within one stage the curve is smooth enough to draw straight across a block.
        const double first = static_cast<double>(b), last = static_cast<double>(b + count - 1);
        // If the stage changes inside a block, a straight line would cut the corner. A
        // 0.005-second attack ends at sample 220.5 at 44100 Hz, so the block from 192 to 223 is
        // worked out sample by sample.
        if (envelope.Stage(first) == envelope.Stage(last)) {
            const float e0 = static_cast<float>(amp * envelope(first));
            const float step = count > 1 ? static_cast<float>((amp * envelope(last) - e0) / (count - 1)) : 0.0f;
            for (int j = 0; j < count; ++j) buf[j] *= e0 + step * j;
        } else {
            for (int j = 0; j < count; ++j) buf[j] *= static_cast<float>(amp * envelope(first + j));
        }

        // Mix in, wrapping round the end of a loop.
        int j = 0;
        // Splits the block where the mix ends. With n = 100, idx = 90 and 32 samples, the first
        // run writes 10 and the second writes 22 from index 0. Clipping to lo and hi affects the
        // writing alone; idx and j advance by the full run, so the note keeps its place.
        while (j < count) {
            int run = static_cast<int>(std::min<int64_t>(count - j, n - idx));
            int64_t from = std::max(idx, lo), to = std::min(idx + run, hi);
            for (int64_t k = from; k < to; ++k) out[k] += buf[j + (k - idx)];
            j += run;
            idx += run;
            if (idx == n) {
                if (!loop) return;
                idx = 0;
            }
        }
    }
}

void RenderNote(const NoteEvent& e, double startSec, double amp, int sampleRate, bool loop, std::vector<float>& mix,
                int64_t lo, int64_t hi) {
    // Picks the instance of RenderNoteAs that matches the sound's waveform, once per played note.
    switch (e.sound->wave) {
        case Wave::Sine: return RenderNoteAs<Wave::Sine>(e, startSec, amp, sampleRate, loop, mix, lo, hi);
        case Wave::Square: return RenderNoteAs<Wave::Square>(e, startSec, amp, sampleRate, loop, mix, lo, hi);
        case Wave::Triangle: return RenderNoteAs<Wave::Triangle>(e, startSec, amp, sampleRate, loop, mix, lo, hi);
        case Wave::Saw: return RenderNoteAs<Wave::Saw>(e, startSec, amp, sampleRate, loop, mix, lo, hi);
        case Wave::Noise: return RenderNoteAs<Wave::Noise>(e, startSec, amp, sampleRate, loop, mix, lo, hi);
    }
}

// Adds every note, in recipe order, to the samples [lo, hi) of the mix.
void MixWindow(const RecipeParser& r, std::vector<float>& mix, int64_t lo, int64_t hi) {
    for (const NoteEvent& e : r.events) {
        double amp = e.sound->gain * e.velocity;
        // Pass 0 is the note itself and the others are its echoes. With an echoGain of 0.5 and 2
        // repeats, the levels are 1, 0.5 and 0.25 of the first.
        for (int k = 0; k <= e.sound->echoTimes; ++k) {
            RenderNote(e, e.start + k * e.sound->echoDelay, amp, r.sampleRate, r.loop, mix, lo, hi);
            amp *= e.sound->echoGain;
        }
    }
}

// Long clips (the music) are mixed in parallel windows of time. Each sample still sums
// the same contributions in the same order, so the result does not depend on how many
// threads ran, or whether any could be started at all.
void MixAll(const RecipeParser& r, std::vector<float>& mix) {
    const int64_t n = static_cast<int64_t>(mix.size());
    int lanes = 1;
    if (n > kParallelSeconds * r.sampleRate) {
        WorkerPool& pool = WorkerPool::Shared();
        lanes = std::clamp(pool.size() + 1, 1, static_cast<int>(kMaxThreads));
        if (lanes > 1) {
            // The end of one window is computed just like the start of the next, so windows meet
            // without gap or overlap and no two threads write the same sample. Multiplying before
            // dividing spreads the remainder: 100 samples on 3 lanes split at 33 and 66.
            pool.ParallelFor(lanes, [&](int i) { MixWindow(r, mix, n * i / lanes, n * (i + 1) / lanes); });
            return;
        }
    }
    MixWindow(r, mix, 0, n);
}

// Above the knee, tanh bends the curve towards kSynthCeiling. Its slope is 1 at the knee, so the
// bend joins the straight part without a kink, and the sign is put back at the end.
float SoftLimit(float x) {
    float a = std::abs(x);
    if (a <= kSoftKnee) return x;
    float room = kSynthCeiling - kSoftKnee;
    float y = kSoftKnee + room * std::tanh((a - kSoftKnee) / room);
    return x < 0 ? -y : y;
}

// The steps depend on their order. The offset goes first because it would distort the peak
// measurement, and limiting comes last because it must see the final level.
void Render(const RecipeParser& r, PcmClip& out) {
    const int64_t n = std::llround(r.lengthSeconds * r.sampleRate);
    std::vector<float> mix(static_cast<size_t>(n), 0.0f);
    MixAll(r, mix);
    if (r.loop && n > 0) {
        // A constant offset is seamless, but would waste headroom and thump on start/stop.
        double sum = 0;
        // The sum is a double because a float would lose small samples over a clip of millions.
        for (float v : mix) sum += v;
        float mean = static_cast<float>(sum / n);
        for (float& v : mix) v -= mean;
    }
    float scale = static_cast<float>(r.gain);
    // A given peak replaces the recipe's gain, except in a silent mix, where dividing by 0 is
    // avoided and the gain stays. A peakDb of -6 aims at about 0.5. SoftLimit still follows, so a
    // peak above the knee can come out lower than asked.
    if (r.hasPeak) {
        float peak = 0;
        for (float v : mix) peak = std::max(peak, std::abs(v));
        if (peak > 0) scale = static_cast<float>(std::pow(10.0, r.peakDb / 20.0)) / peak;
    }
    if (!r.loop) {
        // Tails cut by the clip's end fade out instead of stopping dead.
        int64_t fade = std::min<int64_t>(n / 4, std::llround(kEndFadeSeconds * r.sampleRate));
        // Works backwards from the last sample, which becomes 0. The fade is 441 samples at 44100
        // Hz, but at most a quarter of the clip, so very short sounds keep their start. Loops skip
        // it, since a fade would be heard at each turn.
        for (int64_t i = 0; i < fade; ++i) mix[n - 1 - i] *= static_cast<float>(i) / fade;
    }
    out = PcmClip{};
    out.sampleRate = r.sampleRate;
    out.channels = 1;
    out.loops = r.loop;
    out.samples.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        float y = SoftLimit(mix[i] * scale);
        // Converting NaN or an infinity to an integer is undefined, so such a sample becomes
        // silence.
        if (!std::isfinite(y)) y = 0;
        float scaled = y * 32767.0f;
        // The cast cuts towards zero, so adding half with the sample's sign rounds to the nearest
        // value: 16383.5 becomes 16384, and -16383.5 becomes -16384.
        out.samples[i] = static_cast<int16_t>(scaled + (scaled < 0 ? -0.5f : 0.5f));
    }
}

}  // namespace

// name only labels the error message. A recipe that fails to parse leaves out as it was. The
// nesting depth is measured on the raw text, before a JSON tree is built from it.
bool SynthesizeRecipe(const std::string& recipeJson, const std::string& name, PcmClip& out, std::string& error) {
    json root;
    if (JsonNestingDepth(recipeJson) > kMaxJsonDepth) {
        error = OneLine(name + ": bad JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        return false;
    }
    try {
        root = json::parse(recipeJson, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // The library's messages open with a tag such as "[json.exception.parse_error.101] "; the
        // text after it is what a recipe's writer needs.
        if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
            what = what.substr(close + 2);
        error = OneLine(name + ": bad JSON: " + what);
        return false;
    }
    // RecipeError isn't derived from std::exception, so it needs a handler of its own.
    try {
        RecipeParser parser(root);
        parser.Parse();
        Render(parser, out);
    } catch (const RecipeError& e) {
        error = OneLine(name + ": " + e.message);
        return false;
    } catch (const std::exception& e) {  // a json type slip, or no memory for the clip
        error = OneLine(name + ": " + e.what());
        return false;
    }
    return true;
}

bool SynthesizeFile(const std::string& path, PcmClip& out, std::string& error) {
    // The file name without folder and extension labels the messages, so "sound/jump.json" reports
    // as "jump".
    std::string name = std::filesystem::path(path).stem().string();
    std::string text, why;
    if (!ReadInputFile(path, text, why, 1u << 20)) {
        error = OneLine(name + ": " + why);
        return false;
    }
    return SynthesizeRecipe(text, name, out, error);
}

// Runs the full parse but renders nothing, so a mistake in any note gives false even when the
// length itself is readable. seconds is set on success alone, and the reason for a failure is
// dropped.
bool RecipeFileLength(const std::string& path, double& seconds) {
    std::string text, why;
    if (!ReadInputFile(path, text, why, 1u << 20) || JsonNestingDepth(text) > kMaxJsonDepth) return false;
    try {
        json root = json::parse(text, nullptr, true, /*ignore_comments=*/true);
        RecipeParser parser(root);
        parser.Parse();
        seconds = parser.lengthSeconds;
        return true;
    } catch (const RecipeError&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteWav(const PcmClip& clip, const std::string& path) {
    if (clip.channels <= 0 || clip.sampleRate <= 0) return false;
    std::ofstream f(path, std::ios::binary);
    if (!f) return false;
    // Writes the lowest byte first, as WAV demands, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        f.write(b, 4);
    };
    auto u16 = [&](uint16_t v) {
        char b[2] = {char(v), char(v >> 8)};
        f.write(b, 2);
    };
    // Sizes in the header are 32-bit. The longest clip rendered here, 600 seconds of mono at
    // 192000 Hz, takes 230400000 bytes and fits.
    const uint32_t dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
    f.write("RIFF", 4);
    // Counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk, 8 of the data
    // chunk's header, then the samples.
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // integer PCM
    u16(static_cast<uint16_t>(clip.channels));
    u32(static_cast<uint32_t>(clip.sampleRate));
    // Bytes per second, then bytes per frame: 88200 and 2 for mono at 44100 Hz.
    u32(static_cast<uint32_t>(clip.sampleRate * clip.channels * 2));
    u16(static_cast<uint16_t>(clip.channels * 2));
    u16(16);
    f.write("data", 4);
    u32(dataBytes);
    for (int16_t s : clip.samples) u16(static_cast<uint16_t>(s));
    // A stream that has failed stays failed, so this one check after the flush also covers the
    // writes before it.
    return static_cast<bool>(f.flush());
}

}  // namespace engine
