// One registry entry per component type: its name, factory, execution order,
// fields (read from scene files and written into state dumps) and the methods a
// button or a delayed call may name. Each type describes itself once in a static
// `reflect(Reflector<T>&)` function.
//
// This header does not bring in nlohmann/json: component headers include it, and most of the
// game never touches JSON. How a field is read from and written to JSON (the codecs, and the
// bodies of Reflector::field and TypeRegistry::Register) lives in platform/reflect_fields.h,
// which only the files that register component types or handle JSON fields include.
#pragma once

#include <cmath>
#include <limits>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/object.h"

namespace engine {

template <class T> class ClassWide;

using json = nlohmann::json;

struct Sprite;
struct AudioClip;
class AnimationCurve;
class Gradient;

// Context of one scene or template load: where we are (for messages) and the
// references that can only be resolved once every object exists.
struct LoadContext {
    std::string file;
    std::string objectPath;
    std::string field;
    GameObject* self = nullptr;
    std::vector<GameObject*> roots;          // roots of what is being loaded
    std::map<std::string, GameObject*> ids;  // "id" values given in the file
    struct Fixup {
        std::string ref, file, objectPath, field;
        GameObject* self;
        std::function<bool(Object*)> assign;       // false: wrong target type
        std::function<Object*(GameObject*)> pick;  // object or component of the target
    };
    std::vector<Fixup> fixups;
    std::string error;  // first error, "file: /Path: field: message"

    bool Fail(const std::string& message);
};

// A method argument from a binding: none, a number, a flag, a text, or an object.
using BindArg = std::variant<std::monostate, int, float, bool, std::string, Object*>;

struct FieldInfo {
    std::string name;
    std::function<bool(Component*, const json&, LoadContext&)> read;
    std::function<json(const Component*)> write;
};

struct MethodInfo {
    std::string name;
    enum class Arg { None, Int, Float, Bool, String, Object } arg = Arg::None;
    std::function<Object*(GameObject*)> pickArg;  // for Object arguments: the component wanted
    std::function<void(Component*, const BindArg&)> call;
};

struct TypeInfo {
    std::string name;
    int executionOrder = 0;
    bool hasUpdate = true, hasLateUpdate = true;
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component*)> isInstance;  // dynamic type test
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    const FieldInfo* Field(std::string_view n) const;
    const MethodInfo* Method(std::string_view n) const;
};

class TypeRegistry {
public:
    static TypeRegistry& Get();
    const TypeInfo* Find(std::string_view name) const;
    template <class T> const TypeInfo* Of() const {
        auto it = byType_.find(typeid(T).hash_code());
        return it == byType_.end() ? nullptr : it->second;
    }
    template <class T> TypeInfo& Register(const std::string& name);
    const std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>>& all() const { return byName_; }

private:
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::map<size_t, TypeInfo*> byType_;
};

// ---- field codecs ------------------------------------------------------------------

// Specialised in platform/reflect_fields.h (and next to the types with codecs of their own).
template <class V, class = void> struct FieldCodec;

namespace detail {
bool ReadSpriteRef(const json& j, const Sprite*& out, LoadContext& ctx);
bool ReadClipRef(const json& j, const AudioClip*& out, LoadContext& ctx);
json WriteSpriteRef(const Sprite* s);
json WriteClipRef(const AudioClip* c);
bool ReadCurve(const json& j, AnimationCurve& out, LoadContext& ctx);
bool ReadGradient(const json& j, Gradient& out, LoadContext& ctx);
json WriteCurve(const AnimationCurve&);
json WriteGradient(const Gradient&);
std::string PathOf(const Object* o);
// Whether T (or a base between it and Component) declares the hook: &T::Update names the
// class that declares the Update T uses. Comparing the member pointers' values says nothing
// for virtual functions, so the type is what is asked.
template <class T, class M> constexpr bool OverridesHook(M) { return !std::is_same_v<M, void (Component::*)()>; }
template <class T> Object* PickFrom(GameObject* go) {
    if constexpr (std::is_same_v<T, GameObject>)
        return go;
    else if constexpr (std::is_same_v<T, Transform>)
        return go->transform();
    else
        return go->GetComponent<T>();
}
}  // namespace detail

bool ReadFloats(const json& j, float* out, int n, LoadContext& c);
template <> struct FieldCodec<Rgba> {
    static bool Read(const json& j, Rgba& v, LoadContext& c);  // [r,g,b(,a)] or "#rrggbb(aa)"
    static json Write(const Rgba& v);
};

// ---- the per-type describer ---------------------------------------------------------

template <class T> class Reflector {
public:
    explicit Reflector(TypeInfo& t) : t_(t) {}

    template <class V> Reflector& field(const std::string& name, V T::*member);
    // A static (class-wide) field, written in dumps and settable from scene files.
    // A class-wide value kept per engine: the current engine's copy is read and written.
    template <class V> Reflector& staticField(const std::string& name, ClassWide<V>* member);
    template <class V> Reflector& staticField(const std::string& name, V* member);
    Reflector& method(const std::string& name, void (T::*fn)()) {
        MethodInfo m{name, MethodInfo::Arg::None, nullptr,
                     [fn](Component* c, const BindArg&) { (static_cast<T*>(c)->*fn)(); }};
        t_.methods.push_back(std::move(m));
        return *this;
    }
    Reflector& method(const std::string& name, void (T::*fn)(int)) {
        t_.methods.push_back({name, MethodInfo::Arg::Int, nullptr, [fn](Component* c, const BindArg& a) {
                                  (static_cast<T*>(c)->*fn)(std::holds_alternative<int>(a) ? std::get<int>(a) : 0);
                              }});
        return *this;
    }
    Reflector& method(const std::string& name, void (T::*fn)(float)) {
        t_.methods.push_back({name, MethodInfo::Arg::Float, nullptr, [fn](Component* c, const BindArg& a) {
                                  (static_cast<T*>(c)->*fn)(std::holds_alternative<float>(a) ? std::get<float>(a)
                                                                                             : 0.f);
                              }});
        return *this;
    }
    Reflector& method(const std::string& name, void (T::*fn)(bool)) {
        t_.methods.push_back({name, MethodInfo::Arg::Bool, nullptr, [fn](Component* c, const BindArg& a) {
                                  (static_cast<T*>(c)->*fn)(std::holds_alternative<bool>(a) && std::get<bool>(a));
                              }});
        return *this;
    }
    Reflector& method(const std::string& name, void (T::*fn)(std::string)) {
        t_.methods.push_back({name, MethodInfo::Arg::String, nullptr, [fn](Component* c, const BindArg& a) {
                                  (static_cast<T*>(c)->*fn)(std::holds_alternative<std::string>(a)
                                                                ? std::get<std::string>(a)
                                                                : std::string());
                              }});
        return *this;
    }
    template <class A> Reflector& method(const std::string& name, void (T::*fn)(A*)) {
        t_.methods.push_back({name, MethodInfo::Arg::Object, [](GameObject* go) { return detail::PickFrom<A>(go); },
                              [fn](Component* c, const BindArg& a) {
                                  Object* o = std::holds_alternative<Object*>(a) ? std::get<Object*>(a) : nullptr;
                                  (static_cast<T*>(c)->*fn)(static_cast<A*>(o));
                              }});
        return *this;
    }
    // Pulls in the fields and methods a base class describes.
    template <class B> Reflector& base() {
        Reflector<B> rb(t_);
        B::reflect(rb);
        return *this;
    }
    Reflector& order(int o) {
        t_.executionOrder = o;
        return *this;
    }

private:
    TypeInfo& t_;
};

template <class T> T* GameObject::AddComponent() {
    const TypeInfo* info = TypeRegistry::Get().Of<T>();
    return static_cast<T*>(AttachComponent(std::unique_ptr<Component>(new T()), info));
}

}  // namespace engine
