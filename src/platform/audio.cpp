/*
 * Finds sounds by name, synthesizing them from recipe files, and keeps the playing state of audio
 * sources. The service owns and caches the clips, while sources and scene fields hold plain
 * pointers into that cache. A source counts its position with the frame clock and passes its calls
 * on to the device if there is one, so isPlaying and time work in silence too.
 */
#include "platform/audio.h"
#include <nlohmann/json.hpp>
#include "platform/engine.h"
#include "platform/worker_pool.h"

namespace engine {

const AudioClip* AudioService::Find(const std::string& name) {
    auto it = clips.find(name);
    if (it != clips.end()) return it->second.get();
    const std::string path = soundDir + "/" + name + ".json";
    double seconds = 0;
    if (deferLongClips > 0 && RecipeFileLength(path, seconds) && seconds > deferLongClips) {
        auto c = std::make_unique<AudioClip>();
        c->name = name;
        c->length = static_cast<float>(seconds);
        c->pending = true;
        AudioClip* raw = c.get();
        // Stored before the job is submitted, so another Find for this name returns the same clip
        // instead of starting a second job. Its length is already known, which lets sources time
        // it meanwhile.
        clips[name] = std::move(c);
        WorkerPool::Shared().Submit([this, raw, path] {
            auto pcm = std::make_shared<PcmClip>();
            std::string err;
            if (SynthesizeFile(path, *pcm, err)) {
                raw->pcm = std::move(pcm);
            } else {
                lastError = err;
                if (Engine* e = Engine::current()) e->Log(err);
            }
            // Cleared after pcm is set, so whoever sees pending false also sees the samples. After
            // a failure it is cleared too, with pcm still null.
            raw->pending = false;
            if (device) device->ClipReady(raw);
        });
        return raw;
    }
    auto pcm = std::make_shared<PcmClip>();
    std::string err;
    if (!SynthesizeFile(path, *pcm, err)) {
        if (Engine* e = Engine::current()) e->Log(err);
        lastError = err;
        return nullptr;
    }
    auto c = std::make_unique<AudioClip>();
    c->name = name;
    c->length = pcm->lengthSeconds();
    c->pcm = std::move(pcm);
    const AudioClip* raw = c.get();
    clips[name] = std::move(c);
    return raw;
}

namespace detail {
bool ReadClipRef(const json& j, const AudioClip*& out, LoadContext& ctx) {
    if (j.is_null()) {
        out = nullptr;
        return true;
    }
    if (!j.is_string()) return ctx.Fail("expected a sound name");
    Engine* e = Engine::current();
    AudioService* as = e ? e->service<AudioService>() : nullptr;
    if (!as) {
        // Without the sound service (bare tests) a clip is a silent record of one second.
        static std::map<std::string, std::unique_ptr<AudioClip>> bare;
        auto& c = bare[j.get<std::string>()];
        if (!c) {
            c = std::make_unique<AudioClip>();
            c->name = j.get<std::string>();
            c->length = 1;
        }
        out = c.get();
        return true;
    }
    // Keeps the text of an earlier failure out of the message below.
    as->lastError.clear();
    out = as->Find(j.get<std::string>());
    // The recipe's own complaint says what to mend.
    if (!out)
        return ctx.Fail("unknown sound '" + j.get<std::string>() + "'" +
                        (as->lastError.empty() ? std::string() : " (" + as->lastError + ")"));
    return true;
}
json WriteClipRef(const AudioClip* c) { return c ? json(c->name) : json(nullptr); }
}  // namespace detail

static AudioService* Service() {
    Engine* e = Engine::current();
    return e ? e->service<AudioService>() : nullptr;
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    position_ = 0;
    // A muted source still counts as playing; only the device is not told.
    if (auto* s = Service(); s && s->device && !mute) s->device->Play(*this, false, clip, volume);
}

void AudioSource::Stop() {
    if (!playing_) return;
    playing_ = false;
    position_ = 0;
    if (auto* s = Service(); s && s->device) s->device->Stop(*this);
}

void AudioSource::PlayOneShot(const AudioClip* c, float volumeScale) {
    if (!c) return;
    // A one-shot leaves playing_ and position_ alone, so isPlaying does not report it.
    if (auto* s = Service(); s && s->device && !mute) s->device->Play(*this, true, c, volume * volumeScale);
}

void AudioSource::SetVolume(float v) {
    volume = Clamp01(v);
    if (auto* s = Service(); s && s->device && playing_) s->device->SetVolume(*this, volume);
}

void AudioSource::OnEnable() {
    // awokePlay_ is not reset, so only the first enabling starts the sound; OnDisable stops it and
    // enabling again does not restart it.
    if (playOnAwake && !awokePlay_) {
        awokePlay_ = true;
        Play();
    }
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::Update() {
    if (!playing_ || !clip) return;
    position_ += Time::deltaTime() * pitch;
    if (position_ >= clip->length) {
        // A clip of length 0 ends even when set to loop, since subtracting 0 would never bring the
        // position down.
        if (loop && clip->length > 0) {
            while (position_ >= clip->length) position_ -= clip->length;
        } else {
            playing_ = false;
            position_ = 0;
        }
    }
}

float AudioListener::volume() {
    auto* s = Service();
    return s ? s->listenerVolume : 1.0f;
}

void AudioListener::SetVolume(float v) {
    auto* s = Service();
    if (!s) return;
    s->listenerVolume = Clamp01(v);
    if (s->device) s->device->SetListenerVolume(s->listenerVolume);
}

}  // namespace engine
