// The grid puzzle's record of a cube and the column map of all cubes of a level.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gridpuzzle/block_kind.h"
#include "gridpuzzle/movable_record.h"
#include "isometric/grid.h"
#include "lighting/lit_block.h"

class EnvironmentController;

class Block : public LitBlock {
public:
    using BlockType = BlockKind;

    BlockType b_type;
    int32_t p_x = 0, p_y = 0, p_z = 0;
    engine::Ref<Zephra::Isometric::GridCoordinates> coord_obj;

    Block(BlockType bt, engine::Vec3 coords, Zephra::Isometric::GridCoordinates* obj);

    int CompareTo(const Block& other) const;
    engine::Vec3 getCoords() const;
    void setCoords(engine::Vec3 coords);
    void Move(engine::Vec3 dest);
    void SetAnim(bool set);
    void Highlight();
    void Unhighlight();
    void LowOpacity();
    // The block's scene object, or null once it is gone.
    engine::GameObject* gameObject() const override;
    std::string name;  // the scene object's name, kept for the state dump

private:
    void CallHighlight(const char* method);
};

class Map {
public:
    using Column = std::map<int32_t, std::shared_ptr<Block>>;
    static constexpr engine::Vec3 hideCoords{-100, -100, -100};

    Map(int x_w, int y_w);

    void AddBlock(const std::string& name, engine::Vec3 last, engine::Vec3 coords,
                  Zephra::Isometric::GridCoordinates* obj, engine::Ref<EnvironmentController>* ec);
    Block* GetBlock(engine::Vec3 coords) const;
    Block* GetHighestBlockBelow(engine::Vec3 coords) const;
    bool LoadTryHoldBlock(engine::Vec3 coords, bool set);
    bool TryHoldOrPlaceBlock(engine::Vec3 coords);
    // Whether TryHoldOrPlaceBlock would put the held block down at coords (false when none is held).
    bool CanPlaceHeldBlock(engine::Vec3 coords) const;
    bool IsBlockHeld() const { return held_block != nullptr; }
    void PreviewBlock(engine::Vec3 coords);

    // Every movable block on the board; the carried one is `heldShared()`.
    std::vector<MovableRecord> SaveMovables() const;
    std::shared_ptr<Block> heldShared() const { return held_block; }
    // Puts the movable blocks back where a save had them, `held` carried (block null: none).
    void RestoreMovables(const std::vector<MovableRecord>& placed, const MovableRecord& held);

    // For the state dump and tools.
    const std::map<engine::Vec2i, Column>& columns() const { return map; }
    const Block* heldBlock() const { return held_block.get(); }

private:
    std::map<engine::Vec2i, Column> map;
    std::shared_ptr<Block> held_block;
    std::shared_ptr<Block> try_held_block;
};
