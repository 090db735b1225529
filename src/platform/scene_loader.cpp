// Reading objects from scene files and object templates.
#include <algorithm>
#include <functional>
#include <set>

#include "platform/engine.h"
#include "platform/layers.h"
#include "platform/reflect_fields.h"

namespace engine {

namespace {

// An absent key leaves that part of the transform as it was created. ctx.field is set before each
// read so that a failure is reported under the right key; parts read before the failure have
// already been applied.
bool ReadTransform(const json& o, GameObject* go, LoadContext& ctx) {
    Transform* t = go->transform();
    if (o.contains("position")) {
        ctx.field = "position";
        Vec3 p;
        if (!FieldCodec<Vec3>::Read(o["position"], p, ctx)) return false;
        t->SetLocalPosition(p);
    }
    if (o.contains("rotation")) {
        ctx.field = "rotation";
        Quat q;
        if (!FieldCodec<Quat>::Read(o["rotation"], q, ctx)) return false;
        t->SetLocalRotation(q);
    }
    if (o.contains("scale")) {
        ctx.field = "scale";
        Vec3 s;
        if (!FieldCodec<Vec3>::Read(o["scale"], s, ctx)) return false;
        t->SetLocalScale(s);
    }
    return true;
}

// Merges a template with the instance's own keys: plain keys replace, components
// of a type the template has are updated field by field, new ones are added, and
// children are appended. Lists of the wrong kind are left for the reader to refuse.
json MergeTemplate(const json& base, const json& inst) {
    json out = base;
    for (auto it = inst.begin(); it != inst.end(); ++it) {
        const std::string& k = it.key();
        // The instance's own reference is used up, but a "template" key in base stays in out.
        // ExpandTemplates relies on that to go on to the next template of a chain.
        if (k == "template") continue;
        if (k == "components" && out.contains("components") && out["components"].is_array() && it->is_array()) {
            for (auto& c : *it) {
                bool merged = false;
                if (c.is_object() && c.contains("type") && c["type"].is_string())
                    for (auto& bc : out["components"])
                        if (bc.is_object() && bc.contains("type") && bc["type"] == c["type"]) {
                            // With {type: Box, size: 1, color: red} in the template and {type:
                            // Box, size: 2} in the instance, the result has size 2 and stays red.
                            for (auto f = c.begin(); f != c.end(); ++f) bc[f.key()] = f.value();
                            merged = true;
                            // If the template holds two components of this type, only the first
                            // one is updated.
                            break;
                        }
                if (!merged) out["components"].push_back(c);
            }
        } else if (k == "children" && out.contains("children") && out["children"].is_array() && it->is_array()) {
            for (auto& c : *it) out["children"].push_back(c);
        } else {
            // The whole value is replaced, without merging inside it. This branch also takes
            // "components" and "children" when the template has none or when either side is not a
            // list.
            out[k] = *it;
        }
    }
    return out;
}

// Objects nest this deep at most, so that nothing that walks the hierarchy runs out of stack.
constexpr int kMaxObjectDepth = 64;
// A scene or template is some hundreds of objects; templates that multiply stop here.
constexpr size_t kMaxObjectsPerLoad = 50000;

// Object refuses a key that is not listed here, so a new object key must be added along with the
// code that reads it. "comment" is accepted and then ignored.
const std::set<std::string> kObjectKeys = {"name",  "tag",      "layer",      "active",   "position", "rotation",
                                           "scale", "children", "components", "template", "id",       "comment"};

// Builds the objects of one load by recursion: Object expands templates, creates the game object,
// reads its own keys and components, then calls itself for the children. The same Loader serves
// all roots, so objectCount covers the whole load, while depth and templateStack follow the
// current branch and shrink again as each Object call returns. Before a failure ctx is given the
// path and field, so its message names the place.
struct Loader {
    LoadContext& ctx;
    std::vector<std::unique_ptr<GameObject>>& owned;
    int depth = 0;

    // Expands `o` in place while it names a template.
    std::vector<std::string> templateStack;  // templates being expanded by this object's ancestors
    size_t objectCount = 0;

    // Adds to pushed for each name put on templateStack, also when a later step fails, so the
    // caller can remove exactly that many. The names must stay there after this returns, because
    // the children that came from the template are read later and are checked against them.
    bool ExpandTemplates(json& o, const std::string& parentPath, size_t& pushed) {
        // Templates may nest, but not forever.
        int expansions = 0;
        // Each round uses up one reference. If a scene object names A and A names B, the first
        // round lays the object over A and keeps the reference to B; the second lays that result
        // over B. So the object's keys win over A's, and A's over B's.
        while (o.contains("template")) {
            auto shownName = [&](const std::string& fallback) {
                return o.contains("name") && o["name"].is_string() ? o["name"].get<std::string>() : fallback;
            };
            if (!o["template"].is_string()) {
                ctx.objectPath = parentPath + "/" + shownName("?");
                ctx.field = "template";
                ctx.Fail("bad template reference: expected the name of a template");
                return false;
            }
            // Eight expansions pass and the ninth fails. The count is for one object's chain and
            // starts again for each child.
            if (++expansions > 8) {
                ctx.objectPath = parentPath + "/" + shownName("?");
                ctx.field = "template";
                ctx.Fail("bad template reference: templates nest more than 8 deep");
                return false;
            }
            std::string tname = o["template"].get<std::string>();
            // Catches a template that reaches itself through its own chain or through a child.
            // Without it, a child naming its parent's template would expand again at every level
            // until the depth limit stopped it.
            if (std::find(templateStack.begin(), templateStack.end(), tname) != templateStack.end()) {
                ctx.objectPath = parentPath + "/" + shownName(tname);
                ctx.field = "template";
                ctx.Fail("bad template reference: '" + tname + "' contains itself");
                return false;
            }
            templateStack.push_back(tname);
            ++pushed;
            json t;
            std::string err;
            std::string file = Engine::current()->ContentPath("templates/" + tname + ".json");
            if (!ReadJsonFile(file, t, err) || !t.is_object()) {
                ctx.objectPath = parentPath + "/" + shownName(tname);
                ctx.field = "template";
                ctx.Fail(err.empty() ? file + ": expected an object" : err);
                return false;
            }
            // The file's base name is the default: "ui/Button" gives "Button". Without a slash,
            // rfind gives npos and npos + 1 wraps to 0, so the whole name is used. A name in the
            // instance still replaces it in the merge.
            if (!t.contains("name")) t["name"] = tname.substr(tname.rfind('/') + 1);
            json inst = o;
            inst.erase("template");
            o = MergeTemplate(t, inst);
        }
        return true;
    }

    // Returns the new object, or null after ctx.Fail. The pointer is not owning; the object lives
    // in owned. On failure, objects already built stay in owned until LoadObjects clears it.
    GameObject* Object(const json& src, GameObject* parent, const std::string& parentPath) {
        // The destructor brings depth back on each return path and also when a json exception
        // passes through.
        struct Deeper {
            int& d;
            explicit Deeper(int& depth) : d(depth) { ++d; }
            ~Deeper() { --d; }
        } deeper(depth);
        // depth has already been raised for this object, so a root is at 1 and the first one
        // refused is at 65.
        if (depth > kMaxObjectDepth) {
            ctx.field = "children";
            ctx.objectPath = parentPath;
            ctx.Fail("objects nested more than " + std::to_string(kMaxObjectDepth) + " deep");
            return nullptr;
        }
        if (!src.is_object()) {
            ctx.field = "";
            ctx.objectPath = parentPath + "/?";
            ctx.Fail("expected an object");
            return nullptr;
        }
        // Only a template instance needs a merged copy; plain objects are read in place
        // (copying would copy every child along with its parent).
        if (++objectCount > kMaxObjectsPerLoad) {
            ctx.field = "";
            ctx.objectPath = parentPath;
            ctx.Fail("more than " + std::to_string(kMaxObjectsPerLoad) + " objects");
            return nullptr;
        }
        json merged;
        size_t pushed = 0;
        // Must be declared before ExpandTemplates runs, so that the names are removed even when
        // the expansion fails. It lives until Object returns, which keeps them on the stack while
        // the children are read. n is a reference because pushed is still 0 here.
        struct PopTemplates {
            std::vector<std::string>& stack;
            size_t& n;
            ~PopTemplates() { stack.resize(stack.size() - n); }
        } popTemplates{templateStack, pushed};
        if (src.contains("template")) {
            merged = src;
            if (!ExpandTemplates(merged, parentPath, pushed)) return nullptr;
        }
        // merged stays null unless the object named a template, and a successful expansion always
        // leaves an object in it, so null tells the two cases apart.
        const json& o = merged.is_null() ? src : merged;
        std::string name = "GameObject";
        if (o.contains("name")) {
            if (!o["name"].is_string()) {
                ctx.objectPath = parentPath + "/?";
                ctx.field = "name";
                ctx.Fail("expected a text");
                return nullptr;
            }
            name = o["name"].get<std::string>();
        }
        std::string path = parentPath + "/" + name;
        ctx.objectPath = path;
        // Runs before the game object is made, so a misspelt key stops the load instead of being
        // passed over.
        for (auto it = o.begin(); it != o.end(); ++it)
            if (!kObjectKeys.count(it.key())) {
                ctx.field = it.key();
                ctx.Fail("unknown key");
                return nullptr;
            }
        auto go = std::make_unique<GameObject>(name);
        GameObject* g = go.get();
        // Moving the unique_ptr does not move the object, so g stays valid, also when owned grows.
        // Ownership is handed over before anything below can fail.
        owned.push_back(std::move(go));
        if (parent) {
            // Attach without notifications: nothing is live yet.
            SetParentRaw(g->transform(), parent->transform());
        }
        ctx.self = g;
        if (o.contains("tag")) {
            ctx.field = "tag";
            if (!o["tag"].is_string()) return ctx.Fail("expected a text"), nullptr;
            g->SetTag(o["tag"].get<std::string>());
        }
        if (o.contains("layer")) {
            ctx.field = "layer";
            const json& l = o["layer"];
            if (l.is_number_integer()) {
                g->layer = l.get<int>();
            } else if (l.is_string()) {
                // A negative index stands for a name that no layer has.
                int idx = Layers::NameToLayer(l.get<std::string>());
                if (idx < 0) return ctx.Fail("unknown layer '" + l.get<std::string>() + "'"), nullptr;
                g->layer = idx;
            } else {
                return ctx.Fail("expected a layer name or number"), nullptr;
            }
        }
        if (o.contains("active")) {
            ctx.field = "active";
            if (!o["active"].is_boolean()) return ctx.Fail("expected true or false"), nullptr;
            if (!o["active"].get<bool>()) g->SetActive(false);
        }
        if (o.contains("id")) {
            ctx.field = "id";
            if (!o["id"].is_string()) return ctx.Fail("expected a text"), nullptr;
            // A repeated id overwrites the earlier entry, so references by that id reach the
            // object read last.
            ctx.ids[o["id"].get<std::string>()] = g;
        }
        if (!ReadTransform(o, g, ctx)) return nullptr;
        if (o.contains("components")) {
            ctx.field = "components";
            if (!o["components"].is_array()) return ctx.Fail("expected a list"), nullptr;
            // Components are read before children because the recursive calls point ctx.self and
            // ctx.objectPath at the child. Both are set again for each component, since the
            // readers work on the same ctx.
            for (auto& c : o["components"]) {
                ctx.objectPath = path;
                ctx.self = g;
                if (!ComponentFrom(c, g)) return nullptr;
            }
        }
        if (o.contains("children")) {
            ctx.field = "children";
            if (!o["children"].is_array()) return ctx.Fail("expected a list"), nullptr;
            for (auto& c : o["children"])
                if (!Object(c, g, path)) return nullptr;
        }
        return g;
    }

    // Defined after the unnamed namespace closes: it calls TransformSetParentRaw, and a
    // declaration of that inside the unnamed namespace would name a different function.
    static void SetParentRaw(Transform* child, Transform* parent);

    bool ComponentFrom(const json& c, GameObject* g) {
        ctx.field = "type";
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
            return ctx.Fail("a component needs a \"type\"");
        std::string type = c["type"].get<std::string>();
        const TypeInfo* info = TypeRegistry::Get().Find(type);
        // A registered type without a create function is refused in the same way as an unknown
        // one.
        if (!info || !info->create) return ctx.Fail("unknown component type '" + type + "'");
        auto comp = info->create();
        Component* raw = comp.get();
        // raw is taken before the move and stays valid afterwards. The component is attached
        // before its fields are read, so a reader gets one that already belongs to g.
        g->AttachComponentForLoad(std::move(comp), info);
        for (auto it = c.begin(); it != c.end(); ++it) {
            const std::string& k = it.key();
            if (k == "type" || k == "comment") continue;
            // Gives messages a field such as "Box.size", which tells apart equal field names in
            // different components.
            ctx.field = type + "." + k;
            if (k == "enabled") {
                if (!it->is_boolean()) return ctx.Fail("expected true or false");
                raw->SetEnabled(it->get<bool>());
                continue;
            }
            const FieldInfo* f = info->Field(k);
            if (!f) return ctx.Fail("unknown field");
            if (!f->read(raw, *it, ctx)) return false;
        }
        return true;
    }
};

}  // namespace

// Friends of Transform/GameObject reach their internals through these two helpers.
void TransformSetParentRaw(Transform* child, Transform* parent);
void Loader::SetParentRaw(Transform* child, Transform* parent) { TransformSetParentRaw(child, parent); }

// Finds the object a reference names, or null. "." is self, "#id" looks in ids, "./" and "../"
// start from self, and anything else is a path from a root. The order of the tests matters: the
// last form takes whatever is left, so a prefix tested after it would be read as a root's name.
GameObject* ResolvePath(const std::string& ref, GameObject* self, const std::vector<GameObject*>& roots,
                        const std::vector<GameObject*>& extra, const std::map<std::string, GameObject*>& ids) {
    if (ref == ".") return self;
    if (ref.rfind("#", 0) == 0) {
        std::string rest = ref.substr(1);
        std::string sub;
        size_t slash = rest.find('/');
        // "#door/Handle" splits into the id "door" and the path "Handle" below it; "#door/" leaves
        // sub empty and gives the object itself.
        if (slash != std::string::npos) {
            sub = rest.substr(slash + 1);
            rest = rest.substr(0, slash);
        }
        auto it = ids.find(rest);
        if (it == ids.end()) return nullptr;
        if (sub.empty()) return it->second;
        Transform* t = it->second->transform()->Find(sub);
        return t ? t->gameObject() : nullptr;
    }
    if (ref.rfind("./", 0) == 0) {
        if (!self) return nullptr;
        Transform* t = self->transform()->Find(ref.substr(2));
        return t ? t->gameObject() : nullptr;
    }
    if (ref.rfind("../", 0) == 0) {
        if (!self) return nullptr;
        Transform* t = self->transform();
        std::string r = ref;
        // Each "../" climbs one parent: "../../Door" goes up twice and then looks for "Door".
        // Climbing past a root makes t null, which ends the loop and gives null.
        while (r.rfind("../", 0) == 0 && t) {
            t = t->parent();
            r = r.substr(3);
        }
        if (!t) return nullptr;
        // A reference made of "../" alone names the ancestor itself.
        if (r.empty()) return t->gameObject();
        t = t->Find(r);
        return t ? t->gameObject() : nullptr;
    }
    std::string p = ref;
    // The leading slash is optional: "/Canvas/Button" and "Canvas/Button" find the same object.
    if (!p.empty() && p[0] == '/') p = p.substr(1);
    size_t slash = p.find('/');
    std::string rootName = p.substr(0, slash);
    // Objects of this load come first, so extra is used only when no root here fits.
    for (const auto* list : {&roots, &extra})
        for (GameObject* r : *list) {
            if (r->destroyed() || r->name() != rootName) continue;
            if (slash == std::string::npos) return r;
            // Roots may share a name. When the rest of the path is not under this one, the search
            // goes on to the next instead of giving up.
            if (Transform* t = r->transform()->Find(p.substr(slash + 1))) return t->gameObject();
        }
    return nullptr;
}

bool LoadObjects(const json& list, LoadContext& ctx, std::vector<std::unique_ptr<GameObject>>& owned,
                 std::vector<GameObject*>& roots, const std::vector<GameObject*>& extraRoots) {
    if (!list.is_array()) return ctx.Fail("expected a list of objects");
    Loader loader{ctx, owned, 0, {}, 0};
    for (auto& o : list) {
        GameObject* g = nullptr;
        try {
            g = loader.Object(o, nullptr, "");
        } catch (const json::exception& ex) {
            // A value of a kind no reader checked for: a load error like any other.
            std::string what = ex.what();
            // The library starts its messages with a bracketed tag, which is cut off here. If
            // there is no ']', npos + 1 is 0 and the text stays whole.
            ctx.Fail("wrong kind of value: " + what.substr(what.find(']') + 1));
        }
        if (!g) {
            // The entries of roots point into owned, so both lists have to be emptied together.
            owned.clear();
            roots.clear();
            return false;
        }
        roots.push_back(g);
    }
    ctx.roots = roots;
    for (auto& fx : ctx.fixups) {
        GameObject* target = ResolvePath(fx.ref, fx.self, roots, extraRoots, ctx.ids);
        // target is the object the reference names; pick takes from it what the field wants, and
        // null means it has no such part.
        Object* picked = target ? fx.pick(target) : nullptr;
        if (!picked || !fx.assign(picked)) {
            // By now ctx describes the last object read, so the place stored with the fixup is put
            // back before the message is made.
            ctx.file = fx.file;
            ctx.objectPath = fx.objectPath;
            ctx.field = fx.field;
            ctx.Fail(target ? "'" + fx.ref + "' has no component of the wanted type"
                            : "broken reference '" + fx.ref + "'");
            owned.clear();
            roots.clear();
            return false;
        }
    }
    // The fixups are used up; left in place they would be resolved again if ctx served another
    // load.
    ctx.fixups.clear();
    return true;
}

}  // namespace engine
