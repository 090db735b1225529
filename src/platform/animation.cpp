/*
 * Evaluates keyframe curves and colour gradients, loads animator controllers from JSON, and plays
 * their states on game objects. AnimationService::Find parses a controller once and keeps it;
 * Animator::Resolve takes a pointer to it, fills in parameter defaults and starts the default
 * state. From then on Update steps the clock and transitions of a layer in StepLayer and draws the
 * result in ApplyLayer, the base layer first, then the child layers. The layers of one animator
 * share its parameter map, so a trigger used up by the base layer is already cleared when the
 * child layers test it in that frame.
 */
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/file_io.h"

#include <algorithm>
#include <cmath>

#include "platform/reflect_fields.h"
#include "platform/render_model.h"
#include "platform/ui.h"

namespace engine {

// ---- curves ------------------------------------------------------------------------------

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    // Giving both keys the slope of the line turns the Hermite blend in Evaluate into a straight
    // line: from (0, 0) to (2, 6) the slope is 3, and time 1 gives 3. Two keys at the same time
    // get slope 0 instead of a division by zero.
    float s = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0;
    return AnimationCurve({{t0, v0, s, s}, {t1, v1, s, s}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    // Flat tangents at both ends give the slow start and stop: from (0, 0) to (1, 1), time 0.25
    // gives 0.15625 rather than 0.25.
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    // The two clamps also guard the search below: past them t lies between the first and last key
    // times, so upper_bound finds a key that has another before it. This needs keys sorted by
    // time; ReadCurve sorts them, and code that fills keys itself must do the same.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float u = (t - a.time) / dt;
    // An infinite tangent on either side of the span holds the earlier key's value until the next
    // key is reached. Put through the polynomial, it would give infinity or NaN.
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;  // stepped
    float u2 = u * u, u3 = u2 * u;
    // h00 and h01 weigh the two values, h10 and h11 the two slopes. Slopes are per unit of time
    // while u runs from 0 to 1 over the span, hence the factor dt on the slope terms.
    float h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

Rgba Gradient::Evaluate(float t) const {
    // An empty gradient gives opaque white. Colours and alphas have separate key lists with their
    // own times, so the two are looked up independently.
    Rgba out{1, 1, 1, 1};
    if (!colorKeys.empty()) {
        if (t <= colorKeys.front().time) {
            out = colorKeys.front().color;
        } else if (t >= colorKeys.back().time) {
            out = colorKeys.back().color;
        } else {
            for (size_t i = 1; i < colorKeys.size(); ++i)
                if (t <= colorKeys[i].time) {
                    const auto& a = colorKeys[i - 1];
                    const auto& b = colorKeys[i];
                    float u = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1;
                    out = Lerp(a.color, b.color, u);
                    break;
                }
        }
    }
    // Drops whatever alpha the colour keys carried or blended to: only the alpha keys decide it,
    // and without them the result is opaque.
    out.a = 1;
    if (!alphaKeys.empty()) {
        if (t <= alphaKeys.front().time) {
            out.a = alphaKeys.front().alpha;
        } else if (t >= alphaKeys.back().time) {
            out.a = alphaKeys.back().alpha;
        } else {
            for (size_t i = 1; i < alphaKeys.size(); ++i)
                if (t <= alphaKeys[i].time) {
                    const auto& a = alphaKeys[i - 1];
                    const auto& b = alphaKeys[i];
                    float u = b.time > a.time ? (t - a.time) / (b.time - a.time) : 1;
                    out.a = Lerp(a.alpha, b.alpha, u);
                    break;
                }
        }
    }
    return out;
}

namespace detail {
// Curves: {"keys": [[time, value, inTangent, outTangent], ...]} or a list of such keys.
bool ReadCurve(const json& j, AnimationCurve& out, LoadContext& ctx) {
    const json& keys = j.is_object() && j.contains("keys") ? j["keys"] : j;
    if (!keys.is_array()) return ctx.Fail("expected a curve: a list of [time, value, in, out] keys");
    // Emptied before the keys are checked, so a failed read leaves the keys taken before the bad
    // one, not the old curve.
    out.keys.clear();
    for (auto& k : keys) {
        if (!k.is_array() || k.size() < 2 || k.size() > 4) return ctx.Fail("a curve key is [time, value, in, out]");
        Keyframe f;
        for (size_t i = 0; i < k.size(); ++i)
            if (!k[i].is_number()) return ctx.Fail("a curve key holds numbers");
        f.time = k[0].get<float>();
        f.value = k[1].get<float>();
        // Tangents left out stay 0, so [[0, 0], [1, 1]] eases in and out like EaseInOut; a
        // straight line needs its slopes written down.
        if (k.size() > 2) f.inTangent = k[2].get<float>();
        if (k.size() > 3) f.outTangent = k[3].get<float>();
        out.keys.push_back(f);
    }
    // The file may list keys in any order, but the clamps and the binary search in Evaluate need
    // them by time.
    std::sort(out.keys.begin(), out.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    return true;
}
json WriteCurve(const AnimationCurve& c) {
    json a = json::array();
    for (auto& k : c.keys) a.push_back({k.time, k.value, k.inTangent, k.outTangent});
    return a;
}
// Gradients: {"colors": [[time, "#rrggbb"], ...], "alphas": [[time, alpha], ...]}.
bool ReadGradient(const json& j, Gradient& out, LoadContext& ctx) {
    if (!j.is_object()) return ctx.Fail("expected a gradient {\"colors\": [...], \"alphas\": [...]}");
    out.colorKeys.clear();
    out.alphaKeys.clear();
    if (j.contains("colors")) {
        for (auto& k : j["colors"]) {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number()) return ctx.Fail("a colour key is [time, colour]");
            GradientColorKey ck;
            ck.time = k[0].get<float>();
            if (!FieldCodec<Rgba>::Read(k[1], ck.color, ctx)) return false;
            out.colorKeys.push_back(ck);
        }
    }
    if (j.contains("alphas")) {
        for (auto& k : j["alphas"]) {
            if (!k.is_array() || k.size() != 2 || !k[0].is_number() || !k[1].is_number())
                return ctx.Fail("an alpha key is [time, alpha]");
            // The file has [time, alpha] while GradientAlphaKey declares alpha first, hence the
            // swapped indices.
            out.alphaKeys.push_back({k[1].get<float>(), k[0].get<float>()});
        }
    }
    std::sort(out.colorKeys.begin(), out.colorKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    std::sort(out.alphaKeys.begin(), out.alphaKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
    return true;
}
json WriteGradient(const Gradient& g) {
    json c = json::array(), a = json::array();
    for (auto& k : g.colorKeys) c.push_back({k.time, FieldCodec<Rgba>::Write(k.color)});
    for (auto& k : g.alphaKeys) a.push_back({k.time, k.alpha});
    // The JSON library turns a braced list of pairs that each begin with a string into an object,
    // which is the shape ReadGradient expects. The key pairs above begin with a number and so stay
    // lists.
    return {{"colors", c}, {"alphas", a}};
}
}  // namespace detail

// ---- controllers -------------------------------------------------------------------------

float AnimState::length() const {
    // Frames win over tracks: 6 frames at 8 fps last 0.75 s, and track keys after that are not
    // reached. Without frames the latest key of the tracks counts, and with neither the state
    // lasts 1 second, so callers can divide by the length.
    if (!frames.empty() && fps > 0) return frames.size() / fps;
    float t = 0;
    for (const AnimationCurve* c : {&posX, &posY, &posZ, &scaleX, &scaleY, &rotZ, &alpha})
        if (!c->keys.empty()) t = std::max(t, c->keys.back().time);
    return t > 0 ? t : 1.0f;
}

const AnimState* AnimatorController::State(const std::string& n) const {
    // The pointer returned leads into the states vector, so it is good only as long as that vector
    // is not changed.
    for (auto& s : states)
        if (s.name == n) return &s;
    return nullptr;
}

bool AnimatorController::Parse(const json& j, const std::string& name, AnimatorController& out, std::string& error) {
    // The result is filled in as parsing goes on, so after a false return it holds a partial
    // controller; Find throws that away. Values of a wrong kind that are not checked by hand make
    // the JSON library throw, so a caller has to catch json::exception as Find does.
    out = AnimatorController{};
    out.name = name;
    if (j.is_object() && j.contains("layers")) {
        if (!j["layers"].is_array()) {
            error = name + ": layers must be a list";
            return false;
        }
        // The base layer is the same object without its "layers"; erasing them sends the recursive
        // call down the plain path below instead of back into this branch. That call also resets
        // the result, so the layers can be added only after it.
        json base = j;
        base.erase("layers");
        if (!Parse(base, name, out, error)) return false;
        for (auto& l : j["layers"]) {
            AnimatorController layer;
            json lj = l;
            if (!lj.is_object() || !lj.contains("target") || !lj["target"].is_string()) {
                error = name + ": a layer needs a \"target\" child path";
                return false;
            }
            // A layer is parsed as a controller of its own but with the base's parameters,
            // replacing any it lists itself, because the animator keeps one set of values for them
            // all.
            lj["parameters"] = j.value("parameters", json::object());
            if (!Parse(lj, name + " layer " + lj["target"].get<std::string>(), layer, error)) return false;
            // Has to come after Parse, which clears the whole controller at its start.
            layer.target = lj["target"].get<std::string>();
            out.layers.push_back(std::move(layer));
        }
        return true;
    }
    LoadContext ctx;
    ctx.file = name;
    auto fail = [&](const std::string& m) {
        error = name + ": " + m;
        return false;
    };
    if (!j.is_object() || !j.contains("states") || !j["states"].is_object())
        return fail("expected {\"states\": {...}}");
    if (j.contains("parameters")) {
        if (!j["parameters"].is_object()) return fail("parameters must be an object");
        for (auto it = j["parameters"].begin(); it != j["parameters"].end(); ++it) {
            AnimParam p;
            // A parameter is either a bare type name, such as "bool", or an object with a "type"
            // and perhaps a "default".
            std::string t = it->is_string() ? it->get<std::string>() : (it->is_object() ? it->value("type", "") : "");
            if (t == "bool")
                p.type = AnimParam::Bool;
            else if (t == "int")
                p.type = AnimParam::Int;
            else if (t == "float")
                p.type = AnimParam::Float;
            else if (t == "trigger")
                p.type = AnimParam::Trigger;
            else
                return fail("parameter '" + it.key() + "' has unknown type '" + t + "'");
            if (it->is_object() && it->contains("default")) {
                const json& d = (*it)["default"];
                // Every kind of parameter is held as a float, so a default of true becomes 1 and
                // false becomes 0.
                p.defaultValue = d.is_boolean() ? (d.get<bool>() ? 1.f : 0.f) : d.get<float>();
            }
            out.params[it.key()] = p;
        }
    }
    for (auto it = j["states"].begin(); it != j["states"].end(); ++it) {
        AnimState s;
        s.name = it.key();
        const json& o = *it;
        if (!o.is_object()) return fail("state '" + s.name + "' must be an object");
        if (o.contains("frames")) {
            for (auto& f : o["frames"]) {
                if (!f.is_string()) return fail("state '" + s.name + "': frames are sprite names");
                s.frames.push_back(f.get<std::string>());
            }
        }
        s.fps = o.value("fps", 8.0f);
        s.loop = o.value("loop", true);
        s.speed = o.value("speed", 1.0f);
        if (o.contains("tracks")) {
            const json& t = o["tracks"];
            ctx.objectPath = s.name;
            // A missing track is no error and leaves its flag alone. x, y and z share hasPos, so
            // one of them is enough to switch position on; an axis without keys evaluates to 0 and
            // stays at its base. The chain below stops at the first bad track, whose message is
            // then in ctx.error.
            auto track = [&](const char* key, AnimationCurve& c, bool& flag) {
                if (!t.contains(key)) return true;
                flag = true;
                ctx.field = key;
                return detail::ReadCurve(t[key], c, ctx);
            };
            bool ok = track("x", s.posX, s.hasPos) && track("y", s.posY, s.hasPos) && track("z", s.posZ, s.hasPos) &&
                      track("scaleX", s.scaleX, s.hasScale) && track("scaleY", s.scaleY, s.hasScale) &&
                      track("rotZ", s.rotZ, s.hasRot) && track("alpha", s.alpha, s.hasAlpha);
            if (!ok) return fail(ctx.error);
        }
        out.states.push_back(std::move(s));
    }
    // Without a "default" the first state read is taken. An empty "states" object yields an empty
    // name, which the next check rejects, so a controller that parses has at least one state and a
    // default that exists.
    out.defaultState = j.value("default", out.states.empty() ? std::string() : out.states.front().name);
    if (!out.State(out.defaultState)) return fail("default state '" + out.defaultState + "' does not exist");
    if (j.contains("transitions")) {
        for (auto& t : j["transitions"]) {
            AnimTransition tr;
            tr.from = t.value("from", "");
            // StepLayer takes an empty name to mean every state, and a transition without "from"
            // ends up the same. A state actually called "any" therefore cannot be named as a
            // source.
            if (tr.from == "any") tr.from.clear();
            tr.to = t.value("to", "");
            if (!out.State(tr.to)) return fail("transition to unknown state '" + tr.to + "'");
            if (!tr.from.empty() && !out.State(tr.from)) return fail("transition from unknown state '" + tr.from + "'");
            // Counted in lengths of the state, so 1 waits for one full pass; a negative value
            // switches the test off.
            tr.exitTime = t.value("exitTime", -1.0f);
            tr.canTransitionToSelf = t.value("toSelf", false);
            if (t.contains("when")) {
                // "when": [["walkse"], ["dead", false], ["countdown", ">", 2]]
                for (auto& c : t["when"]) {
                    AnimCondition cond;
                    if (!c.is_array() || c.empty() || !c[0].is_string()) return fail("a condition is [param, ...]");
                    cond.param = c[0].get<std::string>();
                    // Refusing unknown names here is what lets StepLayer look parameters up with
                    // at() and not have it throw.
                    if (!out.params.count(cond.param))
                        return fail("condition on unknown parameter '" + cond.param + "'");
                    if (c.size() == 2 && c[1].is_boolean()) {
                        cond.op = c[1].get<bool>() ? AnimCondition::IfTrue : AnimCondition::IfFalse;
                    } else if (c.size() == 3 && c[1].is_string() && c[2].is_number()) {
                        std::string op = c[1].get<std::string>();
                        cond.value = c[2].get<float>();
                        if (op == ">")
                            cond.op = AnimCondition::Greater;
                        else if (op == "<")
                            cond.op = AnimCondition::Less;
                        else if (op == "==")
                            cond.op = AnimCondition::Equals;
                        else if (op == "!=")
                            cond.op = AnimCondition::NotEqual;
                        else
                            return fail("unknown condition operator '" + op + "'");
                    } else if (c.size() != 1) {
                        // A lone [param] passes through with the default operator, IfTrue.
                        return fail("a condition is [param], [param, bool] or [param, op, number]");
                    }
                    tr.conditions.push_back(cond);
                }
            }
            out.transitions.push_back(std::move(tr));
        }
    }
    return true;
}

const AnimatorController* AnimationService::Find(const std::string& name, std::string* error) {
    // Controllers are held by unique_ptr, so the pointers handed out stay good while the map
    // grows. A failed load is not stored, and the next call reads the file again.
    auto it = controllers.find(name);
    if (it != controllers.end()) return it->second.get();
    json j;
    std::string err;
    std::string file = dir + "/" + name + ".json";
    auto c = std::make_unique<AnimatorController>();
    bool ok = ReadJsonFile(file, j, err);
    try {
        ok = ok && AnimatorController::Parse(j, file, *c, err);
    } catch (const json::exception& ex) {
        // A value of the wrong kind somewhere the parser did not check by hand.
        std::string what = ex.what();
        // Keeps the text after the first ']', which closes the library's own tag at the front of
        // the message. Without a ']' find returns npos, and npos + 1 wraps to 0, so the whole
        // message is kept.
        err = Printable(file + ": wrong kind of value: " + what.substr(what.find(']') + 1));
        ok = false;
    }
    if (!ok) {
        if (error) *error = err;
        return nullptr;
    }
    const AnimatorController* raw = c.get();
    controllers[name] = std::move(c);
    return raw;
}

// ---- animator ----------------------------------------------------------------------------

void Animator::Awake() { Resolve(); }

void Animator::Resolve() {
    if (resolved_) return;
    // Set before anything can fail, so a missing service or a bad file is not tried again and a
    // later change of the controller name has no effect. In those cases ctrl_ stays null and
    // Update does nothing.
    resolved_ = true;
    Engine* e = Engine::current();
    auto* svc = e ? e->service<AnimationService>() : nullptr;
    if (!svc || controller.empty()) return;
    std::string err;
    ctrl_ = svc->Find(controller, &err);
    if (!ctrl_) {
        e->Log(err);
        return;
    }
    for (auto& [n, p] : ctrl_->params)
        if (!values_.count(n)) values_[n] = p.defaultValue;
    for (auto& l : ctrl_->layers) {
        LayerRun run;
        run.ctrl = &l;
        run.current = l.defaultState;
        // A layer whose child is not found keeps an empty target: it still steps through its
        // states and can use up triggers, but draws nothing.
        if (Transform* t = transform()->Find(l.target)) run.target = t->gameObject();
        layers_.push_back(run);
    }
    Play(ctrl_->defaultState);
}

// Without a loaded controller every name counts as present; the setters store values under any
// name as well.
bool Animator::HasParameter(const std::string& p) const { return !ctrl_ || ctrl_->params.count(p); }
bool Animator::GetBool(const std::string& p) const {
    // Parameters share one float map, so each getter converts: non-zero reads as true, GetInteger
    // cuts 2.9 to 2, and a name not set gives false or 0.
    auto it = values_.find(p);
    return it != values_.end() && it->second != 0;
}
int Animator::GetInteger(const std::string& p) const {
    auto it = values_.find(p);
    return it == values_.end() ? 0 : static_cast<int>(it->second);
}
float Animator::GetFloat(const std::string& p) const {
    auto it = values_.find(p);
    return it == values_.end() ? 0 : it->second;
}
void Animator::SetBool(const std::string& p, bool v) { values_[p] = v ? 1.f : 0.f; }
void Animator::SetInteger(const std::string& p, int v) { values_[p] = static_cast<float>(v); }
void Animator::SetFloat(const std::string& p, float v) { values_[p] = v; }
// The 1 stays, over as many frames as it takes, until a transition that tests the trigger fires or
// ResetTrigger clears it.
void Animator::SetTrigger(const std::string& p) { values_[p] = 1; }
void Animator::ResetTrigger(const std::string& p) { values_[p] = 0; }

void Animator::Play(const std::string& state, float normalizedTime) {
    // An unknown name is ignored and the current state plays on. The start is given in state
    // lengths: 0.5 in a 0.75 s state begins at 0.375 s. Only the base layer is changed, and it is
    // drawn at once instead of at the next Update.
    const AnimState* s = ctrl_ ? ctrl_->State(state) : nullptr;
    if (!s) return;
    current_ = state;
    stateTime_ = normalizedTime * s->length();
    ApplyFrame();
}

float Animator::currentStateLength() const {
    const AnimState* s = ctrl_ ? ctrl_->State(current_) : nullptr;
    if (!s) return 0;
    // The lower bound keeps a state of speed 0 from dividing by zero; one of 1 s then reports
    // about 10000 s. The animator's own speed is not counted in.
    return s->length() / std::max(0.0001f, std::fabs(s->speed));
}

float Animator::currentNormalizedTime() const {
    const AnimState* s = ctrl_ ? ctrl_->State(current_) : nullptr;
    if (!s) return 0;
    // Not wrapped for a looping state: 1.5 s into a 1 s loop gives 1.5.
    return stateTime_ / s->length();
}

bool Animator::ConditionsHold(const AnimTransition& t) const {
    // The conditions are joined by "and". An empty list holds, so such a transition waits only for
    // its source state and exit time.
    for (auto& c : t.conditions) {
        float v = GetFloat(c.param);
        switch (c.op) {
            case AnimCondition::IfTrue:
                if (v == 0) return false;
                break;
            case AnimCondition::IfFalse:
                if (v != 0) return false;
                break;
            case AnimCondition::Greater:
                if (!(v > c.value)) return false;
                break;
            case AnimCondition::Less:
                if (!(v < c.value)) return false;
                break;
            case AnimCondition::Equals:
                if (v != c.value) return false;
                break;
            case AnimCondition::NotEqual:
                if (v == c.value) return false;
                break;
        }
    }
    return true;
}

// Advances one layer: returns true when it changed state (the new state is drawn already).
bool Animator::StepLayer(const AnimatorController& c, std::string& current, float& time) {
    const AnimState* s = c.State(current);
    if (!s) return false;
    // The clock is not wrapped here, which the exit time test below relies on. A negative speed
    // runs it backwards.
    time += Time::deltaTime() * speed * s->speed;
    // At most one transition a frame; "any state" transitions come first.
    for (int pass = 0; pass < 2; ++pass) {
        for (auto& t : c.transitions) {
            bool any = t.from.empty();
            // Pass 0 lets through only the transitions without a source state, pass 1 only those
            // with one. Within a pass the order in the file decides.
            if ((pass == 0) != any) continue;
            if (!any && t.from != current) continue;
            // Otherwise an "any state" transition whose condition stays true would restart its own
            // target every frame.
            if (t.to == current && !t.canTransitionToSelf) continue;
            // For a 0.75 s loop an exit time of 2 opens at 1.5 s and stays open from then on.
            if (t.exitTime >= 0 && time / s->length() < t.exitTime) continue;
            if (!ConditionsHold(t)) continue;
            // Only the triggers tested by the transition that fires are used up; others stay set
            // for later.
            for (auto& cond : t.conditions)
                if (c.params.at(cond.param).type == AnimParam::Trigger) values_[cond.param] = 0;
            current = t.to;
            time = 0;
            return true;
        }
    }
    return false;
}

void Animator::Update() {
    if (!ctrl_) return;
    if (!ctrl_->State(current_)) return;
    StepLayer(*ctrl_, current_, stateTime_);
    // Drawn whether or not the state changed, since the clock has moved in either case.
    ApplyFrame();
    for (auto& l : layers_) {
        StepLayer(*l.ctrl, l.current, l.time);
        ApplyLayer(*l.ctrl, l.current, l.time, l.target.get());
    }
}

void Animator::ApplyFrame() {
    if (ctrl_) ApplyLayer(*ctrl_, current_, stateTime_, gameObject());
}

void Animator::ApplyLayer(const AnimatorController& c, const std::string& state, float time, GameObject* target) {
    const AnimState* s = c.State(state);
    if (!s || !target) return;
    float len = s->length();
    float t = time;
    if (s->loop && len > 0) {
        // fmod keeps the sign of the clock, so one running backwards needs a length added: -0.25
        // in a 1 s loop becomes 0.75.
        t = std::fmod(t, len);
        if (t < 0) t += len;
    } else {
        // A state that does not loop holds its last moment, or its first when running backwards.
        t = Clamp(t, 0, len);
    }
    auto* renderer = target->GetComponent<SpriteRenderer>();
    auto* image = renderer ? nullptr : target->GetComponent<Image>();
    if (!s->frames.empty()) {
        int i = static_cast<int>(t * s->fps);
        // At the very end of a state that does not loop, t equals the length: 0.75 s at 8 fps
        // gives index 6 of 6 frames, which is brought back to 5.
        i = std::clamp(i, 0, static_cast<int>(s->frames.size()) - 1);
        Engine* e = Engine::current();
        auto* rs = e ? e->service<RenderService>() : nullptr;
        const Sprite* sp = rs ? rs->sprites.Find(s->frames[i]) : nullptr;
        // An empty frame name ("") hides the picture.
        if (s->frames[i].empty()) sp = nullptr;
        if (renderer)
            renderer->sprite = sp;
        else if (image)
            image->sprite = sp;
    }
    // Only the animator's own object is moved, scaled or turned; child layers get pictures and
    // alpha.
    if (target == gameObject() && (s->hasPos || s->hasScale || s->hasRot)) {
        Transform* tr = transform();
        // The base is taken once, before the first track touches the transform. Reading it again
        // each frame would add the offset to an already shifted position. Moves made later by
        // other code are not taken in: a position track puts the object back at base plus offset.
        if (!baseCaptured_) {
            basePos_ = tr->localPosition();
            baseScale_ = tr->localScale();
            baseCaptured_ = true;
        }
        if (s->hasPos)
            tr->SetLocalPosition(basePos_ + Vec3{s->posX.Evaluate(t), s->posY.Evaluate(t), s->posZ.Evaluate(t)});
        if (s->hasScale) {
            // A scaleX track alone scales both axes, while a scaleY track alone leaves x at its
            // base. The factors multiply the base scale, and z keeps it.
            float sx = s->scaleX.keys.empty() ? 1 : s->scaleX.Evaluate(t);
            float sy = s->scaleY.keys.empty() ? sx : s->scaleY.Evaluate(t);
            tr->SetLocalScale({baseScale_.x * sx, baseScale_.y * sy, baseScale_.z});
        }
        // Unlike position and scale, rotation replaces what the object had instead of building on
        // a base.
        if (s->hasRot) tr->SetLocalRotation(Quat::Euler(0, 0, s->rotZ.Evaluate(t)));
    }
    // A state without this track leaves the alpha where the last one put it.
    if (s->hasAlpha) {
        float a = s->alpha.Evaluate(t);
        if (renderer)
            renderer->color.a = a;
        else if (image)
            image->color.a = a;
    }
}

}  // namespace engine
