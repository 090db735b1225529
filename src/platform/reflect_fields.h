// How component fields meet JSON: the codec of every field type, and the bodies of
// Reflector::field and TypeRegistry::Register. Include it where component types are
// registered (each module's register_types.cpp, test fixtures) or JSON fields are handled;
// a registration without it fails to link rather than misbehaving.
#pragma once

#include <nlohmann/json.hpp>

#include "platform/reflect.h"

namespace engine {

// The codec for a bool takes only the JSON literals. A 0 or 1 is refused, and v keeps its old
// value because the kind is checked before the assignment.
template <> struct FieldCodec<bool> {
    static bool Read(const json& j, bool& v, LoadContext& c) {
        if (!j.is_boolean()) return c.Fail("expected true or false");
        v = j.get<bool>();
        return true;
    }
    static json Write(const bool& v) { return v; }
};
// Covers the integer types other than bool, whose own codec refuses numbers. For an 8-bit unsigned
// field, 300 fails against the maximum of 255 and -1 fails against the minimum of 0.
template <class V> struct FieldCodec<V, std::enable_if_t<std::is_integral_v<V> && !std::is_same_v<V, bool>>> {
    static bool Read(const json& j, V& v, LoadContext& c) {
        // A number written as 3.0 is held as floating point by the JSON library, so it is refused
        // here even though its value is whole.
        if (!j.is_number_integer()) return c.Fail("expected a whole number");
        // Compared as the JSON holds it: a huge value must not wrap into a small one.
        bool fits = j.is_number_unsigned()
                        ? j.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<V>::max())
                        : j.get<long long>() >= static_cast<long long>(std::numeric_limits<V>::min()) &&
                              (std::is_unsigned_v<V> ||
                               j.get<long long>() <= static_cast<long long>(std::numeric_limits<V>::max()));
        if (!fits) return c.Fail("whole number out of range");
        // The range check has to come first, as this cast would silently drop high bits. A 64-bit
        // unsigned value above the signed maximum wraps in the get and is turned back by the cast.
        v = static_cast<V>(j.get<long long>());
        return true;
    }
    static json Write(const V& v) { return static_cast<long long>(v); }
};
// Enums travel as their numeric value, not by name, so renumbering the enumerators changes what
// existing files mean.
template <class V> struct FieldCodec<V, std::enable_if_t<std::is_enum_v<V>>> {
    static bool Read(const json& j, V& v, LoadContext& c) {
        if (!j.is_number_integer()) return c.Fail("expected a whole number");
        // The accepted range is -255 to 255. Unsigned values are compared as unsigned, so a huge
        // one cannot turn negative and slip under the limit.
        if (j.is_number_unsigned() ? j.get<unsigned long long>() > 255
                                   : (j.get<long long>() < -255 || j.get<long long>() > 255))
            return c.Fail("value out of range");
        v = static_cast<V>(j.get<long long>());
        return true;
    }
    static json Write(const V& v) { return static_cast<long long>(v); }
};
template <class V> struct FieldCodec<V, std::enable_if_t<std::is_floating_point_v<V>>> {
    static bool Read(const json& j, V& v, LoadContext& c) {
        if (!j.is_number()) return c.Fail("expected a number");
        double d = j.get<double>();
        // The comparison is made in double, before narrowing: 1e39 fits a double but not a float.
        // Writing it as a negated <= also refuses NaN, for which every comparison is false.
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<V>::max()))) return c.Fail("number out of range");
        v = static_cast<V>(d);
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
// ReadFloats fills the vector through the address of x, so x and y must stay adjacent floats in
// that order. The Vec3 codec relies on the same layout.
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
        // Converting a float outside the int range is undefined, so the limit is tested before the
        // casts. The casts then cut toward zero: 2.7 becomes 2 and -2.7 becomes -2.
        if (!(std::fabs(f[0]) < 1e9f && std::fabs(f[1]) < 1e9f)) return c.Fail("number out of range");
        v = {static_cast<int>(f[0]), static_cast<int>(f[1])};
        return true;
    }
    static json Write(const Vec2i& v) { return json::array({v.x, v.y}); }
};
// A rotation is held in files as three Euler angles rather than four quaternion components. Read
// fills a temporary, so a malformed list leaves the old rotation in place.
template <> struct FieldCodec<Quat> {
    static bool Read(const json& j, Quat& v, LoadContext& c) {
        Vec3 e;
        if (!ReadFloats(j, &e.x, 3, c)) return false;
        v = Quat::Euler(e);
        return true;
    }
    static json Write(const Quat& v) {
        // The angles are worked out from the quaternion, so they may differ from the numbers once
        // read while describing the same rotation.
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
// Takes the JSON value whole, whatever its kind, for fields whose owner interprets the content
// itself. This Read cannot fail, hence the unnamed context.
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
        // Null clears the reference at once. A string is only queued as a fixup, since the object
        // it names may not exist yet while the file is being read.
        if (j.is_null()) {
            v.reset();
            return true;
        }
        if (!j.is_string()) return c.Fail("expected a reference (a path or #id)");
        // The fixup keeps the address of the field itself, so the component, or the list holding
        // this Ref, must not move or be destroyed before the fixup has run.
        Ref<T>* slot = &v;
        c.fixups.push_back({j.get<std::string>(), c.file, c.objectPath, c.field, c.self,
                            [slot](Object* o) {
                                // A null object reports failure and leaves the slot as it was. The
                                // static_cast below is unchecked and relies on being handed an
                                // object that PickFrom<T> chose as a T.
                                if (!o) return false;
                                *slot = Ref<T>(static_cast<T*>(o));
                                return true;
                            },
                            [](GameObject* go) { return detail::PickFrom<T>(go); }});
        return true;
    }
    // Writes the target's path, or null for an empty reference. A target first given by "#id"
    // therefore comes back as a path.
    static json Write(const Ref<T>& v) {
        T* p = v.get();
        return p ? json(detail::PathOf(p)) : json(nullptr);
    }
};
template <class V> struct FieldCodec<std::vector<V>> {
    static bool Read(const json& j, std::vector<V>& v, LoadContext& c) {
        if (!j.is_array()) return c.Fail("expected a list");
        // Clearing before the resize gives every element a fresh default value, so nothing from
        // the old list shows through where an element is only partly read.
        v.clear();
        v.resize(j.size());  // sized first so references into it stay put
        // The first bad element ends the read. Elements before it are already stored and the rest
        // stay at their defaults.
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
        // A shorter list is allowed and leaves the tail untouched: with N = 3, reading [7, 8] sets
        // the first two elements and keeps the third. Four elements are refused before anything is
        // written.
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

// ---- the per-type describer: field bodies -------------------------------------------

template <class T> template <class V> Reflector<T>& Reflector<T>::field(const std::string& name, V T::*member) {
    // The lambdas hold only the member pointer, and the component arrives with each call. Their
    // static_cast is unchecked, so they may be called only with a component that really is a T.
    // Returning *this lets reflect functions chain their fields.
    t_.fields.push_back(
        FieldInfo{name,
                  [member](Component* c, const json& j, LoadContext& ctx) {
                      return FieldCodec<V>::Read(j, static_cast<T*>(c)->*member, ctx);
                  },
                  [member](const Component* c) { return FieldCodec<V>::Write(static_cast<const T*>(c)->*member); }});
    return *this;
}
template <class T> template <class V>
Reflector<T>& Reflector<T>::staticField(const std::string& name, ClassWide<V>* member) {
    // The value belongs to the class, so the component argument is ignored and reading it from one
    // component changes it for all. value() is called on each access rather than once at
    // registration.
    t_.fields.push_back(FieldInfo{
        name,
        [member](Component*, const json& j, LoadContext& ctx) { return FieldCodec<V>::Read(j, member->value(), ctx); },
        [member](const Component*) { return FieldCodec<V>::Write(member->value()); }});
    return *this;
}
// For plain static variables. A ClassWide pointer matches this template too, but the overload
// above is more specialized and wins. The pointer is kept, so the variable must live as long as
// the registry entry.
template <class T> template <class V> Reflector<T>& Reflector<T>::staticField(const std::string& name, V* member) {
    t_.fields.push_back(FieldInfo{
        name, [member](Component*, const json& j, LoadContext& ctx) { return FieldCodec<V>::Read(j, *member, ctx); },
        [member](const Component*) { return FieldCodec<V>::Write(*member); }});
    return *this;
}

// Creates the entry for T, or returns the existing one when the same type comes again under the
// same name. In that case reflect is not run a second time, so the fields are not doubled. byName_
// owns the entries; byType_ only points into them.
template <class T> TypeInfo& TypeRegistry::Register(const std::string& name) {
    if (auto named = byName_.find(name); named != byName_.end()) {
        // Again: components made earlier keep pointing at their entry.
        auto typed = byType_.find(typeid(T).hash_code());
        if (typed != byType_.end() && typed->second == named->second.get()) return *named->second;
        // Two types under one name would make scene files build the wrong one.
        std::fprintf(stderr, "component type name '%s' is taken by another type\n", name.c_str());
        // A name clash is a programming mistake with no sensible way to continue, so it stops the
        // program at registration rather than when a scene is loaded.
        std::abort();
    }
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    // An abstract type, or one without a default constructor, gets no create function. It can
    // still be registered for its fields and its instance test.
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        info->create = [] { return std::unique_ptr<Component>(new T()); };
    // The dynamic_cast makes derived objects count as well: a SpriteRenderer is an instance of the
    // Renderer entry.
    info->isInstance = [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; };
    info->hasUpdate = detail::OverridesHook<T>(&T::Update);
    info->hasLateUpdate = detail::OverridesHook<T>(&T::LateUpdate);
    // Taken before the move below empties info. The entry itself stays at the same address when
    // its ownership passes to the map.
    TypeInfo* raw = info.get();
    byType_[typeid(T).hash_code()] = raw;
    byName_[name] = std::move(info);
    Reflector<T> r(*raw);
    // A type without a suitable static reflect function is still registered, and adds no fields
    // here.
    if constexpr (requires { T::reflect(r); }) T::reflect(r);
    return *raw;
}

}  // namespace engine
