/*
 * Turns a board into a live scene: a shell file supplies the fixed objects, each board entry is
 * translated into a JSON object description, and both go through the same loader. The shell must
 * come first, because the blocks are hung under its Board object and the player and camera are
 * then placed from the board's start cell. A hook installed once decides at each level build, from
 * the mode chosen at that moment, whether this builder takes the level. The state dump works the
 * other way and reads everything back from the live objects. The lab scene reuses the same helpers
 * with its own shell and board.
 */
#include "directcontrol/direct_level.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>
#include "directcontrol/block_highlights.h"
#include "directcontrol/key_input_assist.h"
#include "directcontrol/win_collision.h"
#include "gridpuzzle/block_kind.h"
#include "movement/isometric_movement.h"
#include "platform/navigation.h"
#include "platform/physics_components.h"
#include "platform/ui.h"

namespace directcontrol {

using engine::json;
using engine::Vec3;
using Zephra::Isometric::IsometricMovement;
using Zephra::Isometric::KeyInputAssist;

namespace {

// What this run was told on its command line.
struct RunPlayMode {
    // Empty means that nothing was given for this run, so the stored choice counts.
    std::string mode;
};

// Gives the first root with exactly this name, or null. Callers treat a missing root as allowed
// and skip the step that needs it.
engine::GameObject* RootNamed(const std::vector<engine::GameObject*>& roots, const std::string& name) {
    for (auto* r : roots)
        if (r->name() == name) return r;
    return nullptr;
}

// Loads a list of objects (the shell, or the blocks) into the active scene under `parent`.
bool LoadInto(engine::Engine& e, const json& objects, const std::string& file,
              const std::vector<engine::GameObject*>& extraRoots, engine::Transform* parent,
              std::vector<engine::GameObject*>& roots, std::string& error) {
    engine::LoadContext ctx;
    ctx.file = file;
    // Holds the new objects until the scene adopts them. On a failed load it goes out of scope and
    // destroys what it holds, so the scene gets no half-built list.
    std::vector<std::unique_ptr<engine::GameObject>> owned;
    if (!engine::LoadObjects(objects, ctx, owned, roots, extraRoots)) {
        error = ctx.error;
        return false;
    }
    e.Adopt(*e.activeScene(), owned, roots, parent);
    return true;
}

// Describes one board entry for the loader. A LAVA block, for example, gets the tag FireBlockPos,
// an Unclickable, a disabled collider of its own, and a child named Fire with the tag FireBlock
// and a working collider.
json BlockObject(const gridpuzzle::BoardEntry& b) {
    json o{{"template", gridpuzzle::BlockTemplateFor(b.name)},
           {"name", b.name},
           {"position", {b.pos.x, b.pos.y, b.pos.z}}};
    std::string tag = DirectTagFor(b.name);
    if (tag.empty()) {
        // Decoration the rules skip: it must not stand in the way either.
        o["components"] = json::array({{{"type", "BoxCollider"}, {"enabled", false}}});
        return o;
    }
    o["tag"] = tag;
    json children = json::array();
    json components = json::array();
    // Clickable and sticky blocks get no component here: KeyInputAssist::Start adds theirs when it
    // finds them by tag.
    if (tag == "NonInteractable" || tag == "FireBlockPos") components.push_back({{"type", "Unclickable"}});
    if (tag == "FireBlockPos")
        children.push_back(
            {{"name", "Fire"}, {"tag", "FireBlock"}, {"components", json::array({{{"type", "BoxCollider"}}})}});
    if (::KindFromName(b.name) == ::BlockKind::WIN) {
        children.push_back(
            {{"name", "Goal"}, {"tag", "Goal"}, {"components", json::array({{{"type", "BoxCollider"}}})}});
        // Marks the win block's position for KeyInputAssist. A carried block can't be put down on
        // top of it, and if no such marker exists in the scene every drop is refused.
        children.push_back({{"name", "WinBlockPos"}, {"tag", "WinBlockPos"}});
    }
    // The goal and the fire are felt through their own colliders: the block's own one would
    // stand in the same place and be the one a touch reports.
    if (tag == "FireBlockPos" || ::KindFromName(b.name) == ::BlockKind::WIN)
        components.push_back({{"type", "BoxCollider"}, {"enabled", false}});
    if (!components.empty()) o["components"] = components;
    if (!children.empty()) o["children"] = children;
    return o;
}

// Level 4 leads to "B5" if that scene can be loaded, otherwise to the credits, and to the menu
// when those can't be loaded either.
std::string NextLevelAfter(engine::Engine& e, int level) {
    std::string next = "B" + std::to_string(level + 1);
    if (e.CanLoadScene(next)) return next;
    if (e.CanLoadScene("End Credits")) return "End Credits";
    return "B0 - Menu";
}

}  // namespace

// ---- the choice ------------------------------------------------------------------------

std::string StoredPlayMode() { return engine::PlayerPrefs::GetString(kPlayModeKey) == "direct" ? "direct" : "tap"; }

// Any value but "direct" is stored as "tap", so the store holds one of two words.
void StorePlayMode(const std::string& mode) {
    engine::PlayerPrefs::SetString(kPlayModeKey, mode == "direct" ? "direct" : "tap");
}

// A mode given for the run is returned as it stands, without being reduced to the two known words.
// Since the level builder compares with "direct", any other word leaves the level to the tap mode.
std::string ChosenPlayMode(engine::Engine& e) {
    if (auto* r = e.service<RunPlayMode>(); r && !r->mode.empty()) return r->mode;
    return e.settings.GetString(kPlayModeKey) == "direct" ? "direct" : "tap";
}

void SetRunPlayMode(engine::Engine& e, const std::string& mode) {
    auto* r = e.service<RunPlayMode>();
    // Created on first use; later calls overwrite the mode in the same service.
    if (!r) r = e.AddService(std::make_unique<RunPlayMode>());
    r->mode = mode;
}

std::string DirectTagFor(const std::string& name) {
    // Tested before the kind, so a name containing "sticky" gets this tag whatever KindFromName
    // would say about it.
    if (name.find("sticky") != std::string::npos) return "StickyBlock";
    std::optional<::BlockKind> k = ::KindFromName(name);
    if (!k) return "";
    switch (*k) {
        case ::BlockKind::LAVA: return "FireBlockPos";
        case ::BlockKind::MOVEABLE: return "Clickable";
        // Everything else that has a kind, the win block included, is solid ground that can't be
        // carried.
        default: return "NonInteractable";
    }
}

// ---- building ------------------------------------------------------------------------------

bool BuildDirectLevel(engine::Engine& e, const gridpuzzle::Board& board, const gridpuzzle::LevelInfo& info,
                      std::string& error) {
    json shell;
    std::string file = e.ContentPath("templates/direct_shell.json");
    if (!engine::ReadJsonFile(file, shell, error)) return false;
    if (!shell.is_object() || !shell.contains("objects")) {
        error = file + ": expected {\"objects\": [...]}";
        return false;
    }
    std::vector<engine::GameObject*> roots;
    // No parent is given, so the shell's objects become scene roots and RootNamed can find them in
    // the returned list.
    if (!LoadInto(e, shell["objects"], file, e.persistentScene()->roots(), nullptr, roots, error)) return false;
    engine::GameObject* boardRoot = RootNamed(roots, "Board");
    engine::GameObject* player = RootNamed(roots, "Alpaca");

    // A later block in the same cell replaces an earlier one, as the board file says.
    std::map<std::array<long, 3>, size_t> lastInCell;
    // First pass: the map ends up with the highest index for each cell. Rounding makes the key, so
    // heights of 0.98 and 1.02 are the same cell.
    for (size_t i = 0; i < board.blocks.size(); ++i) {
        Vec3 p = board.blocks[i].pos;
        lastInCell[{std::lround(p.x), std::lround(p.y), std::lround(p.z)}] = i;
    }
    json blocks = json::array();
    for (size_t i = 0; i < board.blocks.size(); ++i) {
        Vec3 p = board.blocks[i].pos;
        // Second pass: with entries 3 and 7 in one cell the map holds 7, so entry 3 is skipped.
        // The survivors keep their board order.
        if (lastInCell[{std::lround(p.x), std::lround(p.y), std::lround(p.z)}] != i) continue;
        blocks.push_back(BlockObject(board.blocks[i]));
    }
    std::vector<engine::GameObject*> blockRoots;
    if (!LoadInto(e, blocks, "board", roots, boardRoot ? boardRoot->transform() : nullptr, blockRoots, error))
        return false;

    // The small offset doesn't change the cell that KeyInputAssist computes: a start height of 1
    // puts the player at 0.78, which rounds back to 1.
    if (player) {
        // The player stands on the block below its cell, its feet on the block's top.
        if (board.hasAlpaca) player->transform()->SetPosition(board.alpaca - Vec3{0, 0.22f, 0});
        if (auto* win = player->GetComponent<WinCollision>()) win->nextLevel = NextLevelAfter(e, info.level);
    }
    // A board without a start is logged but not refused: the player stays where the shell put it
    // and the build goes on.
    if (!board.hasAlpaca) engine::Debug::Log("level " + std::to_string(info.level) + ": the board has no alpaca");
    for (auto* r : roots)
        if (r->name() == "Main Camera") {
            // The camera keeps the rotation from the shell and backs off 30 units against its
            // viewing direction, which puts the start cell in the middle of the view at any angle.
            Vec3 fwd = r->transform()->rotation() * Vec3::forward();
            r->transform()->SetLocalPosition(board.alpaca - fwd * 30.0f);
        }
    // Resume brings the player back here, in this mode.
    engine::PlayerPrefs::SetString("lastLoadedScene", "B" + std::to_string(info.level));
    return true;
}

void InstallLevelBuilder() {
    gridpuzzle::SetLevelBuilderHook([](engine::Engine& e, const gridpuzzle::Board& b, const gridpuzzle::LevelInfo& info,
                                       std::string& err, bool& built) {
        // False together with a true result means that this builder leaves the level alone. It
        // turns true before building starts, so a failed build is still reported as this builder's
        // own.
        built = false;
        if (ChosenPlayMode(e) != "direct") return true;
        built = true;
        return BuildDirectLevel(e, b, info, err);
    });
}

// ---- the state dump ----------------------------------------------------------------------------

void DumpDirectState(engine::Engine& e, nlohmann::ordered_json& j) {
    using oj = nlohmann::ordered_json;
    // The mode is judged by what is in the scene, not by the stored choice, which may have changed
    // since the level was built.
    KeyInputAssist* k = e.FindObjectOfType<KeyInputAssist>();
    if (!k) {
        j["mode"] = "tap";
        return;
    }
    j["mode"] = "direct";
    IsometricMovement* m = k->target.get();
    // Follows the driven character where there is one; otherwise the input object stands in for
    // it, and the fields that need a movement component read false.
    engine::Transform* t = m ? m->cTransform() : k->transform();
    Vec3 p = t->position();
    Vec3 c = KeyInputAssist::RoundLocation(p);
    bool falling = false;
    if (auto* cfd = t->gameObject()->GetComponent<changeFacingDirection>()) {
        falling = cfd->started_falling;
        if (auto* a = cfd->animator.get()) falling = falling || a->GetBool("is_falling");
    }
    j["alpaca"] = oj{{"cell", {static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(c.z)}},
                     {"position", {p.x, p.y, p.z}},
                     {"dir", static_cast<int>(k->lastFacing)},
                     {"dead", m ? !m->alive : false},
                     {"carrying", k->isAlpacaCarryingBlock()},
                     {"walking", m ? m->isMoving || m->bOnMoving : false},
                     {"falling", falling}};
    oj blocks = oj::array();
    oj carried = nullptr;
    for (const char* tag : {"NonInteractable", "FireBlockPos", "Clickable", "StickyBlock"})
        for (engine::GameObject* go : e.FindGameObjectsWithTag(tag)) {
            Vec3 bp = go->transform()->position();
            oj cell = {std::lround(bp.x), std::lround(bp.y), std::lround(bp.z)};
            auto* cb = go->GetComponent<clickable_block>();
            // PickUpBlock parks the carried block at (100, 100, 100), so that is the cell shown
            // for it here and in the block list.
            if (cb && cb->isSelected) carried = oj{{"name", go->name()}, {"cell", cell}};
            blocks.push_back(oj{{"name", go->name()}, {"tag", tag}, {"cell", cell}});
        }
    // Sorts by x, then z, then y, so that the dump doesn't depend on search order and a stack
    // reads from bottom to top: (0,5,9), (1,0,2), (1,1,2).
    std::stable_sort(blocks.begin(), blocks.end(), [](const oj& a, const oj& b) {
        const oj &ca = a["cell"], &cb = b["cell"];
        for (int i : {0, 2, 1})
            if (ca[i] != cb[i]) return ca[i].get<long>() < cb[i].get<long>();
        return false;
    });
    j["blocks"] = blocks;
    j["carried"] = carried;
}

}  // namespace directcontrol

namespace directcontrol {

// Only registers the recipe; the lambda does the work when the scene is built.
void RegisterCharacterLab(engine::Engine& e) {
    e.RegisterBuiltScene("Character Lab", [](engine::Engine& eng, engine::Scene&, std::string& error) {
        gridpuzzle::Board board;
        if (!gridpuzzle::LoadBoardFile(eng.ContentPath("boards/lab.board"), board, error)) return false;
        json shell;
        std::string file = eng.ContentPath("templates/direct/lab_shell.json");
        if (!engine::ReadJsonFile(file, shell, error)) return false;
        std::vector<engine::GameObject*> roots;
        // A shell without "objects" counts as an empty list here, where BuildDirectLevel reports
        // an error.
        if (!LoadInto(eng, shell.value("objects", json::array()), file, eng.persistentScene()->roots(), nullptr, roots,
                      error))
            return false;
        engine::GameObject* boardRoot = RootNamed(roots, "Board");
        json blocks = json::array();
        // No check for shared cells here: every entry of the lab board becomes a block.
        for (auto& b : board.blocks) blocks.push_back(BlockObject(b));
        std::vector<engine::GameObject*> blockRoots;
        if (!LoadInto(eng, blocks, "board", roots, boardRoot ? boardRoot->transform() : nullptr, blockRoots, error))
            return false;
        // Each character is dropped from one unit above the start onto its feet.
        if (engine::GameObject* start = RootNamed(roots, "Start"))
            start->transform()->SetPosition(board.alpaca - Vec3{0, 1.22f, 0});
        for (auto* r : roots)
            if (r->name() == "Main Camera") {
                // Aimed at the fixed point (0, 1, 1) rather than at the start cell.
                Vec3 fwd = r->transform()->rotation() * Vec3::forward();
                r->transform()->SetLocalPosition(Vec3{0, 1, 1} - fwd * 30.0f);
            }
        // The navigation mesh is made from colliders, so this has to come after the blocks are
        // loaded. A failure is only logged and the scene still opens, though without a usable
        // mesh.
        std::string navError;
        if (!engine::NavMeshWorld::Get()->Build(
                engine::NavInputFromColliders(engine::PhysicsWorld::GetMask({"Default"})), &navError))
            engine::Debug::Log(navError);
        return true;
    });
}

}  // namespace directcontrol
