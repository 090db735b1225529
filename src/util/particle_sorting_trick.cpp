/*
 * Takes over the particle systems below a ParticleSortingTrick and recolours their live particles
 * by ray casts. OnEnable and a change of children gather the systems through Update_Child, which
 * builds one ParticleTrickData for each; building it saves the start colour and switches the
 * system to the hidden one. Update then copies a system's particles into the shared static buffer,
 * sets their colours and writes them back. A start colour must be saved just once per takeover,
 * since a second reading would return the hidden colour.
 */
#include "util/particle_sorting_trick.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>

#include "platform/layers.h"
#include "platform/physics_components.h"
#include "platform/render_model.h"

namespace Zephra::Util {

using engine::MinMaxGradient;
using engine::ParticleGradientMode;
using engine::Rgba;
using engine::Vec3;

namespace {

// The 8-bit-per-channel form a particle colour is stored in.
Rgba Color32(Rgba c) {
    // Rounds a channel to steps of 1/255, so 0.5 becomes 128/255, which lets colours be compared
    // exactly with the hidden one.
    auto q = [](float v) { return std::round(engine::Clamp01(v) * 255.0f) / 255.0f; };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
}

float Uniform01() {
    engine::Engine* e = engine::Engine::current();
    return e ? std::uniform_real_distribution<float>(0.0f, 1.0f)(e->rng) : 0.5f;
}

}  // namespace

// ---- MinMaxGradientData -----------------------------------------------------------------------

MinMaxGradientData::MinMaxGradientData(Rgba c) : _color1(c) {
    _startColor = MakeMinMaxGradient(_mode, _color1, _color2, _gradient1, _gradient2);
}

MinMaxGradientData::MinMaxGradientData(Rgba c1, Rgba c2)
    : _mode(ParticleGradientMode::TwoColors), _color1(c1), _color2(c2) {
    _startColor = MakeMinMaxGradient(_mode, _color1, _color2, _gradient1, _gradient2);
}

MinMaxGradientData::MinMaxGradientData(const engine::Gradient& g, ParticleGradientMode mode)
    : _mode(mode), _color1{0, 0, 0, 0}, _gradient1(g) {
    _startColor = MakeMinMaxGradient(_mode, _color1, _color2, _gradient1, _gradient2);
}

MinMaxGradientData::MinMaxGradientData(const engine::Gradient& g1, const engine::Gradient& g2)
    : _mode(ParticleGradientMode::TwoGradients), _color1{0, 0, 0, 0}, _gradient1(g1), _gradient2(g2) {
    _startColor = MakeMinMaxGradient(_mode, _color1, _color2, _gradient1, _gradient2);
}

MinMaxGradient MinMaxGradientData::MakeMinMaxGradient(ParticleGradientMode mode, Rgba col1, Rgba col2,
                                                      const engine::Gradient& g1, const engine::Gradient& g2) {
    MinMaxGradient m;
    switch (mode) {
        case ParticleGradientMode::TwoColors: m = MinMaxGradient(col1, col2); break;
        case ParticleGradientMode::TwoGradients: m = MinMaxGradient(g1, g2); break;
        case ParticleGradientMode::Gradient:
        case ParticleGradientMode::RandomColor: m = MinMaxGradient(g1); break;
        default: m = MinMaxGradient(col1); break;
    }
    // The one-gradient constructor serves both Gradient and RandomColor, so the mode is set last
    // to tell them apart.
    m.mode = mode;
    return m;
}

Rgba MinMaxGradientData::GetColor(const engine::ParticleSystem& ps, const engine::Particle& p) const {
    switch (_startColor.mode) {
        case ParticleGradientMode::Color: return _startColor.color;
        case ParticleGradientMode::RandomColor: return _startColor.Evaluate(Uniform01());
        default: break;
    }
    float d = ps.main.duration;
    // Time goes up as the remaining lifetime goes down, so while both run at the same rate the
    // sum, and with it the place in the gradient, holds still. With a duration of 5, time 4 and 3
    // left, 7 wraps to 2 and t is 0.4.
    float t = d > 0 ? std::fmod(ps.time() + p.remainingLifetime, d) / d : 0;
    return _startColor.Evaluate(t, t);
}

// GetColor reads `_startColor`, so edits to the other fields have no effect until this copies them
// over. Parts that the current mode does not use keep their old values.
void MinMaxGradientData::ApplyChange() {
    _startColor.mode = _mode;
    switch (_mode) {
        case ParticleGradientMode::Gradient:
        case ParticleGradientMode::RandomColor: _startColor.gradient = _gradient1; break;
        case ParticleGradientMode::TwoColors:
            _startColor.colorMin = _color1;
            _startColor.colorMax = _color2;
            break;
        case ParticleGradientMode::TwoGradients:
            _startColor.gradientMin = _gradient1;
            _startColor.gradientMax = _gradient2;
            break;
        default: _startColor.colorMax = _startColor.colorMin = _startColor.color = _color1; break;
    }
}

// ---- ParticleTrickData --------------------------------------------------------------------------

ParticleTrickData::ParticleTrickData(engine::ParticleSystem* ps) {
    sortingLayer = 0;
    int def = engine::Layers::NameToLayer("Default");
    // A negative index, for a layer not found, falls back to bit 0; the remainder keeps the shift
    // below 32.
    layerMask = 1u << (static_cast<unsigned>(def < 0 ? 0 : def) % 32);
    if (!ps) return;
    // The copy has to come before the hidden colour is written below, or the real start colour is
    // lost.
    startColorData = CopyColor(ps->main.startColor);
    hiddenColor = {0, 0, 0, 0};
    ps->main.startColor = MinMaxGradient(hiddenColor);
    _ps = ps;
    _prr = ps->renderer();
    fParticleSortingFudge = _prr ? _prr->sortingFudge : 0;
}

MinMaxGradientData ParticleTrickData::CopyColor(const MinMaxGradient& c) {
    switch (c.mode) {
        case ParticleGradientMode::Gradient:
        case ParticleGradientMode::RandomColor: return MinMaxGradientData(c.gradient, c.mode);
        case ParticleGradientMode::TwoColors: return MinMaxGradientData(c.colorMin, c.colorMax);
        case ParticleGradientMode::TwoGradients: return MinMaxGradientData(c.gradientMin, c.gradientMax);
        default: return MinMaxGradientData(c.color);
    }
}

Vec3 ParticleTrickData::GetBasePosition() const {
    engine::ParticleSystem* ps = _ps.get();
    if (!ps) return {};
    switch (ps->main.simulationSpace) {
        case engine::ParticleSystemSimulationSpace::World: return {};
        case engine::ParticleSystemSimulationSpace::Custom:
            if (engine::Transform* t = ps->main.customSimulationSpace.get()) return t->position();
            return {};
        default: return ps->transform()->position();
    }
}

Rgba ParticleTrickData::GetColor(const engine::Particle& p) const {
    engine::ParticleSystem* ps = _ps.get();
    return ps ? startColorData.GetColor(*ps, p) : Rgba::white();
}

void ParticleTrickData::Apply_SortingData(engine::ParticleSystemRenderer* prr, float fudge, int layer) {
    if (!prr) return;
    prr->sortingFudge = fudge;
    const auto& names = engine::SortingLayers::names();
    // An index outside the list falls back to the first layer: with 3 names, 5 gives names[0].
    prr->sortingLayerName =
        layer >= 0 && layer < static_cast<int>(names.size()) ? names[layer] : (names.empty() ? "Default" : names[0]);
}

void ParticleTrickData::Sync_ColorData(bool bUpside) {
    engine::ParticleSystem* ps = _ps.get();
    if (!ps) return;
    // Upside gives the saved colour back to the system; the other way takes the system over afresh
    // and replaces this whole record, its settings included.
    if (bUpside)
        ps->main.startColor = startColorData._startColor;
    else
        *this = ParticleTrickData(ps);
}

// ---- ParticleSortingTrick ----------------------------------------------------------------------

bool ParticleSortingTrick::Contains(const engine::ParticleSystem* ps) const {
    for (auto& d : _pdArray)
        if (d._ps.get() == ps) return true;
    return false;
}

void ParticleSortingTrick::Clear() {
    // Colours go back before the records go, or the systems would keep emitting hidden particles.
    for (auto& d : _pdArray) d.Sync_ColorData(true);
    _pdArray.clear();
}

void ParticleSortingTrick::Sync(bool bUpside) {
    for (auto& d : _pdArray) {
        // Works on a copy, since a takeover replaces the record it runs on; the one in the array
        // keeps its saved colour.
        ParticleTrickData copy = d;
        copy.Sync_ColorData(bUpside);
    }
}

int ParticleSortingTrick::setParticleArray(engine::ParticleSystem* ps) {
    size_t need = static_cast<size_t>(std::max(0, ps->main.maxParticles));
    // The buffer is static, so all tricks share it, and it just grows. Its old contents may go, as
    // GetParticles fills it anew.
    if (particles.size() < need) particles = std::vector<engine::Particle>(need);
    return ps->GetParticles(particles.data(), static_cast<int>(particles.size()));
}

void ParticleSortingTrick::Update_Child(bool bRemoveOnly) {
    std::vector<engine::ParticleSystem*> systems = GetComponentsInChildren<engine::ParticleSystem>();
    // A nested trick keeps its own systems.
    for (ParticleSortingTrick* other : GetComponentsInChildren<ParticleSortingTrick>()) {
        if (other == this) continue;
        std::erase_if(systems, [&](engine::ParticleSystem* s) { return other->Contains(s); });
    }
    // Runs backwards so that an erase does not shift the entries still to be checked.
    for (size_t i = _pdArray.size(); i-- > 0;) {
        engine::ParticleSystem* s = _pdArray[i]._ps.get();
        if (!s || std::find(systems.begin(), systems.end(), s) == systems.end()) _pdArray.erase(_pdArray.begin() + i);
    }
    if (bRemoveOnly) return;
    // Taking a system twice would save its hidden colour as the real one.
    for (engine::ParticleSystem* s : systems)
        if (!Contains(s)) _pdArray.emplace_back(s);
}

void ParticleSortingTrick::update_ParticleTrick(bool) {
    engine::Camera* cam = engine::Camera::main();
    bool regather = false;
    for (auto& d : _pdArray) {
        engine::ParticleSystemRenderer* prr = d._prr.get();
        if (!prr) {
            // Update_Child changes `_pdArray`, so it waits until this loop over the array is done.
            regather = true;
            continue;
        }
        Vec3 R = prr->transform()->position();
        if (!d.bUseTrick) continue;
        engine::ParticleSystem* S = prr->GetComponent<engine::ParticleSystem>();
        if (!S) continue;
        Rgba H = Color32(d.hiddenColor);
        Vec3 B = d.GetBasePosition();
        Vec3 camPos = cam ? cam->transform()->position() : Vec3{};
        Vec3 F = cam ? cam->transform()->forward() : Vec3::forward();
        float dist = engine::Distance(R, camPos);
        int n = setParticleArray(S);
        engine::Transform* st = S->transform();
        for (int j = 0; j < n; ++j) {
            engine::Particle& p = particles[j];
            // Rotation and scale of the system, not its translation.
            Vec3 P = B + (st->TransformPoint(p.position) - st->position());
            if (d.bDynamicParticle_SelfColliderOn) {
                // A collider between the renderer and the particle ends the particle: it is hidden
                // and its lifetime set to 0. The length test avoids a division by zero.
                Vec3 to = P - R;
                float len = to.magnitude();
                if (len > 0 && engine::Physics::Raycast(R, to / len, len, d.layerMask)) {
                    p.color = H;
                    p.remainingLifetime = 0;
                    continue;
                }
            }
            if (d.bOverrideColor) {
                engine::PhysicsHit hit;
                // The ray runs along the view direction and ends at the particle, so `dist -
                // hit.distance` is how far the collider lies in front of it.
                if (engine::Physics::Raycast(P - F * dist, F, hit, dist, d.layerMask)) {
                    Rgba c = d.startColorData.GetColor(*S, p);
                    // Fully hidden from half a particle size on: with size 1, a collider 0.25 in
                    // front gives 0.5 and one 0.5 in front gives 1. Size 0 hides outright.
                    float t = p.size > 0 ? engine::Clamp01(2 * (dist - hit.distance) / p.size) : 1;
                    p.color = Color32(engine::Lerp(c, H, t));
                } else if (Color32(p.color) == H) {
                    // Reached by particles still in the hidden colour with nothing in front, such
                    // as newly emitted ones.
                    p.color = Color32(d.startColorData.GetColor(*S, p));
                }
            }
        }
        // The changes were made to copies, so they must be written back before the next system
        // reuses the buffer.
        S->SetParticles(particles.data(), n);
    }
    if (regather) Update_Child(false);
}

void ParticleSortingTrick::OnEnable() {
    Update_Child(false);
    update_ParticleTrick(false);
}

void ParticleSortingTrick::OnTransformChildrenChanged() {
    Update_Child(false);
    update_ParticleTrick(false);
}

}  // namespace Zephra::Util
