// The player character of the grid puzzle: walks, climbs, falls, carries a block,
// and dies by fire or by a fall that is too deep. The level driver decides; this obeys.
#pragma once

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/ui.h"
#include "platform/reflect.h"

// Keeps movement as goals rather than as an immediate change: Move stores where to end up, and
// Update brings the transform there. A drop and a walk have separate fields, dest_y for the one
// and isMoving with movingDest for the other. HasBlock and IsDead only report flags that other
// methods set.
class Alpaca : public engine::Component {
public:
    // Landing height of the current fall; -100 stands for none, so no floor may lie exactly there.
    float dest_y = -100;
    bool squash = false;
    bool dead = false;
    bool isMoving = false;
    engine::Vec3 movingDest{0, 0, 0};
    float moveSpeed = 10;
    static constexpr float OFFSET = 0.23f;
    engine::Ref<engine::AudioSource> landSound;
    engine::Ref<engine::AudioSource> popSound;
    bool lastBlock = false;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::AudioSource> music;
    engine::Ref<engine::Image> deathImage;
    engine::Ref<engine::AudioSource> deathSong;
    // 0 is x - 1, 1 is z + 1, 2 is x + 1 and 3 is z - 1; the animation name tables use the same
    // order.
    int32_t dir = 2;

    engine::Vec3 GetCurrAlpacaLocation() const;
    engine::Vec3 GetCurrAlpacaDest(int clickedWhere) const;
    float GetY() const;
    void Move(engine::Vec3 dir);
    bool IsDead() const { return dead; }
    void SetBlock(bool has);
    bool HasBlock() const { return lastBlock; }
    void SetFacingDirection(int d);
    void StopWalk();
    void SetFlamed();
    void SetSquashed();
    void SetFalling(bool set);
    void UpdateWalk();
    void Died();

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<Alpaca>& r) {
        r.field("moveSpeed", &Alpaca::moveSpeed)
            .field("landSound", &Alpaca::landSound)
            .field("popSound", &Alpaca::popSound)
            .field("animator", &Alpaca::animator)
            .field("deathImage", &Alpaca::deathImage)
            .field("deathSong", &Alpaca::deathSong)
            .method("StopWalk", &Alpaca::StopWalk);
    }

private:
    void SetAnim(const char* p, bool v) {
        if (auto* a = animator.get()) a->SetBool(p, v);
    }
    void ClearWalk();
};
