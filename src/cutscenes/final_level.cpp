#include "cutscenes/final_level.h"

#include <algorithm>

#include "camera/camera_controls.h"
#include "cutscenes/cutscene_controller.h"
#include "gridpuzzle/world_script.h"
#include "platform/component.h"
#include "platform/ui.h"

// ---- the last level ---------------------------------------------------------------------------

void FinalWinBlockController::Awake() {
    startCredits = false;
    moveItStar = true;
    moveItCam = true;
}

void FinalWinBlockController::FindStar() {
    if (star_obj) return;
    // The star is one of the board's blocks, built after this object's links were resolved.
    if (engine::GameObject* board = engine::Objects::Find("Board"))
        for (engine::Transform* c : board->transform()->children())
            if (c->gameObject()->name().find("winblock") != std::string::npos) {
                star_obj = c->gameObject();
                break;
            }
    if (engine::GameObject* s = star_obj.get()) {
        if (!star_Iso2d)
            if (engine::Transform* sprite = s->transform()->Find("Sprite")) star_Iso2d = sprite->gameObject();
    }
}

void FinalWinBlockController::Start() {
    // The menu's music gives way to the end song, which outlives this scene.
    if (engine::GameObject* m = engine::Objects::Find("MusicTime")) engine::Objects::Destroy(m);
    if (engine::AudioSource* song = endSong.get()) {
        song->transform()->SetParent(nullptr);  // only a whole object tree outlives a scene
        engine::Objects::DontDestroyOnLoad(song->gameObject());
    }
    FindStar();
    if (engine::GameObject* s = star_Iso2d.get()) star_animator = s->GetComponent<engine::Animator>();
    if (engine::GameObject* s = star_obj.get()) star_tf = s->transform();
    if (!cam) cam = engine::Objects::FindWithTag("MainCamera");
    if (engine::GameObject* c = cam.get()) cam_tf = c->transform();
    if (engine::GameObject* b = Background.get()) {
        FIScript = b->GetComponent<FadeOutWSprite>();
        if (!FIScript) FIScript = b->AddComponent<FadeOutWSprite>();
    }
}

void FinalWinBlockController::BeatFinalLevel() {
    if (startCredits) return;  // the driver and the complete screen may both report the win
    if (engine::AudioSource* song = endSong.get()) song->Play();
    if (engine::GameObject* p = player.get())
        if (auto* ws = p->GetComponent<WorldScript>()) ws->SetEnabled(false);
    if (engine::GameObject* c = canvasPrefab.get()) c->SetActive(false);
    if (engine::Animator* a = star_animator.get()) a->speed = 3;
    if (engine::Transform* ct = cam_tf.get()) {
        // The camera stops following and zooming: from here on it only rises. It first slides
        // along its own line of sight (an orthographic view does not change) to stand as far
        // above the star as its last height is above the star's, so that both rise together
        // and the star stays in the picture all the way up.
        if (auto* f = ct->gameObject()->GetComponent<FollowAlpaca>()) f->SetEnabled(false);
        if (auto* z = ct->gameObject()->GetComponent<Zoomer>()) z->SetEnabled(false);
        if (engine::Transform* st = star_tf.get()) {
            engine::Vec3 fwd = ct->rotation() * engine::Vec3::forward();
            float wantY = st->position().y + (final_pan_pos_c - final_pan_pos);
            if (fwd.y != 0) ct->SetPosition(ct->position() + fwd * ((wantY - ct->position().y) / fwd.y));
        }
    }
    startCredits = true;
}

void FinalWinBlockController::Update() {
    if (!startCredits) return;
    if (!moveItStar && !moveItCam) {
        // Both have arrived. One fade routine is enough: the first one decides the timing.
        if (!fadeStarted_) {
            fadeStarted_ = true;
            StartRoutine(FadeAfterTime(time_till_fade_to_fin));
        }
        return;
    }
    float dt = engine::Time::deltaTime();
    if (engine::Transform* st = star_tf.get(); st && moveItStar) {
        engine::Vec3 p = st->position();
        float y = p.y + moveSpeed * dt;
        if (y <= final_pan_pos) {
            st->SetPosition({p.x, y, p.z});
        } else {
            st->SetPosition({p.x, final_pan_pos, p.z});
            if (engine::Animator* a = star_animator.get()) {
                a->speed = 0;
                a->Play("final_winstar", 0);
            }
            moveItStar = false;
        }
    } else if (!star_tf) {
        moveItStar = false;
    }
    if (moveItCam) {
        if (engine::Transform* ct = cam_tf.get()) {
            engine::Vec3 p = ct->position();
            float c = p.y + moveSpeed * dt;
            if (c <= final_pan_pos_c) {
                ct->SetPosition({p.x, c, p.z});
            } else {
                ct->SetPosition({p.x, final_pan_pos_c, p.z});
                moveItCam = false;
            }
        } else {
            moveItCam = false;
        }
    }
}

engine::Routine FinalWinBlockController::FadeAfterTime(float time) {
    co_await engine::Seconds{time};
    if (FadeOutWSprite* f = FIScript.get()) f->FadeOut();
    co_await engine::Seconds{time};
    if (engine::GameObject* c = credits.get()) c->SetActive(true);
    StartRoutine(CredsAfterTime(FIN_time));
}

engine::Routine FinalWinBlockController::CredsAfterTime(float time) {
    co_await engine::Seconds{time};
    engine::SceneManager::LoadScene("End Credits");
}

// ---- the credits scene ------------------------------------------------------------------------

void EndCreditsController::Start() {
    rt = GetComponent<engine::RectTransform>();
    FIScript = GetComponent<FadeImage>();
    creditsImage = GetComponent<engine::Image>();
    if (engine::GameObject* f = firstScreenAfterCreds.get()) {
        firstScreenAfterCredsImage = f->GetComponent<engine::Image>();
        firstScreenAfterCredsCutsceneController = f->GetComponent<CutsceneController>();
    }
    moveSpeed = initial_speed;
}

void EndCreditsController::Update() {
    if (!started) {
        timeAccum += engine::Time::deltaTime();
        if (timeAccum >= time_delay) started = true;
        return;
    }
    if (done) {
        if (!fadeStarted_) {
            fadeStarted_ = true;
            StartRoutine(FadeAfterTime(endPauseTime));
        }
    } else if (engine::RectTransform* r = rt.get()) {
        float dt = engine::Time::deltaTime();
        // Fast at first, then slowing for the last lines, never slower than 20.
        if (r->anchoredPosition.y >= 320)
            moveSpeed = std::max(20.0f, moveSpeed - 2.5f * dt);
        else
            moveSpeed = initial_speed;
        r->anchoredPosition.y += moveSpeed * dt;
        if (r->anchoredPosition.y >= final_position) {
            r->anchoredPosition.y = final_position;
            done = true;
        }
    }
    if (engine::Image* img = creditsImage.get(); img && !img->enabled())
        if (CutsceneController* cc = firstScreenAfterCredsCutsceneController.get()) cc->SetEnabled(true);
}

engine::Routine EndCreditsController::FadeAfterTime(float time) {
    co_await engine::Seconds{time};
    if (FadeImage* f = FIScript.get()) f->FadeOut();
    if (engine::Image* i = firstScreenAfterCredsImage.get()) i->SetEnabled(true);
}

void DestroyEndSong::SkipToMenu() {
    if (engine::GameObject* song = engine::Objects::Find("EndMusicTime")) engine::Objects::Destroy(song);
    engine::SceneManager::LoadScene("B0 - Menu");
}

void DestroyEndSong::Update() {
    engine::Image* img = FinalScreen.get();
    if (!img) return;
    if (img->enabled() && !screenHasBeenEnabled) {
        screenHasBeenEnabled = true;
    } else if (!img->enabled() && screenHasBeenEnabled) {
        if (engine::GameObject* song = engine::Objects::Find("EndMusicTime")) engine::Objects::Destroy(song);
    }
}
