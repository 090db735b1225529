// Scene objects, components, transforms and the handles that point at them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace engine {

class GameObject;
class Component;
class Scene;
class Engine;
struct TypeInfo;
struct HandleTable;

// Everything a Ref can point at. Each live object owns a slot in the handle table of the
// engine it was made in (the current one); destroying it bumps the slot's generation so
// every handle to it turns null. Generations carry the engine's serial, so a handle taken
// in one engine resolves to nothing in another.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t slot() const { return slot_; }
    uint32_t generation() const { return gen_; }
    // The engine this object was made in; null for objects made while no engine was current.
    Engine* engineOrNull() const { return engine_; }

    // Looks the handle up in the current engine's table.
    static Object* Resolve(uint32_t slot, uint32_t gen);

private:
    friend void ReleaseSlot(Object* o);
    uint32_t slot_ = 0, gen_ = 0;
    Engine* engine_ = nullptr;
    HandleTable* table_ = nullptr;
};

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {
        if (p) {
            slot_ = p->slot();
            gen_ = p->generation();
        }
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>> Ref(const Ref<U>& o) : Ref(o.get()) {}

    T* get() const { return slot_ ? static_cast<T*>(Object::Resolve(slot_, gen_)) : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    void reset() { slot_ = gen_ = 0; }
    // True when the handle was set to something that has since been destroyed.
    bool dangling() const { return slot_ && !get(); }

private:
    uint32_t slot_ = 0, gen_ = 0;
};

class Transform : public Object {
public:
    explicit Transform(GameObject* go) : gameObject_(go) {}

    GameObject* gameObject() const { return gameObject_; }

    Vec3 localPosition() const { return localPos_; }
    Quat localRotation() const { return localRot_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRot_.eulerAngles(); }
    void SetLocalPosition(Vec3 p);
    void SetLocalRotation(Quat q);
    void SetLocalScale(Vec3 s);
    void SetLocalEulerAngles(Vec3 e) { SetLocalRotation(Quat::Euler(e)); }

    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetPosition(Vec3 p);
    void SetRotation(Quat q);
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }

    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;
    Vec3 TransformDirection(Vec3 d) const { return rotation() * d; }
    void Translate(Vec3 d) { SetPosition(position() + d); }  // world space
    void TranslateLocal(Vec3 d) { SetLocalPosition(localPos_ + d); }

    // Set whenever position, rotation or scale of this object or an ancestor changes;
    // cleared by whoever consumes it.
    bool hasChanged = false;

    Transform* parent() const { return parent_; }
    // Keeps the world position when worldPositionStays, like re-parenting in an editor.
    void SetParent(Transform* p, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return (i >= 0 && i < childCount()) ? children_[i] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    Transform* Find(std::string_view path) const;  // "A/B" relative lookup
    Transform* root();
    bool IsChildOf(const Transform* t) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int i);

private:
    friend class GameObject;
    friend class Engine;
    friend void TransformSetParentRaw(Transform* child, Transform* parent);
    void MarkChanged();
    void DetachChild(Transform* c);

    GameObject* gameObject_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPos_{};
    Quat localRot_{};
    Vec3 localScale_{1, 1, 1};
    mutable bool worldDirty_ = true;
    mutable Vec3 worldPos_{};
    mutable Quat worldRot_{};
    mutable Vec3 worldScale_{1, 1, 1};
    void UpdateWorld() const;
};

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;
    // The engine this component lives in.
    Engine& engine() const { return *engineOrNull(); }
    const TypeInfo* type() const { return type_; }
    const std::string& typeName() const;

    // Behaviour-style enabled flag. Setting it calls OnEnable/OnDisable when the object is active.
    bool enabled() const { return enabled_; }
    void SetEnabled(bool e);
    bool isActiveAndEnabled() const;

    // Lifecycle hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Event hooks.
    virtual void OnTriggerEnter(Component* other) {}
    virtual void OnTriggerExit(Component* other) {}
    virtual void OnCollisionEnter(Component* other) {}
    virtual void OnControllerColliderHit(Component* hit) {}
    virtual void OnPointerEnter() {}
    virtual void OnPointerExit() {}
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    virtual void OnPointerClick() {}
    virtual void OnTransformChildrenChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnWillRenderObject() {}

    // Convenience lookups on the own object.
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;

    // Timed routines.
    Routine::Handle StartRoutine(Routine r);
    void StopRoutine(Routine::Handle h);
    void StopAllRoutines();
    // Calls a bindable method of this component by name after `delay` seconds.
    void Invoke(const std::string& method, float delay);
    void CancelInvoke();
    bool IsInvoking(const std::string& method) const;

    bool started() const { return started_; }
    uint64_t creationSeq() const { return seq_; }

private:
    friend class GameObject;
    friend class Engine;
    friend class Scene;
    friend class Transform;
    GameObject* gameObject_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;  // OnEnable ran and OnDisable has not
    bool started_ = false;
    bool destroyed_ = false;  // OnDestroy ran or is pending
    uint64_t seq_ = 0;
    struct PendingInvoke {
        std::string method;
        double time;
    };
    void StopHandle(Routine::Handle& h);
    std::vector<Routine::Handle> routines_;
    std::vector<PendingInvoke> invokes_;
};

class GameObject : public Object {
public:
    explicit GameObject(std::string name = "GameObject");
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(const std::string& n);
    const std::string& tag() const { return tag_; }
    void SetTag(const std::string& t);
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer = 0;

    Transform* transform() const { return transform_.get(); }
    Scene* scene() const { return scene_; }
    // The engine this object lives in.
    Engine& engine() const { return *engineOrNull(); }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool a);

    // Components in the order they were added.
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    Component* AddComponent(const std::string& typeName);
    template <class T> T* AddComponent();
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;
    Component* GetComponentByName(std::string_view typeName) const;
    // Removes a component at the end of the frame (at once with immediate).
    static void Destroy(Component* c, bool immediate = false);

    bool destroyed() const { return destroyed_; }
    uint64_t creationSeq() const { return seq_; }
    std::string Path() const;
    // For loaders: attaches a component to an object that is not in a scene yet.
    Component* AttachComponentForLoad(std::unique_ptr<Component> c, const TypeInfo* type) {
        return AttachComponent(std::move(c), type);
    }  // "/Canvas/BlockButt"

private:
    friend class Engine;
    friend class Scene;
    friend class Transform;
    friend class Component;
    Component* AttachComponent(std::unique_ptr<Component> c, const TypeInfo* type);
    void UpdateActiveInHierarchy(bool parentActive, std::vector<GameObject*>& changed);

    std::string name_;
    std::string tag_ = "Untagged";
    std::unique_ptr<Transform> transform_;
    std::vector<std::unique_ptr<Component>> components_;
    Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // becomes true when placed in a scene
    bool destroyed_ = false;
    bool awoken_ = false;
    uint64_t seq_ = 0;
};

// ---- template bodies -----------------------------------------------------------

template <class T> T* GameObject::GetComponent() const {
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}
template <class T> std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}
template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* ch : transform_->children())
        if (auto* t = ch->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}
template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_) return out;
    auto own = GetComponents<T>();
    out.insert(out.end(), own.begin(), own.end());
    for (Transform* ch : transform_->children()) {
        auto sub = ch->gameObject()->GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}
template <class T> T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform_.get(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<T>()) return c;
    return nullptr;
}

template <class T> T* Component::GetComponent() const { return gameObject_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const {
    return gameObject_->GetComponentInChildren<T>(inc);
}
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool inc) const {
    return gameObject_->GetComponentsInChildren<T>(inc);
}
template <class T> T* Component::GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

}  // namespace engine
