// Sound: clips (synthesized from recipes in content/sound/), sources and the listener.
// Sources keep their playing state with the frame clock, so the game behaves the same
// with or without a sound card; a device backend mirrors what they do.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/synth.h"

namespace engine {

struct AudioClip {
    std::string name;
    float length = 0;  // seconds
    std::shared_ptr<PcmClip> pcm;
    mutable void* backendChunk = nullptr;
    std::atomic<bool> pending{false};  // its samples are still being made (see AudioService::deferLongClips)
};

class AudioSource;

// What a sound device does with sources; absent means silent play.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual void Play(AudioSource& s, bool oneShot, const AudioClip* clip, float volume) = 0;
    virtual void Stop(AudioSource& s) = 0;
    virtual void SetVolume(AudioSource& s, float volume) = 0;  // source volume x listener volume
    virtual void SetListenerVolume(float v) = 0;
    // A clip whose samples were still being made when it was played now has them.
    virtual void ClipReady(const AudioClip*) {}
};

struct AudioService {
    std::string soundDir;
    std::map<std::string, std::unique_ptr<AudioClip>> clips;
    std::unique_ptr<AudioDevice> device;
    float listenerVolume = 1;
    const AudioClip* Find(const std::string& name);  // synthesizes on first use
    std::string lastError;                           // why the last Find made no clip
    // A host with one thread (a browser page) cannot render the music beside the scene that
    // loads it: clips longer than this many seconds are then rendered by a job of the worker
    // pool (in the frames' spare time there), and a source that plays one meanwhile starts
    // when it is ready. 0: every clip is rendered at once. The service must outlive the job.
    double deferLongClips = 0;
};

class AudioSource : public Component {
public:
    const AudioClip* clip = nullptr;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    void Play();
    void Stop();
    void Pause() { Stop(); }
    void PlayOneShot(const AudioClip* c, float volumeScale = 1);
    bool isPlaying() const { return playing_; }
    float time() const { return position_; }
    void SetVolume(float v);
    int channel = -1;  // used by the device backend

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;  // advances the playing state

    static void reflect(Reflector<AudioSource>& r) {
        r.field("clip", &AudioSource::clip)
            .field("volume", &AudioSource::volume)
            .field("loop", &AudioSource::loop)
            .field("playOnAwake", &AudioSource::playOnAwake)
            .field("mute", &AudioSource::mute)
            .method("Play", &AudioSource::Play)
            .method("Stop", &AudioSource::Stop);
    }

private:
    bool playing_ = false;
    float position_ = 0;
    bool awokePlay_ = false;
};

struct AudioListener {
    static float volume();
    static void SetVolume(float v);
};

}  // namespace engine
