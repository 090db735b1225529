/*
 * Simulates particles on the CPU, measures the box that encloses them, and converts their settings
 * to and from JSON. Play and Stop set two flags: emitting_ lets Update spawn newcomers, while
 * playing_ keeps the simulation running until the last particle has died. Each Update ages and
 * moves the living, then turns the emission rate into a whole number for Emit. Positions are
 * stored in the space chosen by main.simulationSpace, so readers go through WorldPosition to place
 * them. The codecs at the end pair a strict key reader with a writer for each settings struct.
 */
#include "platform/particles.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include "platform/reflect_fields.h"

namespace engine {

// ---- start colour ----------------------------------------------------------------------------

Rgba MinMaxGradient::Evaluate(float time, float lerp) const {
    // Gradient and RandomColor sample alike here; the difference lies in Emit, which passes a
    // random number as time for RandomColor and the cycle position for Gradient.
    switch (mode) {
        case ParticleGradientMode::Gradient: return gradient.Evaluate(time);
        case ParticleGradientMode::TwoColors: return Lerp(colorMin, colorMax, Clamp01(lerp));
        case ParticleGradientMode::TwoGradients:
            return Lerp(gradientMin.Evaluate(time), gradientMax.Evaluate(time), Clamp01(lerp));
        case ParticleGradientMode::RandomColor: return gradient.Evaluate(time);
        case ParticleGradientMode::Color: break;
    }
    return color;
}

// ---- the system --------------------------------------------------------------------------------

namespace {
// Without a current engine there is no generator, so the midpoint 0.5 is returned and results
// become fixed.
float Uniform01() {
    Engine* e = Engine::current();
    return e ? std::uniform_real_distribution<float>(0.0f, 1.0f)(e->rng) : 0.5f;
}
uint32_t RandomWord() {
    Engine* e = Engine::current();
    return e ? static_cast<uint32_t>(e->rng()) : 0u;
}
}  // namespace

void ParticleSystem::Awake() {
    if (main.playOnAwake) Play();
}

// Time restarts only from a full stop. While old particles are still alive playing_ is true, so
// emission resumes at the current point of the cycle.
void ParticleSystem::Play() {
    if (!playing_) time_ = 0;
    playing_ = true;
    emitting_ = true;
}

// Without clear, living particles play out their lifetimes: playing_ stays true and Update drops
// it once the list is empty.
void ParticleSystem::Stop(bool clear) {
    emitting_ = false;
    if (clear) Clear();
    if (particles_.empty()) playing_ = false;
}

void ParticleSystem::Clear() { particles_.clear(); }

// Gives the emitter's origin in the space particles are stored in. WorldPosition applies the
// reverse mapping, so the two switches must change together.
Vec3 ParticleSystem::SpawnPosition() const {
    switch (main.simulationSpace) {
        case ParticleSystemSimulationSpace::World: return transform()->position();
        case ParticleSystemSimulationSpace::Custom:
            if (Transform* t = main.customSimulationSpace.get())
                return t->InverseTransformPoint(transform()->position());
            return transform()->position();
        case ParticleSystemSimulationSpace::Local: break;
    }
    return {0, 0, 0};
}

void ParticleSystem::Emit(int count) {
    // The cap trims the request: with maxParticles 100 and 95 alive, Emit(20) adds 5. The outer
    // max keeps room at zero when the limit was lowered below the live count.
    int room = std::max(0, main.maxParticles - particleCount());
    count = std::min(count, room);
    // Fraction of the cycle used to sample the start colour; a zero duration gives 0 instead of
    // dividing by zero.
    float t = main.duration > 0 ? Clamp01(time_ / main.duration) : 0;
    for (int i = 0; i < count; ++i) {
        Particle p;
        p.position = SpawnPosition();
        // Uniform direction on the unit sphere.
        float u = Uniform01() * 2 - 1, a = Uniform01() * 6.2831853f;
        // Radius of the sphere's slice at height u, for example 0.8 at u = 0.6. The max keeps
        // rounding from handing sqrt a negative number.
        float s = std::sqrt(std::max(0.0f, 1 - u * u));
        Vec3 dir{s * std::cos(a), u, s * std::sin(a)};
        // World-space velocities need the emitter's rotation now. In Local space the transform is
        // applied later, by WorldPosition, so rotating here would count it twice.
        if (main.simulationSpace == ParticleSystemSimulationSpace::World) dir = transform()->rotation() * dir;
        p.velocity = dir * main.startSpeed;
        p.startLifetime = p.remainingLifetime = main.startLifetime;
        p.size = main.startSize;
        p.randomSeed = RandomWord();
        // Only the low 24 bits are used, since a float holds integers of that size exactly. The
        // result runs from 0 to 1 inclusive and can be derived again from the stored seed.
        float pick = static_cast<float>(p.randomSeed & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
        p.color = main.startColor.mode == ParticleGradientMode::RandomColor ? main.startColor.Evaluate(pick)
                                                                            : main.startColor.Evaluate(t, pick);
        particles_.push_back(p);
    }
    // A burst on a stopped system must set playing_, or Update would return early and the
    // particles would hang frozen. emitting_ is untouched, so the system stops again when they
    // die.
    if (count > 0) playing_ = true;
}

void ParticleSystem::Update() {
    float dt = Time::deltaTime();
    if (!playing_) return;
    // Age and move what lives, then emit the newcomers of this frame.
    Vec3 g = Vec3{0, -9.81f, 0} * main.gravityModifier;
    // Compacts the survivors in place, keeping their order. keep never passes i, so no unread
    // particle is overwritten.
    size_t keep = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle& p = particles_[i];
        p.remainingLifetime -= dt;
        if (p.remainingLifetime <= 0) continue;
        // Velocity is updated before position, so this frame's gravity already affects this
        // frame's move.
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        particles_[keep++] = p;
    }
    particles_.resize(keep);
    if (emitting_) {
        time_ += dt;
        if (main.duration > 0 && time_ >= main.duration) {
            if (main.loop) {
                // Keeps the overshoot so that loops don't drift: with duration 5, a time of 5.1
                // becomes 0.1.
                time_ = std::fmod(time_, main.duration);
            } else {
                time_ = main.duration;
                // Only later frames are affected; the emission step below still runs for this one,
                // with time_ held at the end of the cycle.
                emitting_ = false;
            }
        }
        if (emission.enabled && emission.rateOverTime > 0) {
            // Carries the fractional particle between frames. At rate 10 and dt 0.016 each frame
            // adds 0.16, so the seventh reaches 1.12, emits one and keeps 0.12.
            emitCarry_ += emission.rateOverTime * dt;
            int n = static_cast<int>(emitCarry_);
            emitCarry_ -= static_cast<float>(n);
            Emit(n);
        }
    }
    if (!emitting_ && particles_.empty()) playing_ = false;
}

// Copies at most size particles in storage order and returns the number written, which is 0 for a
// null buffer or a size of zero or less.
int ParticleSystem::GetParticles(Particle* out, int size) const {
    int n = std::min(size, particleCount());
    if (n <= 0 || !out) return 0;
    std::copy(particles_.begin(), particles_.begin() + n, out);
    return n;
}

int ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    out = particles_;
    return particleCount();
}

// Replaces the whole list, cut to maxParticles. Positions must already be in the simulation space,
// and playing_ is unchanged, so on a stopped system the particles stay still.
void ParticleSystem::SetParticles(const Particle* in, int count) {
    count = std::clamp(count, 0, std::max(0, main.maxParticles));
    particles_.assign(in, in + count);
}

Vec3 ParticleSystem::WorldPosition(const Particle& p) const {
    switch (main.simulationSpace) {
        case ParticleSystemSimulationSpace::World: return p.position;
        case ParticleSystemSimulationSpace::Custom:
            if (Transform* t = main.customSimulationSpace.get()) return t->TransformPoint(p.position);
            return p.position;
        case ParticleSystemSimulationSpace::Local: break;
    }
    return transform()->TransformPoint(p.position);
}

ParticleSystemRenderer* ParticleSystem::renderer() const { return GetComponent<ParticleSystemRenderer>(); }

Bounds ParticleSystemRenderer::bounds() const {
    Bounds b;
    b.center = transform()->position();
    auto* ps = GetComponent<ParticleSystem>();
    // With nothing alive the box stays at the object's position with its default size.
    if (!ps || ps->particleCount() == 0) return b;
    std::vector<Particle> live;
    ps->GetParticles(live);
    bool first = true;
    for (const Particle& p : live) {
        Bounds one(ps->WorldPosition(p), Vec3{p.size, p.size, p.size});
        // The first particle replaces the initial box; merging instead would stretch the result
        // back to the emitter even when all particles are far away.
        if (first)
            b = one;
        else
            b.Encapsulate(one);
        first = false;
    }
    return b;
}

// ---- scene file forms ------------------------------------------------------------------------

namespace {
// Reads the keys of an object into fields; unknown keys are errors naming the key.
template <class Fields> bool ReadKeys(const json& j, LoadContext& c, Fields&& fields) {
    if (!j.is_object()) return c.Fail("expected an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        int r = fields(it.key(), it.value());
        if (r < 0) return false;
        if (r == 0) return c.Fail("unknown key \"" + it.key() + "\"");
    }
    return true;
}
template <class V> int Key(const json& v, V& out, LoadContext& c) { return FieldCodec<V>::Read(v, out, c) ? 1 : -1; }
}  // namespace

bool FieldCodec<MinMaxGradient>::Read(const json& j, MinMaxGradient& v, LoadContext& c) {
    if (!j.is_object()) {
        // A bare colour is shorthand for the whole struct, so earlier gradients and mode are reset
        // first.
        v = MinMaxGradient{};
        return FieldCodec<Rgba>::Read(j, v.color, c);
    }
    return ReadKeys(j, c, [&](const std::string& k, const json& x) -> int {
        if (k == "mode") return Key(x, v.mode, c);
        if (k == "color") return Key(x, v.color, c);
        if (k == "colorMin") return Key(x, v.colorMin, c);
        if (k == "colorMax") return Key(x, v.colorMax, c);
        if (k == "gradient") return Key(x, v.gradient, c);
        if (k == "gradientMin") return Key(x, v.gradientMin, c);
        if (k == "gradientMax") return Key(x, v.gradientMax, c);
        return 0;
    });
}

json FieldCodec<MinMaxGradient>::Write(const MinMaxGradient& v) {
    // Uses the shorthand form, so in Color mode the other colours and the gradients are not saved.
    if (v.mode == ParticleGradientMode::Color) return FieldCodec<Rgba>::Write(v.color);
    return json{{"mode", static_cast<int>(v.mode)},
                {"color", FieldCodec<Rgba>::Write(v.color)},
                {"colorMin", FieldCodec<Rgba>::Write(v.colorMin)},
                {"colorMax", FieldCodec<Rgba>::Write(v.colorMax)},
                {"gradient", FieldCodec<Gradient>::Write(v.gradient)},
                {"gradientMin", FieldCodec<Gradient>::Write(v.gradientMin)},
                {"gradientMax", FieldCodec<Gradient>::Write(v.gradientMax)}};
}

bool FieldCodec<ParticleMainModule>::Read(const json& j, ParticleMainModule& v, LoadContext& c) {
    return ReadKeys(j, c, [&](const std::string& k, const json& x) -> int {
        if (k == "duration") return Key(x, v.duration, c);
        if (k == "loop") return Key(x, v.loop, c);
        if (k == "startLifetime") return Key(x, v.startLifetime, c);
        if (k == "startSpeed") return Key(x, v.startSpeed, c);
        if (k == "startSize") return Key(x, v.startSize, c);
        if (k == "startColor") return Key(x, v.startColor, c);
        if (k == "maxParticles") return Key(x, v.maxParticles, c);
        if (k == "simulationSpace") return Key(x, v.simulationSpace, c);
        if (k == "customSimulationSpace") return Key(x, v.customSimulationSpace, c);
        if (k == "playOnAwake") return Key(x, v.playOnAwake, c);
        if (k == "gravityModifier") return Key(x, v.gravityModifier, c);
        return 0;
    });
}

// Each key written here must also be known to Read above, which rejects unknown ones; add new
// fields to both.
json FieldCodec<ParticleMainModule>::Write(const ParticleMainModule& v) {
    return json{{"duration", v.duration},
                {"loop", v.loop},
                {"startLifetime", v.startLifetime},
                {"startSpeed", v.startSpeed},
                {"startSize", v.startSize},
                {"startColor", FieldCodec<MinMaxGradient>::Write(v.startColor)},
                {"maxParticles", v.maxParticles},
                {"simulationSpace", static_cast<int>(v.simulationSpace)},
                {"customSimulationSpace", FieldCodec<Ref<Transform>>::Write(v.customSimulationSpace)},
                {"playOnAwake", v.playOnAwake},
                {"gravityModifier", v.gravityModifier}};
}

bool FieldCodec<ParticleEmissionModule>::Read(const json& j, ParticleEmissionModule& v, LoadContext& c) {
    return ReadKeys(j, c, [&](const std::string& k, const json& x) -> int {
        if (k == "enabled") return Key(x, v.enabled, c);
        if (k == "rateOverTime") return Key(x, v.rateOverTime, c);
        return 0;
    });
}

json FieldCodec<ParticleEmissionModule>::Write(const ParticleEmissionModule& v) {
    return json{{"enabled", v.enabled}, {"rateOverTime", v.rateOverTime}};
}

}  // namespace engine
