// One registry entry per component type: its name, factory, execution order,
// fields (read from scene files and written into state dumps) and the methods a
// button or a delayed call may name. Each type describes itself once in a static
// `reflect(Reflector<T>&)` function.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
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
    std::vector<GameObject*> roots;               // roots of what is being loaded
    std::map<std::string, GameObject*> ids;       // "id" values given in the file
    struct Fixup {
        std::string ref, file, objectPath, field;
        GameObject* self;
        std::function<bool(Object*)> assign;      // false: wrong target type
        std::function<Object*(GameObject*)> pick; // object or component of the target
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

template <class V, class = void> struct FieldCodec;  // specialised below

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
    if constexpr (std::is_same_v<T, GameObject>) return go;
    else if constexpr (std::is_same_v<T, Transform>) return go->transform();
    else return go->GetComponent<T>();
}
}  // namespace detail

template <> struct FieldCodec<bool> {
    static bool Read(const json& j, bool& v, LoadContext& c) {
        if (!j.is_boolean()) return c.Fail("expected true or false");
        v = j.get<bool>();
        return true;
    }
    static json Write(const bool& v) { return v; }
};
template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
    static bool Read(const json& j, V& v, LoadContext& c) {
        if (!j.is_number_integer()) return c.Fail("expected a whole number");
        v = static_cast<V>(j.get<long long>());
        return true;
    }
    static json Write(const V& v) { return static_cast<long long>(v); }
};
template <class V> struct FieldCodec<V, std::enable_if_t<std::is_enum_v<V>>> {
    static bool Read(const json& j, V& v, LoadContext& c) {
        if (!j.is_number_integer()) return c.Fail("expected a whole number");
        v = static_cast<V>(j.get<long long>());
        return true;
    }
    static json Write(const V& v) { return static_cast<long long>(v); }
};
template <class V> struct FieldCodec<V, std::enable_if_t<std::is_floating_point_v<V>>> {
    static bool Read(const json& j, V& v, LoadContext& c) {
        if (!j.is_number()) return c.Fail("expected a number");
        v = static_cast<V>(j.get<double>());
        return true;
    }
    static json Write(const V& v) { return v; }
};
template <> struct FieldCodec<std::string> {
    static bool Read(const json& j, std::string& v, LoadContext& c) {
        if (!j.is_string()) return c.Fail("expected a text");
        v = j.get<std::string>();
        return true;
    }
    static json Write(const std::string& v) { return v; }
};
bool ReadFloats(const json& j, float* out, int n, LoadContext& c);
template <> struct FieldCodec<Vec2> {
    static bool Read(const json& j, Vec2& v, LoadContext& c) { return ReadFloats(j, &v.x, 2, c); }
    static json Write(const Vec2& v) { return json::array({v.x, v.y}); }
};
template <> struct FieldCodec<Vec3> {
    static bool Read(const json& j, Vec3& v, LoadContext& c) { return ReadFloats(j, &v.x, 3, c); }
    static json Write(const Vec3& v) { return json::array({v.x, v.y, v.z}); }
};
template <> struct FieldCodec<Vec2i> {
    static bool Read(const json& j, Vec2i& v, LoadContext& c) {
        float f[2];
        if (!ReadFloats(j, f, 2, c)) return false;
        v = {static_cast<int>(f[0]), static_cast<int>(f[1])};
        return true;
    }
    static json Write(const Vec2i& v) { return json::array({v.x, v.y}); }
};
template <> struct FieldCodec<Rgba> {
    static bool Read(const json& j, Rgba& v, LoadContext& c);  // [r,g,b(,a)] or "#rrggbb(aa)"
    static json Write(const Rgba& v) { return json::array({v.r, v.g, v.b, v.a}); }
};
template <> struct FieldCodec<Quat> {
    static bool Read(const json& j, Quat& v, LoadContext& c) {
        Vec3 e;
        if (!ReadFloats(j, &e.x, 3, c)) return false;
        v = Quat::Euler(e);
        return true;
    }
    static json Write(const Quat& v) {
        Vec3 e = v.eulerAngles();
        return json::array({e.x, e.y, e.z});
    }
};
template <> struct FieldCodec<const Sprite*> {
    static bool Read(const json& j, const Sprite*& v, LoadContext& c) { return detail::ReadSpriteRef(j, v, c); }
    static json Write(const Sprite* const& v) { return detail::WriteSpriteRef(v); }
};
template <> struct FieldCodec<const AudioClip*> {
    static bool Read(const json& j, const AudioClip*& v, LoadContext& c) { return detail::ReadClipRef(j, v, c); }
    static json Write(const AudioClip* const& v) { return detail::WriteClipRef(v); }
};
template <> struct FieldCodec<AnimationCurve> {
    static bool Read(const json& j, AnimationCurve& v, LoadContext& c) { return detail::ReadCurve(j, v, c); }
    static json Write(const AnimationCurve& v) { return detail::WriteCurve(v); }
};
template <> struct FieldCodec<Gradient> {
    static bool Read(const json& j, Gradient& v, LoadContext& c) { return detail::ReadGradient(j, v, c); }
    static json Write(const Gradient& v) { return detail::WriteGradient(v); }
};
template <> struct FieldCodec<json> {
    static bool Read(const json& j, json& v, LoadContext&) {
        v = j;
        return true;
    }
    static json Write(const json& v) { return v; }
};
// References: "/Abs/Path", "./Child/Path" (from the own object), "." (the own object),
// "#id" (an id given in the file), or null.
template <class T> struct FieldCodec<Ref<T>> {
    static bool Read(const json& j, Ref<T>& v, LoadContext& c) {
        if (j.is_null()) {
            v.reset();
            return true;
        }
        if (!j.is_string()) return c.Fail("expected a reference (a path or #id)");
        Ref<T>* slot = &v;
        c.fixups.push_back({j.get<std::string>(), c.file, c.objectPath, c.field, c.self,
                            [slot](Object* o) {
                                if (!o) return false;
                                *slot = Ref<T>(static_cast<T*>(o));
                                return true;
                            },
                            [](GameObject* go) { return detail::PickFrom<T>(go); }});
        return true;
    }
    static json Write(const Ref<T>& v) {
        T* p = v.get();
        return p ? json(detail::PathOf(p)) : json(nullptr);
    }
};
template <class V> struct FieldCodec<std::vector<V>> {
    static bool Read(const json& j, std::vector<V>& v, LoadContext& c) {
        if (!j.is_array()) return c.Fail("expected a list");
        v.clear();
        v.resize(j.size());  // sized first so references into it stay put
        for (size_t i = 0; i < j.size(); ++i)
            if (!FieldCodec<V>::Read(j[i], v[i], c)) return false;
        return true;
    }
    static json Write(const std::vector<V>& v) {
        json a = json::array();
        for (auto& e : v) a.push_back(FieldCodec<V>::Write(e));
        return a;
    }
};
template <class V, size_t N> struct FieldCodec<std::array<V, N>> {
    static bool Read(const json& j, std::array<V, N>& v, LoadContext& c) {
        if (!j.is_array() || j.size() > N) return c.Fail("expected a list of at most " + std::to_string(N));
        for (size_t i = 0; i < j.size(); ++i)
            if (!FieldCodec<V>::Read(j[i], v[i], c)) return false;
        return true;
    }
    static json Write(const std::array<V, N>& v) {
        json a = json::array();
        for (auto& e : v) a.push_back(FieldCodec<V>::Write(e));
        return a;
    }
};

// ---- the per-type describer ---------------------------------------------------------

template <class T> class Reflector {
public:
    explicit Reflector(TypeInfo& t) : t_(t) {}

    template <class V> Reflector& field(const std::string& name, V T::*member) {
        t_.fields.push_back(FieldInfo{
            name,
            [member](Component* c, const json& j, LoadContext& ctx) {
                return FieldCodec<V>::Read(j, static_cast<T*>(c)->*member, ctx);
            },
            [member](const Component* c) { return FieldCodec<V>::Write(static_cast<const T*>(c)->*member); }});
        return *this;
    }
    // A static (class-wide) field, written in dumps and settable from scene files.
    // A class-wide value kept per engine: the current engine's copy is read and written.
    template <class V> Reflector& staticField(const std::string& name, ClassWide<V>* member) {
        t_.fields.push_back(FieldInfo{
            name,
            [member](Component*, const json& j, LoadContext& ctx) { return FieldCodec<V>::Read(j, member->value(), ctx); },
            [member](const Component*) { return FieldCodec<V>::Write(member->value()); }});
        return *this;
    }
    template <class V> Reflector& staticField(const std::string& name, V* member) {
        t_.fields.push_back(FieldInfo{
            name, [member](Component*, const json& j, LoadContext& ctx) { return FieldCodec<V>::Read(j, *member, ctx); },
            [member](const Component*) { return FieldCodec<V>::Write(*member); }});
        return *this;
    }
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
                                  (static_cast<T*>(c)->*fn)(std::holds_alternative<float>(a) ? std::get<float>(a) : 0.f);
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

template <class T> TypeInfo& TypeRegistry::Register(const std::string& name) {
    if (auto named = byName_.find(name); named != byName_.end()) {
        // Again: components made earlier keep pointing at their entry.
        auto typed = byType_.find(typeid(T).hash_code());
        if (typed != byType_.end() && typed->second == named->second.get()) return *named->second;
        // Two types under one name would make scene files build the wrong one.
        std::fprintf(stderr, "component type name '%s' is taken by another type\n", name.c_str());
        std::abort();
    }
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        info->create = [] { return std::unique_ptr<Component>(new T()); };
    info->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    info->hasUpdate = detail::OverridesHook<T>(&T::Update);
    info->hasLateUpdate = detail::OverridesHook<T>(&T::LateUpdate);
    TypeInfo* raw = info.get();
    byType_[typeid(T).hash_code()] = raw;
    byName_[name] = std::move(info);
    Reflector<T> r(*raw);
    if constexpr (requires { T::reflect(r); }) T::reflect(r);
    return *raw;
}

template <class T> T* GameObject::AddComponent() {
    const TypeInfo* info = TypeRegistry::Get().Of<T>();
    return static_cast<T*>(AttachComponent(std::unique_ptr<Component>(new T()), info));
}

}  // namespace engine
