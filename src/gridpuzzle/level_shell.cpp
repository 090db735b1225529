/*
 * Turns a board and its level data into a playable scene, and reports the running level as JSON.
 * RegisterLevels gathers the catalogue's levels and stores a builder per scene; the board is read
 * when that builder runs, which offers it to the hook first and falls back to BuildLevel.
 * BuildLevel loads the shell and then the blocks, choosing templates by block name and act, and
 * hands both to the engine once both loads have succeeded. DumpLevelState works apart from this,
 * reading the live scene. Failures come back as false with the error string set for the caller.
 */
#include "gridpuzzle/level_shell.h"
#include "platform/engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>
#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block.h"
#include "gridpuzzle/block_butt.h"
#include "gridpuzzle/play_assist.h"
#include "gridpuzzle/world_script.h"
#include "levels/level_catalogue.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "progress/level_complete_screen.h"
#include "progress/scoreboard_controller.h"

namespace gridpuzzle {

using engine::json;
using engine::Vec3;

namespace {
// The function-local static is constructed on first call, so the hook can be set during another
// file's static initialisation. Until then it is an empty function, which the scene builder tests
// for before calling.
LevelBuilderHook& BuilderHook() {
    static LevelBuilderHook hook;
    return hook;
}
}  // namespace

// Replaces the earlier hook; an empty function restores plain grid levels. The hook is looked up
// when a scene is built, so setting it after RegisterLevels still takes effect.
void SetLevelBuilderHook(LevelBuilderHook hook) { BuilderHook() = std::move(hook); }

// "sticky" is tested before the kind, so it wins whatever kind the name maps to. A name without a
// known kind is drawn as grass.
std::string BlockTemplateFor(const std::string& name) {
    if (name.find("sticky") != std::string::npos) return "blocks/sticky";
    std::optional<BlockKind> k = KindFromName(name);
    if (!k) return "blocks/grass";
    switch (*k) {
        case BlockKind::GRASS: return name.find("start") != std::string::npos ? "blocks/start" : "blocks/grass";
        case BlockKind::LAVA: return "blocks/magma";
        case BlockKind::MOVEABLE: return "blocks/movable";
        case BlockKind::WIN:
            return name.find("final") != std::string::npos ? "blocks/winblock_final" : "blocks/winblock";
        default: break;
    }
    // Kinds without a case above are drawn as walls, and the first look found in the name decides:
    // "wall_tree" gives "blocks/wall_tree". A name with none of the four looks gets stone.
    for (const char* look : {"tree", "ice", "brick", "stone"})
        if (name.find(look) != std::string::npos) return std::string("blocks/wall_") + look;
    return "blocks/wall_stone";
}

std::string ActTemplate(const engine::Engine& e, const std::string& tmpl, const std::string& act) {
    // The act becomes a directory name in the path below, so one holding a dot or a separator is
    // ignored and the plain template is used.
    if (act.empty() || act == "meadow" || act.find_first_of("/.\\") != std::string::npos) return tmpl;
    size_t slash = tmpl.rfind('/');
    // The act goes in front of the last path part: "blocks/grass" in "snow" has its slash at 6, so
    // "blocks/" + "snow" + "/grass" gives "blocks/snow/grass". A template without a slash, "x",
    // becomes "snow/x".
    std::string own =
        slash == std::string::npos ? act + "/" + tmpl : tmpl.substr(0, slash + 1) + act + tmpl.substr(slash);
    return std::filesystem::exists(e.ContentPath("templates/" + own + ".json")) ? own : tmpl;
}

bool BuildLevel(engine::Engine& e, const Board& board, const LevelInfo& info, std::string& error) {
    engine::Scene& scene = *e.activeScene();
    json shell;
    std::string file = e.ContentPath("templates/level_shell.json");
    if (!engine::ReadJsonFile(file, shell, error)) return false;
    if (!shell.is_object() || !shell.contains("objects")) {
        error = file + ": expected {\"objects\": [...]}";
        return false;
    }
    // The blocks go under the board object; built into the same load so one pass checks all.
    json objects = shell["objects"];
    // Each act brings its own backdrop and ground: the shell's parts and the blocks are
    // swapped for the act's versions where it has them.
    for (auto& o : objects)
        if (o.is_object() && o.contains("template") && o["template"].is_string())
            o["template"] = ActTemplate(e, o["template"].get<std::string>(), info.act);
    // Blocks stay in an array of their own, apart from the shell's objects, because they are
    // adopted under a different parent.
    json blocks = json::array();
    for (auto& b : board.blocks)
        blocks.push_back({{"template", ActTemplate(e, BlockTemplateFor(b.name), info.act)},
                          {"name", b.name},
                          {"position", {b.pos.x, b.pos.y, b.pos.z}}});
    // Extras join after the act swap, so their templates are used exactly as the level names them.
    for (auto& extra : info.extras) objects.push_back({{"template", extra}});
    engine::LoadContext ctx;
    ctx.file = file;
    std::vector<std::unique_ptr<engine::GameObject>> owned;
    std::vector<engine::GameObject*> roots;
    // The loaded objects still belong to the local vector here, so a failed load returns before
    // anything has been adopted into the scene.
    if (!engine::LoadObjects(objects, ctx, owned, roots, e.persistentScene()->roots())) {
        error = ctx.error;
        return false;
    }
    engine::GameObject* boardRoot = nullptr;
    engine::GameObject* alpaca = nullptr;
    for (auto* r : roots) {
        if (r->name() == "Board") boardRoot = r;
        if (r->name() == "Alpaca") alpaca = r;
    }
    engine::LoadContext bctx;
    bctx.file = "board";
    std::vector<std::unique_ptr<engine::GameObject>> bowned;
    std::vector<engine::GameObject*> broots;
    if (!engine::LoadObjects(blocks, bctx, bowned, broots, roots)) {
        error = bctx.error;
        return false;
    }
    if (alpaca && board.hasAlpaca) alpaca->transform()->SetLocalPosition(board.alpaca);
    if (!board.hasAlpaca) engine::Debug::Log("level " + std::to_string(info.level) + ": the board has no alpaca");
    // Point the camera at the middle of the board.
    Vec3 lo{std::numeric_limits<float>::max(), 0, std::numeric_limits<float>::max()};
    // The x and z bounds start inverted so that the first block replaces them, but y starts at 0
    // on both sides and 0 always stays in its range: blocks at heights 1 to 3 give a centre height
    // of 1.5, not 2.
    Vec3 hi{-lo.x, 0, -lo.z};
    for (auto& b : board.blocks) {
        lo = {std::min(lo.x, b.pos.x), std::min(lo.y, b.pos.y), std::min(lo.z, b.pos.z)};
        hi = {std::max(hi.x, b.pos.x), std::max(hi.y, b.pos.y), std::max(hi.z, b.pos.z)};
    }
    Vec3 centre = board.blocks.empty() ? Vec3{} : (lo + hi) * 0.5f;
    // The camera starts on the alpaca, which it then follows.
    if (board.hasAlpaca) centre = board.alpaca;
    for (auto* r : roots) {
        if (r->name() == "Main Camera") {
            Vec3 fwd = r->transform()->rotation() * Vec3::forward();
            // Backing off 30 units against the view direction keeps the centre in the middle of
            // the view without touching the rotation. A camera facing straight down over (4, 0, 4)
            // ends up at (4, 30, 4).
            r->transform()->SetLocalPosition(centre - fwd * 30.0f);
        }
    }
    e.Adopt(scene, owned, roots, nullptr);
    // Blocks live under the board object (or at the top when the shell has none).
    e.Adopt(scene, bowned, broots, boardRoot ? boardRoot->transform() : nullptr);
    if (engine::GameObject* t = e.Find("/Canvas/LevelComplete/Panel/Banner/BannerText"))
        if (auto* txt = t->GetComponent<engine::Text>()) txt->text = std::to_string(info.level) + ". " + info.title;
    // Inactive objects are not found by path lookups; reach the banner text through the hierarchy.
    if (engine::GameObject* c = e.Find("/Canvas"))
        if (engine::Transform* t = c->transform()->Find("LevelComplete/Panel/Banner/BannerText"))
            if (auto* txt = t->gameObject()->GetComponent<engine::Text>())
                txt->text = "Level " + std::to_string(info.level) + (info.title.empty() ? "" : ": " + info.title);
    return true;
}

bool RegisterLevels(engine::Engine& e, const std::string& boardFile, int boardLevel, std::string& error,
                    bool withExtras) {
    auto catalogue = levels::LevelCatalogue::Of(e.config().contentDir, error);
    if (!catalogue) return false;
    std::map<int, LevelInfo> infos;
    std::map<int, std::string> boards;
    for (const levels::LevelEntry& l : catalogue->levels()) {
        // Levels numbered below 1 get no scene from the catalogue. If a number occurs twice, the
        // later entry's info replaces the earlier one.
        if (l.level < 1) continue;
        infos[l.level] =
            LevelInfo{l.level, l.title, withExtras ? l.extras : std::vector<std::string>{}, l.MoreString("act")};
        if (!l.board.empty()) boards[l.level] = catalogue->BoardPath(l.level);
    }
    if (!boardFile.empty()) {
        // The parsed probe is thrown away; it makes a bad file fail at registration. The scene
        // builder reads the file again.
        Board probe;
        if (!LoadBoardFile(boardFile, probe, error)) return false;
        boards[boardLevel] = boardFile;
        // A board given by hand stands alone: no tutorial overlays.
        LevelInfo info = infos.count(boardLevel) ? infos[boardLevel] : LevelInfo{};
        // Title and act of a shipped level with this number are kept; without one, both are empty.
        info.level = boardLevel;
        info.extras.clear();
        infos[boardLevel] = info;
    }
    for (auto& entry : boards) {
        int n = entry.first;
        std::string path = entry.second;  // a plain name: clang cannot capture a structured binding
        LevelInfo info = infos.count(n) ? infos[n] : LevelInfo{n, "", {}, ""};
        // Path and info are captured by value because the maps they come from are gone by the time
        // the scene is built.
        e.RegisterBuiltScene("B" + std::to_string(n),
                             [path, info](engine::Engine& eng, engine::Scene&, std::string& err) {
                                 Board b;
                                 if (!LoadBoardFile(path, b, err)) return false;
                                 bool built = false;
                                 // The hook has three outcomes: false fails the scene with its
                                 // error, true with built set ends the work, and true with built
                                 // unset leads on to BuildLevel.
                                 if (BuilderHook() && !BuilderHook()(eng, b, info, err, built)) return false;
                                 return built || BuildLevel(eng, b, info, err);
                             });
    }
    return true;
}

// Parts that are absent leave their keys out, and without a WorldScript the dump ends after the
// alpaca.
void DumpLevelState(engine::Engine& e, nlohmann::ordered_json& j) {
    using oj = nlohmann::ordered_json;
    WorldScript* ws = nullptr;
    if (engine::GameObject* w = e.FindWithTag("WORLD")) ws = w->GetComponent<WorldScript>();
    Alpaca* a = ws ? ws->alpaca.get() : nullptr;
    if (!a) a = e.FindObjectOfType<Alpaca>();
    if (a) {
        Vec3 p = a->transform()->position();
        Vec3 c = a->GetCurrAlpacaLocation();
        // In mid-walk the location lies between cells, and the integer casts below truncate: 2.9
        // would be reported as 2, while rounding first gives 3.
        if (a->isMoving) c = {std::round(c.x), std::round(c.y + Alpaca::OFFSET), std::round(c.z)};
        j["alpaca"] = oj{{"cell", {static_cast<int>(c.x), static_cast<int>(c.y), static_cast<int>(c.z)}},
                         {"position", {p.x, p.y, p.z}},
                         {"dir", a->dir},
                         {"dead", a->dead},
                         {"carrying", a->HasBlock()},
                         {"walking", a->isMoving},
                         {"falling", a->dest_y != -100}};
    }
    if (!ws) return;
    if (auto* sc = ws->scoreboardController.get()) j["moves"] = sc->numMoves();
    j["won"] = ws->end_timer > 0;
    if (engine::GameObject* screen = ws->levelCompleteScreen.get()) {
        auto* lcs = screen->GetComponent<LevelCompleteScreen>();
        oj cs{{"active", screen->activeInHierarchy()}, {"current", nullptr}, {"best", nullptr}, {"stars", oj::array()}};
        if (lcs) {
            if (auto* t = lcs->currentScore.get()) cs["current"] = t->text;
            if (auto* t = lcs->bestScore.get()) cs["best"] = t->text;
            for (auto& star : lcs->starsArray) {
                // Stays -1 when the star has no image or its sprite matches none of the four. The
                // loop does not stop at a match, so if two slots share a sprite the higher index
                // is reported.
                int idx = -1;
                if (auto* img = star.get())
                    for (int i = 0; i < 4; ++i)
                        if (img->sprite && img->sprite == lcs->starSpritesArray[i]) idx = i;
                cs["stars"].push_back(idx);
            }
        }
        j["complete_screen"] = cs;
    }
    if (ws->map) {
        oj blocks = oj::array();
        for (auto& [key, col] : ws->map->columns())
            for (auto& [h, b] : col)
                blocks.push_back(
                    oj{{"name", b->name}, {"type", BlockKindName(b->b_type)}, {"cell", {b->p_x, b->p_y, b->p_z}}});
        j["blocks"] = blocks;
        if (const Block* held = ws->map->heldBlock())
            j["carried"] = oj{{"name", held->name}, {"cell", {held->p_x, held->p_y, held->p_z}}};
    }
    // The round button as the player sees it: what a press does and whether it would work.
    if (BlockButt* bb = ws->blockButt.get()) {
        bool shown = bb->gameObject()->activeInHierarchy();
        oj b{{"shown", shown}, {"action", nullptr}, {"enabled", false}, {"shaking", bb->shaking()}};
        // A hidden button keeps a null action and stays disabled. Dropping is tested second and
        // overrides a pick-up, with canDrop deciding whether the press would work.
        if (shown && bb->pickUp) b["action"] = "pick up", b["enabled"] = true;
        if (shown && bb->dropping()) b["action"] = "drop", b["enabled"] = bb->canDrop;
        j["block_butt"] = b;
    }
    j["undo"] = ws->UndoCount();
    if (auto* assist = ws->gameObject()->GetComponent<PlayAssist>())
        if (auto h = assist->hint()) {
            // A hint with both values null means there is no way on, whereas a missing "hint" key
            // means there is no hint to show.
            j["hint"] = oj{{"action", nullptr}, {"moves_left", nullptr}};
            if (h->action) j["hint"]["action"] = *h->action;
            if (h->movesLeft) j["hint"]["moves_left"] = *h->movesLeft;
        }
}

}  // namespace gridpuzzle
