/*
 * Stores the level's blocks in columns keyed by x and z, each column keyed by height, and lets one
 * movable block at a time be picked up, previewed and put down. A held block leaves its column, so
 * its old cell reads as empty, and held_block keeps it alive until it is placed. Block wraps the
 * scene object and forwards moves, animation and highlight calls to it. SaveMovables and
 * RestoreMovables take and put back the arrangement; a held block is in no column, so its record
 * is passed separately.
 */
#include "gridpuzzle/block.h"

#include <cmath>

#include "lighting/environment_controller.h"
#include "platform/animation.h"

using engine::RoundToInt;
using engine::TruncToInt;
using engine::Vec3;

// ---- Block ---------------------------------------------------------------------------

Block::Block(BlockType bt, Vec3 coords, Zephra::Isometric::GridCoordinates* obj) : b_type(bt), coord_obj(obj) {
    setCoords(coords);
    if (obj) name = obj->gameObject()->name();
}

int Block::CompareTo(const Block& other) const { return p_z < other.p_z ? -1 : (p_z > other.p_z ? 1 : 0); }

Vec3 Block::getCoords() const { return {static_cast<float>(p_x), static_cast<float>(p_y), static_cast<float>(p_z)}; }

void Block::setCoords(Vec3 c) {
    p_x = TruncToInt(c.x);
    p_y = TruncToInt(c.y);
    p_z = TruncToInt(c.z);
}

// The reference to the scene object may be empty, so callers have to test the result for null.
engine::GameObject* Block::gameObject() const {
    auto* c = coord_obj.get();
    return c ? c->gameObject() : nullptr;
}

void Block::Move(Vec3 dest) {
    if (b_type != BlockType::MOVEABLE) return;
    if (auto* c = coord_obj.get()) c->MoveToWorldPosition(dest);
}

void Block::SetAnim(bool set) {
    if (b_type != BlockType::MOVEABLE) return;
    engine::GameObject* go = gameObject();
    if (!go) return;
    auto* anim = go->GetComponentInChildren<engine::Animator>(true);
    if (!anim) return;
    // A trigger still waiting from an earlier call is dropped first, so a false argument cancels
    // and a true one starts afresh.
    anim->ResetTrigger("try");
    if (set) anim->SetTrigger("try");
}

// The highlight component is optional on a block; it is reached by its method names.
void Block::CallHighlight(const char* method) {
    engine::GameObject* go = gameObject();
    if (!go) return;
    engine::Component* c = go->GetComponentByName("Unclickable");
    if (!c || !c->type()) return;
    // A wrong component or method name is skipped without an error, so the strings in the three
    // callers must match the registered names.
    if (const engine::MethodInfo* m = c->type()->Method(method)) m->call(c, engine::BindArg{});
}

void Block::Highlight() { CallHighlight("setCanBeDroppedOnColor"); }
void Block::Unhighlight() { CallHighlight("setNormalColor"); }
void Block::LowOpacity() { CallHighlight("setDropping"); }

// ---- Map -----------------------------------------------------------------------------

namespace {
struct Cell {
    int x, y, z;
};
Cell Rounded(Vec3 c) { return {RoundToInt(c.x), RoundToInt(c.y), RoundToInt(c.z)}; }
// The two conversions differ between whole numbers: a y of 1.9 rounds to cell 2 but truncates to
// cell 1. GetBlock rounds and GetHighestBlockBelow truncates, so pass whole cells where both must
// agree.
Cell Truncated(Vec3 c) { return {TruncToInt(c.x), TruncToInt(c.y), TruncToInt(c.z)}; }
}  // namespace

Map::Map(int, int) {}

void Map::AddBlock(const std::string& name, Vec3, Vec3 coords, Zephra::Isometric::GridCoordinates* obj,
                   engine::Ref<EnvironmentController>* ec) {
    std::optional<BlockKind> kind = KindFromName(name);
    if (!kind) return;
    Cell c = Rounded(coords);
    auto block = std::make_shared<Block>(*kind, Vec3(c.x, c.y, c.z), obj);
    Column& col = map[{c.x, c.z}];
    col.erase(c.y);
    col[c.y] = block;
    EnvironmentController* env = ec ? ec->get() : nullptr;
    if (!env) return;
    if (*kind == BlockKind::WIN) env->AddLightsToStarBlock(block.get());
    if (*kind == BlockKind::LAVA) env->AddLightsToMagmaBlock(block.get());
}

Block* Map::GetBlock(Vec3 coords) const {
    Cell c = Rounded(coords);
    auto it = map.find({c.x, c.z});
    if (it == map.end()) return nullptr;
    auto b = it->second.find(c.y);
    return b == it->second.end() ? nullptr : b->second.get();
}

Block* Map::GetHighestBlockBelow(Vec3 coords) const {
    Cell c = Truncated(coords);
    auto it = map.find({c.x, c.z});
    if (it == map.end()) return nullptr;
    Block* found = nullptr;
    // Relies on the column running from low to high, so the last match is the highest. Heights 0,
    // 1 and 4 with c.y = 3 give the block at 1; one at c.y itself would count too.
    for (auto& [h, b] : it->second)
        if (h <= c.y) found = b.get();
    return found;
}

// Returns true only if the cell has a movable block and nothing is held. Clearing returns false as
// well, so false alone is no sign of failure.
bool Map::LoadTryHoldBlock(Vec3 coords, bool set) {
    if (held_block) return false;
    if (!set) {
        if (try_held_block) try_held_block->SetAnim(false);
        return false;
    }
    Cell c = Truncated(coords);
    auto it = map.find({c.x, c.z});
    if (it == map.end()) return false;
    auto b = it->second.find(c.y);
    if (b == it->second.end() || b->second->b_type != BlockKind::MOVEABLE) return false;
    try_held_block = b->second;
    try_held_block->SetAnim(true);
    return true;
}

bool Map::TryHoldOrPlaceBlock(Vec3 coords) {
    if (try_held_block) try_held_block->SetAnim(false);
    Cell c = Rounded(coords);
    Vec3 cell(c.x, c.y, c.z);
    if (held_block) {
        if (GetBlock(cell)) return false;
        Block* below = GetHighestBlockBelow(cell);
        if (!below) return false;
        held_block->Unhighlight();
        // The block drops onto the column: with blocks at 0 and 1 and a target of 4, it lands at
        // 2. That cell is free, because below is the highest block up to the target.
        int h = below->p_y + 1;
        Vec3 dest(below->p_x, h, below->p_z);
        held_block->setCoords(dest);
        Column& col = map[{c.x, c.z}];
        col.erase(h);
        col[h] = held_block;
        held_block->Move(dest);
        held_block.reset();
        return true;
    }
    auto it = map.find({c.x, c.z});
    if (it == map.end()) return false;
    auto b = it->second.find(c.y);
    if (b == it->second.end() || b->second->b_type != BlockKind::MOVEABLE) return false;
    // The shared pointer is taken before the erase below, or the block could be destroyed with its
    // map entry.
    held_block = b->second;
    held_block->Move(hideCoords);
    it->second.erase(b);
    return true;
}

bool Map::CanPlaceHeldBlock(Vec3 coords) const {
    if (!held_block) return false;
    Cell c = Rounded(coords);
    Vec3 cell(c.x, c.y, c.z);
    return !GetBlock(cell) && GetHighestBlockBelow(cell);
}

void Map::PreviewBlock(Vec3 coords) {
    if (!held_block || GetBlock(coords)) return;
    Block* below = GetHighestBlockBelow(coords);
    if (!below) return;
    Vec3 cell(static_cast<float>(RoundToInt(static_cast<float>(below->p_x))),
              static_cast<float>(RoundToInt(static_cast<float>(below->p_y + 1))),
              static_cast<float>(RoundToInt(static_cast<float>(below->p_z))));
    // Only the object and the block's own coordinates change; the map isn't touched, so the cell
    // still counts as empty when the block is placed.
    held_block->LowOpacity();
    held_block->setCoords(cell);
    held_block->Move(cell);
}

std::vector<MovableRecord> Map::SaveMovables() const {
    std::vector<MovableRecord> out;
    for (const auto& [key, col] : map)
        for (const auto& [h, b] : col)
            if (b->b_type == BlockKind::MOVEABLE) {
                MovableRecord r{b, b->p_x, b->p_y, b->p_z, b->getCoords()};
                // The object's real position can differ from its cell, so both are saved.
                if (engine::GameObject* go = b->gameObject()) r.position = go->transform()->position();
                out.push_back(std::move(r));
            }
    return out;
}

void Map::RestoreMovables(const std::vector<MovableRecord>& placed, const MovableRecord& held) {
    if (try_held_block) try_held_block->SetAnim(false);
    try_held_block.reset();
    // Movable blocks are all taken out first. Moving them one at a time could remove a block just
    // put back into another's old cell.
    for (auto it = map.begin(); it != map.end();) {
        Column& col = it->second;
        for (auto b = col.begin(); b != col.end();) {
            if (b->second->b_type == BlockKind::MOVEABLE)
                b = col.erase(b);
            else
                ++b;
        }
        it = col.empty() ? map.erase(it) : std::next(it);
    }
    for (const MovableRecord& r : placed) {
        r.block->setCoords(Vec3(r.x, r.y, r.z));
        map[{r.x, r.z}][r.y] = r.block;
        r.block->Unhighlight();
        if (auto* c = r.block->coord_obj.get()) c->MoveToWorldPosition(r.position);
    }
    // A null block in the record means that nothing was held, and it also lets go of whatever is
    // held now.
    held_block = held.block;
    if (held_block) {
        held_block->setCoords(Vec3(held.x, held.y, held.z));
        held_block->Unhighlight();
        held_block->Move(hideCoords);
    }
}
