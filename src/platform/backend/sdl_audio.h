// The sound card behind AudioSource, over SDL2_mixer. Each playing source owns a mixer
// channel; one-shots take any free channel. Without a sound device nothing is installed
// and the game plays silently.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

struct Mix_Chunk;

namespace engine {

// The one line the game logs when it has to play without sound.
inline constexpr const char* kNoSound = "Sound is off: no audio device";

class SdlAudioDevice : public AudioDevice {
public:
    // Opens the default device; null (and *error) when there is none.
    static std::unique_ptr<SdlAudioDevice> Open(std::string* error);
    ~SdlAudioDevice() override;

    void Play(AudioSource& s, bool oneShot, const AudioClip* clip, float volume) override;
    void Stop(AudioSource& s) override;
    void SetVolume(AudioSource& s, float volume) override;
    void SetListenerVolume(float v) override;
    void ClipReady(const AudioClip* clip) override;

    // Starts on the device the sources that were already playing before it was installed.
    void Adopt(Engine& e);
    // Mixer chunk of a clip, made on first use (16-bit WAV in memory, converted by the mixer).
    Mix_Chunk* ChunkFor(const AudioClip* clip);

private:
    SdlAudioDevice() = default;
    struct Channel {
        Ref<AudioSource> owner;  // null for one-shots
        float volume = 0;        // the source's part, before the listener's
    };
    bool Owns(const AudioSource& s) const;
    void ApplyVolume(int ch);
    std::map<const AudioClip*, Mix_Chunk*> chunks_;
    // Sources played while their clip was still being made, started when it is ready.
    struct Waiting {
        Ref<AudioSource> source;
        bool oneShot = false;
        const AudioClip* clip = nullptr;
        float volume = 0;
    };
    std::vector<Waiting> waiting_;
    std::vector<Channel> channels_;
    float listener_ = 1;
};

// A 16-bit PCM WAV file image of a clip.
std::vector<unsigned char> WavBytes(const PcmClip& clip);

// Gives the engine's sound service the default device; without one, logs the game's line and
// plays on silently.
void OpenSoundFor(Engine& e);

}  // namespace engine
