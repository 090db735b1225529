/*
 * Moves the character between cells and keeps its animator flags and sounds in step. Move sets a
 * goal, either dest_y for a drop or movingDest for a walk, and Update carries it out frame by
 * frame, so the caller sees the end of it later. A fall marked as too deep ends in SetSquashed;
 * that and SetFlamed both finish in Died. The body rests OFFSET below its whole-number cell, and
 * rounding the position gives the cell back.
 */
#include "gridpuzzle/alpaca.h"

#include "gridpuzzle/world_script.h"
#include "platform/particles.h"

using engine::RoundHalfEven;
using engine::Vec3;

// During a walk the answer is the destination, so the next step is planned from where this one
// ends. Its y still has OFFSET taken off: 0.77 for cell 1.
Vec3 Alpaca::GetCurrAlpacaLocation() const {
    if (isMoving) return movingDest;
    Vec3 p = transform()->position();
    return {RoundHalfEven(p.x), RoundHalfEven(p.y), RoundHalfEven(p.z)};
}

Vec3 Alpaca::GetCurrAlpacaDest(int d) const {
    Vec3 l = GetCurrAlpacaLocation();
    switch (d) {
        case 0: return {l.x - 1, l.y, l.z};
        case 1: return {l.x, l.y, l.z + 1};
        case 2: return {l.x + 1, l.y, l.z};
        case 3: return {l.x, l.y, l.z - 1};
        default: return l;
    }
}

float Alpaca::GetY() const { return transform()->position().y + 0.3f; }

void Alpaca::Start() {
    if (engine::GameObject* w = engine::Objects::FindWithTag("WORLD"))
        if (auto* ws = w->GetComponent<WorldScript>()) ws->AddAlpaca(this);
    if (engine::GameObject* m = engine::Objects::Find("MusicTime")) music = m->GetComponent<engine::AudioSource>();
    if (auto* m = music.get()) m->SetVolume(0.3f);
    dest_y = -100;
    Vec3 p = transform()->position();
    transform()->SetPosition({RoundHalfEven(p.x), RoundHalfEven(p.y) - OFFSET, RoundHalfEven(p.z)});
}

void Alpaca::Move(Vec3 d) {
    float h = GetCurrAlpacaLocation().y;
    if (d.y < h) {
        // From height 4 to 1 the drop is 3, above 2.5, so the landing will kill; from 4 to 2 it
        // won't.
        if (h - d.y > 2.5f) squash = true;
        // The sideways part happens in one jump; only the drop is spread over frames.
        transform()->SetPosition({d.x, h, d.z});
        dest_y = d.y - OFFSET;
    } else {
        isMoving = true;
        movingDest = {d.x, d.y - OFFSET, d.z};
        UpdateWalk();
    }
}

void Alpaca::Update() {
    float dt = engine::Time::deltaTime();
    if (dest_y != -100) {
        Vec3 p = transform()->position();
        if (GetY() > dest_y) {
            float y = p.y - 15.0f * dt;
            float newY;
            // Stopping at dest_y keeps a long frame from carrying the body through the floor: at
            // 15 units a second, a frame of 0.1 drops it by 1.5.
            if (y <= dest_y) {
                newY = dest_y;
                dest_y = -100;
                SetFalling(false);
                if (squash) {
                    SetSquashed();
                    squash = false;
                } else if (auto* s = landSound.get()) {
                    s->Play();
                }
            } else {
                SetFalling(true);
                newY = y;
            }
            transform()->SetPosition({p.x, newY, p.z});
        } else if (dest_y >= GetY() - OFFSET - 0.05f) {
            // The body is at least 0.3 below its target here, so it is lifted straight onto it,
            // and no landing sound plays.
            transform()->SetPosition({p.x, dest_y, p.z});
            dest_y = -100;
            SetFalling(false);
            if (squash) {
                SetSquashed();
                squash = false;
            }
        }
    }
    if (isMoving) {
        Vec3 p = engine::MoveTowards(transform()->position(), movingDest, moveSpeed * dt);
        // Close enough counts as arrived; the exact snap keeps small errors from adding up over
        // many steps.
        if ((p - movingDest).magnitude() <= 0.005f) {
            transform()->SetPosition(movingDest);
            isMoving = false;
            StopWalk();
        } else {
            transform()->SetPosition(p);
        }
    }
}

void Alpaca::ClearWalk() {
    SetAnim("walkse", false);
    SetAnim("walksw", false);
    SetAnim("walknw", false);
    SetAnim("walkne", false);
}

void Alpaca::SetFalling(bool set) {
    ClearWalk();
    SetAnim("is_falling", set);
}

void Alpaca::SetBlock(bool has) {
    if (auto* s = popSound.get()) s->Play();
    // A puff of dust with the pop; its particles sort with the alpaca's place.
    if (auto* puff = GetComponentInChildren<engine::ParticleSystem>()) puff->Emit(16);
    SetAnim("poof", has);
    SetAnim("is_blockpaca", has);
    lastBlock = has;
}

void Alpaca::SetFacingDirection(int d) {
    if (d == -1) return;
    dir = d;
    UpdateWalk();
    // A turn on the spot shows the walk animation briefly. StopWalk is invoked by name, so it must
    // stay registered in Alpaca::reflect.
    Invoke("StopWalk", 0.1f);
}

void Alpaca::StopWalk() {
    SetAnim("poof", false);
    ClearWalk();
}

void Alpaca::UpdateWalk() {
    engine::Animator* a = animator.get();
    if (!a) return;
    static const char* const names[4] = {"walknw", "walkne", "walkse", "walksw"};
    if (dir < 0 || dir > 3) return;
    if (a->GetBool(names[dir])) return;
    for (int i = 0; i < 4; ++i) a->SetBool(names[i], i == dir);
}

void Alpaca::SetSquashed() {
    ClearWalk();
    SetAnim("death_by_fire", false);
    SetAnim("death_by_splat", true);
    SetAnim("dead", true);
    Died();
}

void Alpaca::SetFlamed() {
    ClearWalk();
    SetAnim("death_by_splat", false);
    SetAnim("death_by_fire", true);
    SetAnim("dead", true);
    Died();
}

void Alpaca::Died() {
    dead = true;
    if (auto* img = deathImage.get()) img->SetEnabled(true);
    auto* song = deathSong.get();
    // A second death while the song plays returns here, so the song doesn't start again.
    if (song && song->isPlaying()) return;
    if (auto* m = music.get()) m->SetVolume(0.005f);
    if (song) song->Play();
}

void Alpaca::RestoreTo(Vec3 cell, int32_t facing, bool carrying) {
    // A walk or fall left over from before would drag the restored body away in the next Update.
    isMoving = false;
    dest_y = -100;
    squash = false;
    CancelInvoke();
    transform()->SetPosition({cell.x, cell.y - OFFSET, cell.z});
    if (facing >= 0 && facing <= 3) dir = facing;
    if (dead) {
        dead = false;
        if (auto* img = deathImage.get()) img->SetEnabled(false);
        if (auto* song = deathSong.get()) song->Stop();
        if (auto* m = music.get()) m->SetVolume(0.3f);
    }
    lastBlock = carrying;
    ClearWalk();
    SetAnim("is_falling", false);
    SetAnim("poof", false);
    SetAnim("dead", false);
    SetAnim("death_by_fire", false);
    SetAnim("death_by_splat", false);
    SetAnim("is_blockpaca", carrying);
    static const char* const facings[4] = {"nw", "ne", "se", "sw"};
    // Facing 2 while carrying builds the state name carry_idle_se; the mask keeps the index within
    // the four entries.
    if (auto* a = animator.get()) a->Play(std::string(carrying ? "carry_idle_" : "idle_") + facings[dir & 3]);
}
