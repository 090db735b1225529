/*
 * Tints sprites by the lights that reach them. Each link has two halves, the light's target list
 * and the receiver's static or dynamic light list, and adding, removing and destroying must keep
 * both in step. When a light or receiver moves, the receiver passes white through Calc of each
 * dynamic light in priority order, then multiplies the result with the saved sprite colour and the
 * static colour folded at start. Receivers are also filed by position in a ReceiverGrid owned by
 * the engine, so that a moved light can refresh just those near its old and new place.
 */
#include "isometric/iso_light.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>

#include "isometric/iso_2d.h"

namespace Zephra::Isometric {

using engine::Ref;
using engine::Rgba;

namespace {

// Order matters because each light's Calc works on the result of the one before. Dead references
// sort to the end, and two dead ones compare as equal, which std::sort needs for a valid ordering.
void SortByPriority(std::vector<Ref<IsoLight>>& list) {
    std::sort(list.begin(), list.end(), [](const Ref<IsoLight>& a, const Ref<IsoLight>& b) {
        const IsoLight* la = a.get();
        const IsoLight* lb = b.get();
        if (!la || !lb) return la != nullptr && lb == nullptr;
        return la->UniquePriority < lb->UniquePriority;
    });
}

bool Holds(const std::vector<Ref<IsoLight>>& list, const IsoLight* l) {
    for (auto& r : list)
        if (r.get() == l) return true;
    return false;
}

bool Holds(const std::vector<Ref<IsoLightReciver>>& list, const IsoLightReciver* r) {
    for (auto& x : list)
        if (x.get() == r) return true;
    return false;
}

// Every object of the loaded scenes that is active, with its components, in engine order.
template <class T, class Fn> void ForEachActive(Fn fn) {
    engine::Engine* e = engine::Engine::current();
    if (!e) return;
    e->ForEachObject([&](engine::GameObject* go) {
        if (!go->activeInHierarchy()) return;
        for (T* c : go->GetComponents<T>()) fn(c);
    });
}

}  // namespace

// ---- IsoLight ---------------------------------------------------------------------------------

void IsoLight::init() {
    // Dead references go first; then each target that does not list this light properly gets it,
    // which completes the receiver's half of the link.
    targetList.erase(std::remove_if(targetList.begin(), targetList.end(), [](auto& r) { return !r; }),
                     targetList.end());
    for (size_t i = 0; i < targetList.size(); ++i)
        if (IsoLightReciver* r = targetList[i].get())
            if (!r->Check(this)) r->AddLight(this);
    UpdateAllReciver();
}

void IsoLight::DebugLog_TotalTargetCount(const std::string& msg) const {
    engine::Debug::Log("[" + gameObject()->name() + "] " + msg + " Target - Total(" +
                       std::to_string(targetList.size()) + ")");
}

// Writes only the light's half of the link. PreventlinkMissing calls this from the receiver's side
// on every check, so a receiver already listed must not be added again.
void IsoLight::AddTarget(IsoLightReciver* r) {
    if (r && !Holds(targetList, r)) targetList.emplace_back(r);
}

void IsoLight::AddTarget(engine::GameObject* obj, bool bIncludeChild) {
    if (!obj) return;
    if (bIncludeChild) {
        for (Iso2DBase* iso : obj->GetComponentsInChildren<Iso2DBase>()) {
            // Creates the receiver if the sprite has none and adds this light to it, so only the
            // light's own half is left to do here.
            IsoLightReciver* r = IsoLightReciverUtility::SetIsoLightReciver(iso->gameObject(), this);
            if (r && !Holds(targetList, r)) targetList.emplace_back(r);
        }
    } else if (Iso2DBase* iso = obj->GetComponent<Iso2DBase>()) {
        AddTarget(IsoLightReciverUtility::SetIsoLightReciver(iso->gameObject(), this));
    }
    DebugLog_TotalTargetCount("Add");
}

void IsoLight::RemoveTarget(engine::GameObject* obj, bool bIncludeChild) {
    if (!obj) return;
    std::vector<IsoLightReciver*> found;
    if (bIncludeChild)
        found = obj->GetComponentsInChildren<IsoLightReciver>();
    else if (auto* r = obj->GetComponent<IsoLightReciver>())
        found.push_back(r);
    // The receivers let go of the light first, which also refolds their colour; the light's half
    // is erased after that, together with dead references.
    for (IsoLightReciver* r : found) r->RemoveLight(this);
    targetList.erase(std::remove_if(targetList.begin(), targetList.end(),
                                    [&](auto& ref) {
                                        IsoLightReciver* r = ref.get();
                                        return !r || std::find(found.begin(), found.end(), r) != found.end();
                                    }),
                     targetList.end());
    DebugLog_TotalTargetCount("Remove");
}

// Touches only the light's half. clearLightList relies on this, because it is walking the
// receiver's own list during the call.
void IsoLight::RemoveReciver(IsoLightReciver* r) {
    for (auto it = targetList.begin(); it != targetList.end(); ++it)
        if (it->get() == r) {
            targetList.erase(it);
            return;
        }
}

void IsoLight::AddTarget_All() {
    targetList.clear();
    ForEachActive<Iso2DBase>([&](Iso2DBase* iso) {
        targetList.emplace_back(IsoLightReciverUtility::SetIsoLightReciver(iso->gameObject(), this));
    });
    ForEachActive<IsoLightReciver>([&](IsoLightReciver* r) {
        // Receivers that sit on a toolkit sprite were already linked by the first pass.
        if (r->GetComponent<Iso2DBase>()) return;
        if (!r->Check(this)) r->AddLight(this);
    });
    DebugLog_TotalTargetCount("All");
}

void IsoLight::AddTarget_All(uint32_t layerMask) {
    ForEachActive<Iso2DBase>([&](Iso2DBase* iso) {
        engine::GameObject* go = iso->gameObject();
        // A layer is one bit of the mask: layer 3 is tested with 8. The & 31 keeps the shift below
        // the width of the integer, beyond which it would be undefined.
        if (!(layerMask & (1u << (go->layer & 31)))) return;
        // Targets from earlier calls are kept here, so an object already targeted is passed over.
        for (auto& t : targetList)
            if (t && t->gameObject() == go) return;
        targetList.emplace_back(IsoLightReciverUtility::SetIsoLightReciver(go, this));
    });
    ForEachActive<IsoLightReciver>([&](IsoLightReciver* r) {
        if (r->GetComponent<Iso2DBase>()) return;
        if (!r->Check(this)) r->AddLight(this);
    });
    DebugLog_TotalTargetCount("All");
}

// The radius of 0 has no effect, since the last argument turns the distance test off.
void IsoLight::AddTarget_All_Cached_Dynamic(IsoLightReceiverSets* ec) { targetWithin(0, ec, false); }

void IsoLight::AddTarget_AllWithinRadius_Cached_Dynamic(float radius, IsoLightReceiverSets* ec) {
    targetWithin(radius, ec, true);
}

void IsoLight::targetWithin(float radius, IsoLightReceiverSets* ec, bool useRadius) {
    if (!ec) return;
    // The sets are shared: the first light to come fills them and later lights reuse them without
    // walking the scene. Sprites created afterwards are found only once the flag has been cleared.
    if (!ec->areLightsThisLevelCached) {
        ec->allRecivers.clear();
        ec->allBlocklessReceiversInScene.clear();
        ec->allInteractiveRecivers.clear();
        ForEachActive<Iso2DBase>([&](Iso2DBase* iso) {
            IsoLightReciver* r = AddReciverToIso2D(iso);
            ec->allRecivers.emplace_back(r);
            engine::Transform* p = r->transform()->parent();
            engine::Transform* gp = p ? p->parent() : nullptr;
            // The tag is looked for two levels above the sprite, on its grandparent.
            if (gp && gp->gameObject()->CompareTag("Clickable")) ec->allInteractiveRecivers.emplace_back(r);
        });
        ForEachActive<IsoLightReciver>([&](IsoLightReciver* r) {
            if (!r->GetComponent<Iso2DBase>()) ec->allBlocklessReceiversInScene.emplace_back(r);
        });
        ec->areLightsThisLevelCached = true;
    }
    targetList.clear();
    Vec3 me = transform()->position();
    // Receivers destroyed since the sets were filled are skipped.
    for (auto& ref : ec->allRecivers) {
        IsoLightReciver* r = ref.get();
        if (!r) continue;
        // A receiver exactly at the radius is still taken.
        if (useRadius && engine::Distance(r->transform()->position(), me) > radius) continue;
        targetList.emplace_back(r);
        r->AddLightDynamic_Once(this);
    }
    // Clickable objects are lit at any distance. They are in allRecivers too, so those that passed
    // the radius test are skipped here.
    for (auto& ref : ec->allInteractiveRecivers) {
        IsoLightReciver* r = ref.get();
        if (!r || Holds(targetList, r)) continue;
        targetList.emplace_back(r);
        r->AddLightDynamic_Once(this);
    }
    for (auto& ref : ec->allBlocklessReceiversInScene) {
        IsoLightReciver* r = ref.get();
        if (!r) continue;
        targetList.emplace_back(r);
        r->AddLightDynamic_Once(this);
    }
}

IsoLightReciver* IsoLight::AddReciverToIso2D(Iso2DBase* iso) {
    if (!iso) return nullptr;
    if (auto* r = iso->GetComponent<IsoLightReciver>()) return r;
    // Init must follow at once: it saves the sprite's own colour before a light tints it. An
    // existing receiver is returned untouched, because saving again could take a tinted colour for
    // the original.
    auto* r = iso->gameObject()->AddComponent<IsoLightReciver>();
    r->Init();
    return r;
}

void IsoLight::RemoveTarget_All() {
    // RemoveLight may reach back into this list (link repair); walk a copy.
    std::vector<Ref<IsoLightReciver>> list = targetList;
    for (auto& ref : list)
        if (IsoLightReciver* r = ref.get()) r->RemoveLight(this);
    targetList.clear();
}

void IsoLight::RemoveTarget_All(uint32_t layerMask) {
    std::vector<IsoLightReciver*> hit;
    for (auto& ref : targetList)
        if (IsoLightReciver* r = ref.get())
            if (layerMask & (1u << (r->gameObject()->layer & 31))) hit.push_back(r);
    for (IsoLightReciver* r : hit) r->RemoveLight(this);
    // Targets outside the mask stay in the list, and so do dead references.
    targetList.erase(std::remove_if(targetList.begin(), targetList.end(),
                                    [&](auto& ref) {
                                        IsoLightReciver* r = ref.get();
                                        return r && std::find(hit.begin(), hit.end(), r) != hit.end();
                                    }),
                     targetList.end());
}

void IsoLight::UpdateAllReciver() {
    // For a static light the call on each receiver returns at once, leaving only the position to
    // be recorded.
    for (size_t i = 0; i < targetList.size(); ++i)
        if (IsoLightReciver* r = targetList[i].get()) r->UpdateLightColor(bStaticLight, false);
    _lastPosition = transform()->position();
    _placed = true;
}

Rgba IsoLight::ClampedRGB(Rgba c) { return {engine::Clamp01(c.r), engine::Clamp01(c.g), engine::Clamp01(c.b), c.a}; }

// Takes the colour folded so far and returns it changed by this light. A light that is off hands
// it back as it came, so it can stay in the lists.
Rgba IsoLight::Calc(Rgba base, IsoLightReciver* r) {
    if (!bOnOff || !r) return base;
    Vec3 lightPos = transform()->position();
    if (bSimpleShadow) {
        engine::Bounds b = r->Sprr() ? r->Sprr()->bounds() : engine::Bounds(r->transform()->position(), {});
        // The line of sight starts at the top centre of the sprite: a centre at height 2 with a
        // half height of 0.5 gives 2.5. Without a renderer it starts at the receiver's position.
        Vec3 origin = b.center + Vec3::up() * b.extents.y;
        Vec3 to = lightPos - origin;
        float len = to.magnitude();
        // A light exactly at the origin of the ray has no direction, and dividing by its length
        // would give invalid numbers.
        if (len > 0) {
            engine::Transform* lightRoot = transform()->root();
            for (const engine::PhysicsHit& h : engine::Physics::RaycastAll(
                     origin, to / len, len, engine::Physics::AllLayers, engine::QueryTriggers::Collide)) {
                engine::Transform* ht = h.transform();
                if (!ht) continue;
                // The receiver's own object, its ancestors and everything in the light's hierarchy
                // cast no shadow on it. Any other hit, triggers included, ends the calculation,
                // and ShadowColor replaces the colour folded so far.
                bool harmless = r->transform() == ht || r->transform()->IsChildOf(ht) || ht->IsChildOf(lightRoot) ||
                                ht == lightRoot;
                if (!harmless) return ShadowColor;
            }
        }
    }
    Vec3 off = r->LitPosition() - lightPos;
    // A weight of 0 takes an axis out of the distance, so height, for example, can be ignored.
    off = {off.x * AxisWeightForDistance.x, off.y * AxisWeightForDistance.y, off.z * AxisWeightForDistance.z};
    float d = off.magnitude();
    // With bAffectOverRange set, receivers past the range go on and get the colour at the end of
    // the curve, as t is clamped to 1.
    if (!bAffectOverRange && d > colorCurveRange.y) return base;
    float span = colorCurveRange.y - colorCurveRange.x;
    // A range of 2 to 6 and a distance of 3 give t = 0.25. A range without width would divide by
    // zero, so it becomes a step from 0 to 1 at its end.
    float t = span != 0 ? engine::Clamp01((d - colorCurveRange.x) / span) : (d >= colorCurveRange.y ? 1.0f : 0.0f);
    Rgba c = color.Evaluate(colorCurve.Evaluate(t));
    float a = c.a;
    // For one channel with base 0.5, light 0.8 and alpha 0.5: Positive gives 0.9, Negative 0.1,
    // Overlay 0.65, Override 0.8 and the default product 0.4. The result is opaque in each case.
    switch (type) {
        case ApplyType::Positive: {
            Rgba o = ClampedRGB({base.r + a * c.r, base.g + a * c.g, base.b + a * c.b, 1});
            o.a = 1;
            return o;
        }
        case ApplyType::Negative: {
            Rgba o = ClampedRGB({base.r - a * c.r, base.g - a * c.g, base.b - a * c.b, 1});
            o.a = 1;
            return o;
        }
        case ApplyType::Overlay: {
            Rgba o =
                ClampedRGB({(1 - a) * base.r + a * c.r, (1 - a) * base.g + a * c.g, (1 - a) * base.b + a * c.b, 1});
            o.a = 1;
            return o;
        }
        case ApplyType::Override: return {c.r, c.g, c.b, 1};
        default: return {base.r * c.r, base.g * c.g, base.b * c.b, 1};
    }
}

void IsoLight::updateMovedFrom(Vec3 from) {
    Vec3 to = transform()->position();
    const Vec3 w = AxisWeightForDistance;
    float reach = std::max(colorCurveRange.y, colorCurveRange.x);
    // Beyond the range every place gives the same colour, unless the light casts shadows
    // (then the line of sight matters) or an axis is not weighed (the range is unbounded).
    bool local = !bSimpleShadow && w.x >= 0 && w.y >= 0 && w.z >= 0 && std::isfinite(reach) && reach >= 0;
    std::vector<IsoLightReciver*> near;
    if (local) {
        // Dividing undoes the axis weight: a reach of 4 with weight 0.5 spans 8 units, plus a
        // little slack for rounding. An axis of weight 0 has no limit.
        auto extent = [&](float weight) { return weight > 0 ? reach / weight + 0.01f : INFINITY; };
        Vec3 ext{extent(w.x), extent(w.y), extent(w.z)};
        // The box spans both the old and the new place, because receivers left behind must be
        // folded again to lose the light.
        Vec3 lo{std::min(from.x, to.x) - ext.x, std::min(from.y, to.y) - ext.y, std::min(from.z, to.z) - ext.z};
        Vec3 hi{std::max(from.x, to.x) + ext.x, std::max(from.y, to.y) + ext.y, std::max(from.z, to.z) + ext.z};
        engine::Engine* e = engine::Engine::current();
        // Query answers false when the box covers too many cells; the whole target list is then
        // refreshed instead.
        local = e && ReceiverGrid::Of(*e)->Query(lo, hi, near);
    }
    if (!local) {
        UpdateAllReciver();
        return;
    }
    // A receiver that lists this light is one it lights (both halves of the link are kept).
    for (IsoLightReciver* r : near)
        if (r->Lists(this)) r->UpdateLightColor(bStaticLight, false);
    _lastPosition = to;
}

void IsoLight::LateUpdate() {
    engine::Transform* t = transform();
    // On the first run there is no earlier place to compare with, so the present one is only
    // recorded.
    if (!_placed) {
        _lastPosition = t->position();
        _placed = true;
    }
    // The moved flag is shared with the sorting of the same object; the light only reads it
    // and compares where it stands, so neither misses a move.
    Vec3 p = t->position();
    if (p == _lastPosition) return;
    // A static light that moves just has its new position recorded; no receiver is folded again.
    if (!bStaticLight) updateMovedFrom(_lastPosition);
    _lastPosition = p;
}

void IsoLight::OnDestroy() {
    if (bOnApplicationQuit) return;
    RemoveTarget_All();
}

// ---- ReceiverGrid --------------------------------------------------------------------------

ReceiverGrid* ReceiverGrid::Of(engine::Engine& e) {
    // The grid is made on first use and handed to the engine, which owns it from then on.
    if (auto* g = e.service<ReceiverGrid>()) return g;
    return e.AddService(std::make_unique<ReceiverGrid>());
}

ReceiverGrid::Key ReceiverGrid::KeyOf(Vec3 p) {
    // Floor, not a plain cast, keeps cells equal in size across zero: half a cell below zero lands
    // in cell -1, where a cast would put it in cell 0.
    return {static_cast<int>(std::floor(p.x / kCell)), static_cast<int>(std::floor(p.y / kCell)),
            static_cast<int>(std::floor(p.z / kCell))};
}

void ReceiverGrid::Insert(IsoLightReciver* r, Vec3 p) {
    Key k = KeyOf(p);
    // An inverted range means that nothing has been inserted yet. The range only grows, as Remove
    // does not shrink it; Query needs it only as an outer limit.
    if (hi_.x < lo_.x) {
        lo_ = hi_ = k;
    } else {
        lo_ = {std::min(lo_.x, k.x), std::min(lo_.y, k.y), std::min(lo_.z, k.z)};
        hi_ = {std::max(hi_.x, k.x), std::max(hi_.y, k.y), std::max(hi_.z, k.z)};
    }
    cells_[k].push_back(r);
    ++count_;
}

// The position must lie in the cell where the receiver was filed, otherwise nothing is removed.
// Callers therefore pass the position they last gave to the grid, not the current one.
void ReceiverGrid::Remove(IsoLightReciver* r, Vec3 p) {
    auto it = cells_.find(KeyOf(p));
    if (it == cells_.end()) return;
    auto& v = it->second;
    auto f = std::find(v.begin(), v.end(), r);
    if (f == v.end()) return;
    *f = v.back();
    // The last entry has taken the freed place, so the order within a cell is not kept.
    v.pop_back();
    --count_;
    // Empty cells are erased so that cells_.size() counts filled cells, which Query uses to weigh
    // its cost.
    if (v.empty()) cells_.erase(it);
}

void ReceiverGrid::Move(IsoLightReciver* r, Vec3 from, Vec3 to) {
    if (KeyOf(from) == KeyOf(to)) return;
    Remove(r, from);
    Insert(r, to);
}

// True means that out has received everything in the cells the box touches, which can include
// receivers a little outside it. False means the walk was refused and out is unchanged, so the
// caller needs another way.
bool ReceiverGrid::Query(Vec3 lo, Vec3 hi, std::vector<IsoLightReciver*>& out) const {
    if (cells_.empty()) return true;
    // Cut the box to the filled cells first (an unweighted axis reaches without end).
    Vec3 flo{lo_.x * kCell, lo_.y * kCell, lo_.z * kCell};
    // The upper edge of the last cell is the start of the next one; the small cut keeps KeyOf
    // inside the filled range.
    Vec3 fhi{(hi_.x + 1) * kCell - 1e-3f, (hi_.y + 1) * kCell - 1e-3f, (hi_.z + 1) * kCell - 1e-3f};
    lo = {std::max(lo.x, flo.x), std::max(lo.y, flo.y), std::max(lo.z, flo.z)};
    hi = {std::min(hi.x, fhi.x), std::min(hi.y, fhi.y), std::min(hi.z, fhi.z)};
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return true;
    Key a = KeyOf(lo), b = KeyOf(hi);
    // Cells from (0,0,0) to (3,1,3) make 4 * 2 * 4 = 32. With 10 filled cells the limit is 84, so
    // they are walked. The product is taken in 64 bits because a wide box could overflow an int.
    long long n = static_cast<long long>(b.x - a.x + 1) * (b.y - a.y + 1) * (b.z - a.z + 1);
    // Walking more cells than there are filled ones costs more than it saves.
    if (n <= 0 || n > static_cast<long long>(cells_.size()) * 2 + 64) return false;
    for (int x = a.x; x <= b.x; ++x)
        for (int y = a.y; y <= b.y; ++y)
            for (int z = a.z; z <= b.z; ++z) {
                auto it = cells_.find({x, y, z});
                if (it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
            }
    return true;
}

// ---- IsoLightReciver ---------------------------------------------------------------------------

std::vector<IsoLight*> IsoLightReciver::GetAllLightList() const {
    std::vector<IsoLight*> out;
    // Static lights come before dynamic ones, and a destroyed light appears as null, so callers
    // must test each entry.
    for (auto& l : IsoStaticLightList) out.push_back(l.get());
    for (auto& l : IsoDynamicLightList) out.push_back(l.get());
    return out;
}

void IsoLightReciver::Init() {
    sprr = GetComponent<engine::SpriteRenderer>();
    BackUpSpriteRendererColor();
}

Vec3 IsoLightReciver::GetPositionWidthoutOffset() const {
    if (auto* iso = GetComponent<Iso2DObject>()) return iso->GetPosition_WithoutFudge();
    return transform()->position();
}

// Repairs the links, then answers whether the light is in the list that fits its bStaticLight and
// not in the other. On false, the callers use AddLight, which moves it to the right list.
bool IsoLightReciver::Check(IsoLight* light) {
    PreventlinkMissing();
    if (!light) return false;
    bool inStatic = Holds(IsoStaticLightList, light), inDynamic = Holds(IsoDynamicLightList, light);
    bool ok = light->bStaticLight ? (inStatic && !inDynamic) : (inDynamic && !inStatic);
    // Sorted again because a priority may have changed since the light was added.
    if (ok) SortByPriority(light->bStaticLight ? IsoStaticLightList : IsoDynamicLightList);
    return ok;
}

bool IsoLightReciver::Lists(const IsoLight* light) const {
    return Holds(IsoDynamicLightList, light) || Holds(IsoStaticLightList, light);
}

void IsoLightReciver::AddLight(IsoLight* light) {
    if (!light) return;
    // The light may have changed between static and dynamic since it was listed, so it is taken
    // out of the other list first.
    if (light->bStaticLight)
        removeLightFromDynamicList(light);
    else
        removeLightFromStaticList(light);
    auto& own = GetLightList(light->bStaticLight);
    if (!Holds(own, light)) own.emplace_back(light);
    SortByPriority(own);
    UpdateLightColor(light->bStaticLight, false);
    ApplyLightColor();
}

void IsoLightReciver::AddLightDynamic_Once(IsoLight* light) {
    if (!light) return;
    IsoDynamicLightList.emplace_back(light);
    SortByPriority(IsoDynamicLightList);
    UpdateLightColor(light->bStaticLight, false);
}

void IsoLightReciver::removeLightFromStaticList(IsoLight* light) {
    if (!Holds(IsoStaticLightList, light)) return;
    std::erase_if(IsoStaticLightList, [&](auto& r) { return r.get() == light; });
    UpdateLightColor(true, false);
}

void IsoLightReciver::removeLightFromDynamicList(IsoLight* light) {
    if (!Holds(IsoDynamicLightList, light)) return;
    std::erase_if(IsoDynamicLightList, [&](auto& r) { return r.get() == light; });
    UpdateLightColor(false, false);
}

void IsoLightReciver::RemoveLight(IsoLight* light) {
    removeLightFromStaticList(light);
    removeLightFromDynamicList(light);
    ApplyLightColor();
}

void IsoLightReciver::UpdateLightColor(bool isStaticLight, bool bWithOutApplyColor) {
    if (!gameObject() || gameObject()->destroyed()) return;
    // Static colours are folded once, before the first frame (foldStatic), never while running.
    if (isStaticLight) return;
    // White is the neutral start: with no lights, the sprite keeps its own colour in the product.
    Rgba c = Rgba::white();
    for (size_t i = 0; i < IsoDynamicLightList.size(); ++i)
        if (IsoLight* l = IsoDynamicLightList[i].get()) c = l->Calc(c, this);
    DynamicLightColor = c;
    ++counters.dynamicFolds;
    ++totalFolds;
    // Passing true leaves the write to the caller, so that several folds can end in one write.
    if (!bWithOutApplyColor) ApplyLightColor();
}

void IsoLightReciver::foldStatic() {
    Rgba c = Rgba::white();
    for (size_t i = 0; i < IsoStaticLightList.size(); ++i)
        if (IsoLight* l = IsoStaticLightList[i].get()) c = l->Calc(c, this);
    StaticLightColor = c;
    ++counters.staticFolds;
    ++totalFolds;
}

void IsoLightReciver::UpdateLightColor() {
    UpdateLightColor(true, true);
    UpdateLightColor(false, true);
    ApplyLightColor();
}

void IsoLightReciver::ApplyLightColor() {
    // Built from the saved colour, not from the one on the sprite, so repeated calls do not tint
    // the sprite again and again.
    applySprrColor(BackupedSpriteRendererColor * StaticLightColor * DynamicLightColor);
}

void IsoLightReciver::applySprrColor(Rgba c) {
    engine::SpriteRenderer* s = sprr.get();
    // An equal colour is not written, so counters.writes counts real changes only.
    if (!s || s->color == c) return;
    s->color = c;
    ++counters.writes;
}

void IsoLightReciver::BackUpSpriteRendererColor() {
    if (engine::SpriteRenderer* s = sprr.get()) BackupedSpriteRendererColor = s->color;
}

void IsoLightReciver::ClearAllLights() {
    clearLightList(IsoStaticLightList);
    clearLightList(IsoDynamicLightList);
}

void IsoLightReciver::clearLightList(std::vector<Ref<IsoLight>>& list) {
    if (list.empty()) return;
    for (auto& l : list)
        if (IsoLight* light = l.get()) light->RemoveReciver(this);
    list.clear();
}

void IsoLightReciver::PreventlinkMissing() {
    // Dead references must go before the loop, which uses each one without a test. The loop then
    // gives every listed light its half of the link, which completes links set on the receiver
    // alone.
    std::erase_if(IsoStaticLightList, [](auto& r) { return !r; });
    for (auto& l : IsoStaticLightList) l->AddTarget(this);
    std::erase_if(IsoDynamicLightList, [](auto& r) { return !r; });
    for (auto& l : IsoDynamicLightList) l->AddTarget(this);
}

Vec3 IsoLightReciver::LitPosition() {
    Vec3 w = transform()->position();
    if (!_posKnown || w != _lastWorld) {
        // The position without the depth fudge is worked out again only after a move, since it
        // needs a component lookup and each light in a fold asks for it.
        _lastWorld = w;
        _litPos = GetPositionWidthoutOffset();
        _posKnown = true;
    }
    return _litPos;
}

void IsoLightReciver::track() {
    if (!_engine) return;
    Vec3 p = LitPosition();
    ReceiverGrid* g = ReceiverGrid::Of(*_engine);
    if (!_inGrid) {
        g->Insert(this, p);
        _inGrid = true;
    } else {
        g->Move(this, _gridPos, p);
    }
    // Remembers the position the grid filed this receiver under; the next Move and the final
    // Remove need exactly this one to find the cell.
    _gridPos = p;
}

void IsoLightReciver::Awake() {
    _engine = engine::Engine::current();
    PreventlinkMissing();
    // Recording the place here means that LateUpdate folds only after a real move.
    _foldedAt = transform()->position();
    track();
}

void IsoLightReciver::Start() {
    if (!sprr) sprr = GetComponent<engine::SpriteRenderer>();
    // Authored static lights are folded here, once, when the scene or board has been built.
    if (!IsoStaticLightList.empty()) {
        foldStatic();
        ApplyLightColor();
    }
}

void IsoLightReciver::LateUpdate() {
    // The colour depends on where the sprite stands; it is folded again only when that
    // changed. The shared moved flag is left to the sorting component of the same object.
    Vec3 w = transform()->position();
    if (w == _foldedAt) return;
    _foldedAt = w;
    // Filed in its new cell first, so that lights which query the grid later in the frame find it
    // there.
    track();
    UpdateLightColor();
}

void IsoLightReciver::OnDestroy() {
    // This comes before the quit test because the grid holds plain pointers and must not keep one
    // to a destroyed receiver. The service is looked up directly, since Of would create a new grid
    // if there were none.
    if (_inGrid && _engine)
        if (ReceiverGrid* g = _engine->service<ReceiverGrid>()) g->Remove(this, _gridPos);
    _inGrid = false;
    if (bOnApplicationQuit) return;
    ClearAllLights();
}

// ---- IsoLightReciverUtility -------------------------------------------------------------------

IsoLightReciver* IsoLightReciverUtility::SetIsoLightReciver(engine::GameObject* obj, IsoLight* light) {
    if (!obj) return nullptr;
    IsoLightReciver* r = obj->GetComponent<IsoLightReciver>();
    if (!r) {
        // Init saves the untinted colour, so it has to run before AddLight below.
        r = obj->AddComponent<IsoLightReciver>();
        r->Init();
    }
    // Makes only the receiver's half of the link; the calling light adds the returned receiver to
    // its own target list.
    r->AddLight(light);
    return r;
}

}  // namespace Zephra::Isometric
