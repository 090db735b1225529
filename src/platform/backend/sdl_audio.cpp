/*
 * Plays AudioSource sounds through SDL_mixer. Play turns a clip into a mixer chunk by way of an
 * in-memory WAV, caches it, and starts it on a free channel; a clip still being made is queued in
 * waiting_ until ClipReady. channels_ runs parallel to the mixer's channels and records who owns
 * each one and how loud it is, so that a source acts only on a channel it still holds.
 * OpenSoundFor installs the device first and then starts the sources that were already playing.
 */
#include "platform/backend/sdl_audio.h"
#include "platform/engine.h"

#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Both the mixer's channel count and the size of channels_, so one index serves both; it also
// limits how many sounds play at once.
constexpr int kChannels = 32;

// Low byte first on any machine, as WAV wants: 0x1234 becomes 34 12.
void Put16(std::vector<unsigned char>& b, uint16_t v) {
    b.push_back(v & 0xff);
    b.push_back(v >> 8);
}
void Put32(std::vector<unsigned char>& b, uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
}  // namespace

// A 44-byte header and then the samples. For 200 samples, data is 400, the RIFF size 436 and the
// whole image 444 bytes.
std::vector<unsigned char> WavBytes(const PcmClip& clip) {
    std::vector<unsigned char> b;
    uint32_t data = static_cast<uint32_t>(clip.samples.size() * 2);
    int ch = std::max(1, clip.channels);
    b.reserve(44 + data);
    for (char c : {'R', 'I', 'F', 'F'}) b.push_back(c);
    // The RIFF size leaves out the tag and the size field themselves, 8 of the 44 header bytes.
    Put32(b, 36 + data);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(c);
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, static_cast<uint16_t>(ch));
    Put32(b, static_cast<uint32_t>(clip.sampleRate));
    // Bytes per second: 44100 Hz in stereo gives 44100 * 2 * 2 = 176400.
    Put32(b, static_cast<uint32_t>(clip.sampleRate * ch * 2));
    Put16(b, static_cast<uint16_t>(ch * 2));
    Put16(b, 16);
    for (char c : {'d', 'a', 't', 'a'}) b.push_back(c);
    Put32(b, data);
    for (int16_t s : clip.samples) Put16(b, static_cast<uint16_t>(s));
    return b;
}

namespace {
// ALSA's library writes every failed step of finding a sound card to standard error. SDL
// loads it by itself; the game loads the same library first, only to give it a handler that
// keeps quiet, so a machine without a sound card gets the game's one line instead.
extern "C" void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietAlsa() {
#if !defined(__EMSCRIPTEN__)  // a page has no ALSA, and no libraries to load at run time
    static bool done = false;
    if (done) return;
    // Set before the load, so a machine without the library is not asked again.
    done = true;
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) set(QuietAlsaError);
        // The library stays loaded for SDL to use.
#endif
}
}  // namespace

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(std::string* error) {
    QuietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        if (error) *error = kNoSound;
        return nullptr;
    }
    // 1024 sample frames at 44100 Hz make a buffer of about 23 ms.
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        if (error) *error = kNoSound;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    Mix_AllocateChannels(kChannels);
    std::unique_ptr<SdlAudioDevice> d(new SdlAudioDevice());
    d->channels_.resize(kChannels);
    return d;
}

// Undoes Open in reverse: channels fall silent before their chunks are freed, and the mixer closes
// before SDL's audio does.
SdlAudioDevice::~SdlAudioDevice() {
    Mix_HaltChannel(-1);
    for (auto& [clip, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Mix_Chunk* SdlAudioDevice::ChunkFor(const AudioClip* clip) {
    if (!clip || !clip->pcm || clip->pcm->samples.empty()) return nullptr;
    auto it = chunks_.find(clip);
    if (it != chunks_.end()) return it->second;
    // The mixer converts a WAV to the device's rate and channels; it keeps its own copy.
    std::vector<unsigned char> wav = WavBytes(*clip->pcm);
    Mix_Chunk* c = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    // A failed load is stored as null too, so it is not tried again on each Play.
    chunks_[clip] = c;
    return c;
}

// s.channel can be out of date, because the mixer hands a finished channel to the next sound; the
// owner recorded there decides.
bool SdlAudioDevice::Owns(const AudioSource& s) const {
    return s.channel >= 0 && s.channel < static_cast<int>(channels_.size()) && channels_[s.channel].owner.get() == &s;
}

void SdlAudioDevice::ApplyVolume(int ch) {
    float v = Clamp01(channels_[ch].volume * listener_);
    // A source at 0.5 under a listener at 0.5 gives 0.25 * 128 = 32.
    Mix_Volume(ch, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

void SdlAudioDevice::Play(AudioSource& s, bool oneShot, const AudioClip* clip, float volume) {
    if (clip && clip->pending) {
        // A source has one main sound, so a new Play replaces its queued one; one-shots pile up.
        if (!oneShot)
            waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                          [&](const Waiting& w) { return !w.oneShot && w.source.get() == &s; }),
                           waiting_.end());
        waiting_.push_back({Ref<AudioSource>(&s), oneShot, clip, volume});
        return;
    }
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    if (!oneShot && Owns(s)) Mix_HaltChannel(s.channel);  // Play restarts the source's sound
    // The first -1 asks for any free channel; the last argument is -1 to loop without end, 0 to
    // play once. With no channel free the result is -1 and the sound is dropped.
    int ch = Mix_PlayChannel(-1, chunk, !oneShot && s.loop ? -1 : 0);
    if (ch < 0 || ch >= static_cast<int>(channels_.size())) return;
    // Overwriting the owner also ends the claim of whichever source used this channel before.
    channels_[ch].owner = oneShot ? Ref<AudioSource>() : Ref<AudioSource>(&s);
    channels_[ch].volume = volume;
    // A mixer channel keeps the volume of its previous sound, so it is set anew for each one.
    ApplyVolume(ch);
    if (!oneShot) s.channel = ch;
}

void SdlAudioDevice::ClipReady(const AudioClip* clip) {
    // Entries leave waiting_ before any is played, since Play may add to waiting_ and upset the
    // loop.
    std::vector<Waiting> ready;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->clip == clip) {
            ready.push_back(std::move(*it));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    // Only what still plays, at the volume it has now.
    for (Waiting& w : ready)
        if (AudioSource* s = w.source.get(); s && (w.oneShot || s->isPlaying()) && !s->mute)
            Play(*s, w.oneShot, clip, w.oneShot ? w.volume : s->volume);
}

// Queued plays go as well, or the sound would start after the stop once its clip is ready.
// One-shots, queued or sounding, are left alone.
void SdlAudioDevice::Stop(AudioSource& s) {
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [&](const Waiting& w) { return !w.oneShot && w.source.get() == &s; }),
                   waiting_.end());
    if (Owns(s)) {
        Mix_HaltChannel(s.channel);
        channels_[s.channel].owner.reset();
    }
    s.channel = -1;
}

void SdlAudioDevice::SetVolume(AudioSource& s, float volume) {
    if (!Owns(s)) return;
    channels_[s.channel].volume = volume;
    ApplyVolume(s.channel);
}

void SdlAudioDevice::SetListenerVolume(float v) {
    listener_ = Clamp01(v);
    // The stored per-channel volumes let sounds already playing, one-shots included, follow the
    // new level.
    for (int ch = 0; ch < static_cast<int>(channels_.size()); ++ch) ApplyVolume(ch);
}

void SdlAudioDevice::Adopt(Engine& e) {
    // The listener's level comes first, so adopted sounds start at the right loudness.
    if (auto* as = e.service<AudioService>()) SetListenerVolume(as->listenerVolume);
    for (AudioSource* s : e.FindObjectsOfType<AudioSource>())
        if (s->isPlaying() && s->clip && !s->mute) Play(*s, false, s->clip, s->volume);
}

void OpenSoundFor(Engine& e) {
    auto* as = e.service<AudioService>();
    if (!as) return;
    std::string error;
    if (auto dev = SdlAudioDevice::Open(&error)) {
        // Taken before the move empties dev; Adopt belongs to SdlAudioDevice.
        SdlAudioDevice* raw = dev.get();
        as->device = std::move(dev);
        raw->Adopt(e);
    } else {
        e.Log(error);
    }
}

}  // namespace engine
