// Animation: curves, colour gradients, and animators that play sprite-frame states
// chosen by parameters, as described in content/animations/<controller>.json.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/component.h"

namespace engine {

struct Keyframe {
    float time = 0, value = 0, inTangent = 0, outTangent = 0;
};

// Cubic Hermite between keys; clamped outside the first and last key.
class AnimationCurve {
public:
    std::vector<Keyframe> keys;
    AnimationCurve() = default;
    explicit AnimationCurve(std::vector<Keyframe> k) : keys(std::move(k)) {}
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    float Evaluate(float t) const;
    int length() const { return static_cast<int>(keys.size()); }
};

struct GradientColorKey {
    Rgba color;
    float time = 0;
};
struct GradientAlphaKey {
    float alpha = 1, time = 0;
};

class Gradient {
public:
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;
    Rgba Evaluate(float t) const;  // linear blend between keys
};

// A sprite-frame state of an animator.
struct AnimState {
    std::string name;
    std::vector<std::string> frames;  // sprite names
    float fps = 8;
    bool loop = true;
    float speed = 1;
    float length() const;  // seconds at speed 1
    // Optional transform and colour tracks (time, value).
    AnimationCurve posX, posY, posZ, scaleX, scaleY, rotZ, alpha;
    bool hasPos = false, hasScale = false, hasRot = false, hasAlpha = false;
};

struct AnimCondition {
    std::string param;
    enum Op { IfTrue, IfFalse, Greater, Less, Equals, NotEqual } op = IfTrue;
    float value = 0;
};

struct AnimTransition {
    std::string from;  // "" = any state
    std::string to;
    std::vector<AnimCondition> conditions;
    float exitTime = -1;  // normalised time after which it may fire, -1 = any time
    bool canTransitionToSelf = false;
};

struct AnimParam {
    enum Type { Bool, Int, Float, Trigger } type = Bool;
    float defaultValue = 0;
};

struct AnimatorController {
    std::string name;
    std::map<std::string, AnimParam> params;
    std::vector<AnimState> states;
    std::vector<AnimTransition> transitions;
    std::string defaultState;
    // Further layers play their own states on a child object ("target" path), driven by
    // the same parameters: a puff over the character, a glow under it.
    std::string target;
    std::vector<AnimatorController> layers;
    const AnimState* State(const std::string& n) const;
    static bool Parse(const json& j, const std::string& name, AnimatorController& out, std::string& error);
};

struct AnimationService {
    std::string dir;  // content/animations
    std::map<std::string, std::unique_ptr<AnimatorController>> controllers;
    const AnimatorController* Find(const std::string& name, std::string* error);
};

class Animator : public Component {
public:
    std::string controller;
    float speed = 1;

    bool GetBool(const std::string& p) const;
    int GetInteger(const std::string& p) const;
    float GetFloat(const std::string& p) const;
    void SetBool(const std::string& p, bool v);
    void SetInteger(const std::string& p, int v);
    void SetFloat(const std::string& p, float v);
    void SetTrigger(const std::string& p);
    void ResetTrigger(const std::string& p);
    bool HasParameter(const std::string& p) const;
    void Play(const std::string& state, float normalizedTime = 0);
    const std::string& currentStateName() const { return current_; }
    float currentStateLength() const;  // seconds, with the state's own speed
    float currentNormalizedTime() const;
    std::map<std::string, float>& parameters() { return values_; }
    const AnimatorController* controllerData() const { return ctrl_; }

    void Awake() override;
    void Update() override;

    static void reflect(Reflector<Animator>& r) {
        r.field("controller", &Animator::controller).field("speed", &Animator::speed);
    }

private:
    struct LayerRun {
        const AnimatorController* ctrl = nullptr;
        std::string current;
        float time = 0;
        engine::Ref<engine::GameObject> target;
    };
    void Resolve();
    void ApplyFrame();
    void ApplyLayer(const AnimatorController& c, const std::string& state, float time, GameObject* target);
    bool StepLayer(const AnimatorController& c, std::string& current, float& time);
    bool ConditionsHold(const AnimTransition& t) const;
    std::vector<LayerRun> layers_;
    const AnimatorController* ctrl_ = nullptr;
    bool resolved_ = false;
    std::map<std::string, float> values_;  // parameters set before the controller resolves keep their value
    std::string current_;
    float stateTime_ = 0;
    Vec3 basePos_{};
    Vec3 baseScale_{1, 1, 1};
    bool baseCaptured_ = false;
};

}  // namespace engine
