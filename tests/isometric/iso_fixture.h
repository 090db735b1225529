// A real engine on the shipped content, with every component type registered, and a few
// builders for the objects the toolkit tests need. Objects are built children first, then
// components, as a scene load does, so enable-time work sees the whole hierarchy.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "isometric/iso_map.h"
#include "isometric/iso_tile.h"
#include "isometric/regular_collider.h"
#include "isometric/sorting.h"
#include "platform/physics_components.h"
#include "platform/reflect_fields.h"
#include "support/engine_view.h"

namespace isotest {

using engine::GameObject;
using engine::Vec3;
namespace iso = Zephra::Isometric;

// Registers T once under `name`.
template <class T> engine::TypeInfo& RegisterOnce(const std::string& name) {
    auto& reg = engine::TypeRegistry::Get();
    if (const engine::TypeInfo* t = reg.Of<T>()) return const_cast<engine::TypeInfo&>(*t);
    return reg.Register<T>(name);
}

// The engine is made and stepped in iso_fixture.cpp, and eng() offers what tests do with it
// (support/engine_view.h), so that these tests need not include platform/engine.h (those
// that reach further into the engine include it themselves).
class IsoFixture : public ::testing::Test {
protected:
    IsoFixture();
    ~IsoFixture() override;
    void SetUp() override;
    void TearDown() override;

    testsupport::EngineView eng() { return *engine_; }
    void Step(int frames = 1);

    GameObject* Make(const std::string& name, GameObject* parent = nullptr, Vec3 local = {});
    iso::IsoMap* MakeMap() { return Make("IsoMap")->AddComponent<iso::IsoMap>(); }

    // An object with a sprite renderer and (optionally) a toolkit sprite of the given type.
    engine::SpriteRenderer* MakeSprite(const std::string& name, GameObject* parent, Vec3 local = {}) {
        return Make(name, parent, local)->AddComponent<engine::SpriteRenderer>();
    }
    iso::Iso2DObject* MakeIso2D(const std::string& name, GameObject* parent, iso::Iso2DObject::Type type) {
        GameObject* go = Make(name, parent);
        go->AddComponent<engine::SpriteRenderer>();
        auto* o = go->AddComponent<iso::Iso2DObject>();
        o->_Type = type;
        return o;
    }
    engine::BoxCollider* MakeBox(const std::string& name, Vec3 pos, GameObject* parent = nullptr) {
        return Make(name, parent, pos)->AddComponent<engine::BoxCollider>();
    }

    // A cube of the board: box collider, one union-side sprite child, then the tile itself.
    iso::IsoTile* MakeCube(const std::string& name, GameObject* parent, Vec3 local) {
        GameObject* go = Make(name, parent, local);
        MakeIso2D(name + "/side", go, iso::Iso2DObject::Type::Side_Union);
        go->AddComponent<engine::BoxCollider>();
        return go->AddComponent<iso::IsoTile>();
    }
    static engine::SpriteRenderer* SideOf(iso::IsoTile* t) {
        return t->transform()->GetChild(0)->gameObject()->GetComponent<engine::SpriteRenderer>();
    }

    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace isotest
