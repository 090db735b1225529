// Particles that pass behind solid geometry fade out: a particle renderer has one sorting
// order, so its particles cannot go behind a tile; the scene's colliders stand in for the
// depth instead. Each system taken over emits in a hidden colour; every frame each live
// particle is coloured from its real start colour, or blended towards the hidden one by how
// far a collider lies in front of it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/particles.h"

namespace Zephra::Util {

// A start-colour description that can be stored with a scene.
struct MinMaxGradientData {
    engine::ParticleGradientMode _mode = engine::ParticleGradientMode::Color;
    engine::Rgba _color1 = engine::Rgba::white(), _color2{0, 0, 0, 0};
    engine::Gradient _gradient1, _gradient2;  // no keys: none
    engine::MinMaxGradient _startColor;

    MinMaxGradientData() { _startColor = MakeMinMaxGradient(_mode, _color1, _color2, _gradient1, _gradient2); }
    explicit MinMaxGradientData(engine::Rgba c);
    MinMaxGradientData(engine::Rgba c1, engine::Rgba c2);
    MinMaxGradientData(const engine::Gradient& g, engine::ParticleGradientMode mode);
    MinMaxGradientData(const engine::Gradient& g1, const engine::Gradient& g2);

    static engine::MinMaxGradient MakeMinMaxGradient(engine::ParticleGradientMode mode, engine::Rgba col1,
                                                     engine::Rgba col2, const engine::Gradient& g1,
                                                     const engine::Gradient& g2);
    engine::Rgba GetColor(const engine::ParticleSystem& ps, const engine::Particle& p) const;
    void ApplyChange();
};

struct ParticleTrickData {
    engine::Ref<engine::ParticleSystem> _ps;
    engine::Ref<engine::ParticleSystemRenderer> _prr;
    MinMaxGradientData startColorData;
    bool bDynamicParticle_SelfColliderOn = true;
    uint32_t layerMask = 1;
    bool bOverrideColor = true;
    engine::Rgba hiddenColor{0, 0, 0, 0};
    float fParticleSortingFudge = 0;
    bool bUseTrick = true;
    int sortingLayer = 0;

    ParticleTrickData() = default;
    // Takes the system over: saves its start colour and makes it emit hidden particles.
    explicit ParticleTrickData(engine::ParticleSystem* ps);

    static MinMaxGradientData CopyColor(const engine::MinMaxGradient& c);
    engine::Vec3 GetBasePosition() const;
    engine::Rgba GetColor(const engine::Particle& p) const;
    static void Apply_SortingData(engine::ParticleSystemRenderer* prr, float fParticleSortingFudge, int sortingLayer);
    void Sync_ColorData(bool bUpside);
};

class ParticleSortingTrick : public engine::Component {
public:
    static inline std::vector<engine::Particle> particles = std::vector<engine::Particle>(256);
    float fFudgeMax = 10;
    std::vector<ParticleTrickData> _pdArray;

    const std::vector<ParticleTrickData>& Childs() const { return _pdArray; }
    bool Contains(const engine::ParticleSystem* ps) const;
    void Clear();
    void Sync(bool bUpside);
    int setParticleArray(engine::ParticleSystem* ps);
    void Update_Child(bool bRemoveOnly);
    void update_ParticleTrick(bool bJustDoIt);

    void OnEnable() override;
    void Update() override { update_ParticleTrick(false); }
    void OnTransformChildrenChanged() override;

    static void reflect(engine::Reflector<ParticleSortingTrick>& r) {
        r.field("fFudgeMax", &ParticleSortingTrick::fFudgeMax);
    }
};

}  // namespace Zephra::Util
