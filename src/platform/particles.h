// Particle systems as data: an emitter with the usual main settings, live particles that
// code may read and write back, and the renderer that gives the effect its place in the
// drawing order. The drawing itself belongs to the backend renderer: each live particle is
// a round dot of `size` world units in `color` at WorldPosition(), fading out over the last
// half of its life, drawn at its renderer's place in the sorting order.
#pragma once

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/render_model.h"

namespace engine {

// How a start colour is chosen (values as scenes store them).
enum class ParticleGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3, RandomColor = 4 };

// A start-colour description: one colour, a gradient, a pick between two colours or two
// gradients, or a random point of a gradient.
struct MinMaxGradient {
    ParticleGradientMode mode = ParticleGradientMode::Color;
    Rgba color = Rgba::white();
    Rgba colorMin = Rgba::white(), colorMax = Rgba::white();
    Gradient gradient, gradientMin, gradientMax;

    MinMaxGradient() = default;
    MinMaxGradient(Rgba c) : color(c) {}
    MinMaxGradient(Rgba lo, Rgba hi) : mode(ParticleGradientMode::TwoColors), colorMin(lo), colorMax(hi) {}
    MinMaxGradient(const Gradient& g) : mode(ParticleGradientMode::Gradient), gradient(g) {}
    MinMaxGradient(const Gradient& lo, const Gradient& hi)
        : mode(ParticleGradientMode::TwoGradients), gradientMin(lo), gradientMax(hi) {}

    // `time` in 0..1 along the gradients; `lerp` in 0..1 between the two ends of a pair.
    Rgba Evaluate(float time, float lerp = 0) const;
};

enum class ParticleSystemSimulationSpace { Local = 0, World = 1, Custom = 2 };

struct ParticleMainModule {
    float duration = 5;
    bool loop = true;
    float startLifetime = 5;
    float startSpeed = 5;
    float startSize = 1;
    MinMaxGradient startColor;
    int maxParticles = 1000;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    Ref<Transform> customSimulationSpace;
    bool playOnAwake = true;
    float gravityModifier = 0;
};

struct ParticleEmissionModule {
    bool enabled = true;
    float rateOverTime = 10;
};

// ---- scene file forms --------------------------------------------------------------------

// A colour ([r,g,b,a] or "#rrggbb") or {"mode", "color", "colorMin", "colorMax", "gradient",
// "gradientMin", "gradientMax"}.
template <> struct FieldCodec<MinMaxGradient> {
    static bool Read(const json& j, MinMaxGradient& v, LoadContext& c);
    static json Write(const MinMaxGradient& v);
};
// {"duration": 5, "loop": true, ...}: the keys given replace the defaults.
template <> struct FieldCodec<ParticleMainModule> {
    static bool Read(const json& j, ParticleMainModule& v, LoadContext& c);
    static json Write(const ParticleMainModule& v);
};
template <> struct FieldCodec<ParticleEmissionModule> {
    static bool Read(const json& j, ParticleEmissionModule& v, LoadContext& c);
    static json Write(const ParticleEmissionModule& v);
};

// One live particle. Positions and velocities are in the simulation space (relative to the
// system's transform in local space, world coordinates in world space).
struct Particle {
    Vec3 position{0, 0, 0};
    Vec3 velocity{0, 0, 0};
    float remainingLifetime = 0;
    float startLifetime = 0;
    float size = 1;              // world units
    Rgba color = Rgba::white();  // the particle's (start) colour
    uint32_t randomSeed = 0;     // fixed per particle; random colour modes read it
};

class ParticleSystemRenderer;

class ParticleSystem : public Component {
public:
    ParticleMainModule main;
    ParticleEmissionModule emission;

    void Play();
    // Stops emitting; live particles play out (or vanish at once with `clear`).
    void Stop(bool clear = false);
    void Clear();
    // Emits `count` particles now (up to maxParticles).
    void Emit(int count);
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    float time() const { return time_; }  // playback time in 0..duration
    int particleCount() const { return static_cast<int>(particles_.size()); }

    // Copies up to `size` live particles into `out`; returns how many were copied.
    int GetParticles(Particle* out, int size) const;
    int GetParticles(std::vector<Particle>& out) const;
    // Replaces the live particles by the first `count` of `in` (at most maxParticles); a
    // particle with no remaining lifetime dies on the next update.
    void SetParticles(const Particle* in, int count);
    void SetParticles(const std::vector<Particle>& in) { SetParticles(in.data(), static_cast<int>(in.size())); }

    // Where a particle is in the world.
    Vec3 WorldPosition(const Particle& p) const;
    ParticleSystemRenderer* renderer() const;

    void Awake() override;
    void Update() override;

    static void reflect(Reflector<ParticleSystem>& r) {
        r.field("main", &ParticleSystem::main).field("emission", &ParticleSystem::emission);
    }

private:
    Vec3 SpawnPosition() const;
    std::vector<Particle> particles_;
    float time_ = 0;
    float emitCarry_ = 0;
    bool playing_ = false;
    bool emitting_ = false;
};

// Draws the particles of the ParticleSystem on the same object.
class ParticleSystemRenderer : public Renderer {
public:
    float sortingFudge = 0;

    // Box around the live particles (at the object when there are none).
    Bounds bounds() const override;

    static void reflect(Reflector<ParticleSystemRenderer>& r) {
        r.base<Renderer>().field("sortingFudge", &ParticleSystemRenderer::sortingFudge);
    }
};

}  // namespace engine
