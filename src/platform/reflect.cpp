/*
 * Looks up component types, fields and methods by name, and turns JSON number lists and colours
 * into engine values while a file loads. Readers report bad input by returning LoadContext::Fail,
 * which records the message and yields false, so a failure passes straight up to the caller.
 */
#include "platform/reflect.h"
#include "platform/reflect_fields.h"

#include <cmath>
#include <cstdio>

#include "platform/file_io.h"

namespace engine {

// Only the first error is kept, as later ones often follow from it. A result may read "a.json:
// /Door: size: expected a list of 3 numbers".
bool LoadContext::Fail(const std::string& message) {
    if (error.empty()) {
        error = file + ": " + (objectPath.empty() ? "/" : objectPath);
        if (!field.empty()) error += ": " + field;
        error += ": " + message;
        error = Printable(error);
    }
    return false;
}

// A linear search where the first match wins. The pointer leads into the vector, so adding fields
// can invalidate it.
const FieldInfo* TypeInfo::Field(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::Method(std::string_view n) const {
    for (auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}

TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry r;
    return r;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    // The map's std::less<> allows lookup by string_view without building a string.
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

bool ReadFloats(const json& j, float* out, int n, LoadContext& c) {
    if (!j.is_array() || static_cast<int>(j.size()) != n)
        return c.Fail("expected a list of " + std::to_string(n) + " numbers");
    for (int i = 0; i < n; ++i) {
        if (!j[i].is_number()) return c.Fail("expected a list of " + std::to_string(n) + " numbers");
        double d = j[i].get<double>();
        // Written as a negation so that NaN fails too; the limit keeps the cast to float finite.
        // Earlier elements of out are already overwritten on failure.
        if (!(std::fabs(d) <= 1e30)) return c.Fail("number out of range");
        out[i] = static_cast<float>(d);
    }
    return true;
}

json FieldCodec<Rgba>::Write(const Rgba& v) { return json::array({v.r, v.g, v.b, v.a}); }

bool FieldCodec<Rgba>::Read(const json& j, Rgba& v, LoadContext& c) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        unsigned r = 0, g = 0, b = 0, a = 255;
        // The length is checked first because %2x also accepts a single digit. "#ff8000" gives
        // 255, 128, 0 and so (1, 0.502, 0), with alpha 1 by default.
        if (s.size() == 7 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x", &r, &g, &b) == 3) {
        } else if (s.size() == 9 && s[0] == '#' && std::sscanf(s.c_str() + 1, "%2x%2x%2x%2x", &r, &g, &b, &a) == 4) {
        } else {
            return c.Fail("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
        }
        v = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
        return true;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // List values are used as given, not divided by 255; a missing fourth leaves alpha at 1.
        float f[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number() || !(std::fabs(j[i].get<double>()) <= 1e30))
                return c.Fail("expected numbers in the colour");
            f[i] = static_cast<float>(j[i].get<double>());
        }
        v = {f[0], f[1], f[2], f[3]};
        return true;
    }
    return c.Fail("expected a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
}

namespace detail {
// A null object, or a component without a game object, gives an empty path.
std::string PathOf(const Object* o) {
    if (auto* g = dynamic_cast<const GameObject*>(o)) return g->Path();
    if (auto* t = dynamic_cast<const Transform*>(o)) return t->gameObject()->Path();
    if (auto* c = dynamic_cast<const Component*>(o)) return c->gameObject() ? c->gameObject()->Path() : "";
    return "";
}
}  // namespace detail

}  // namespace engine
