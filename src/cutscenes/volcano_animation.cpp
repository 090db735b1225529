/*
 * Runs a timed opening. Start holds back the driver and hides the interface; Update shakes the
 * picture and vibrates the device once 1.175 seconds have passed, then gives everything back and
 * switches its own object off. The two halves must stay matched: whatever Start holds back, the
 * end branch of Update has to release.
 */
#include "cutscenes/volcano_animation.h"

#include <cmath>

#include "camera/camera_controls.h"
#include "gridpuzzle/world_script.h"
#include "platform/animation.h"
#include "platform/component.h"
#include "platform/render_model.h"
#include "platform/vibration.h"

void VolcanoAnimationController::HoldDriver(bool hold) {
    if (engine::GameObject* p = player.get())
        if (auto* ws = p->GetComponent<WorldScript>()) ws->SetEnabled(!hold);
}

void VolcanoAnimationController::Start() {
    timeSinceSceneStart = 0;
    running_ = true;
    // The driver reads taps; it sleeps until the eruption is over.
    HoldDriver(true);
    if (engine::GameObject* c = canvas.get()) c->SetActive(false);
    // Zero scale hides these two while their objects stay active; the end of Update sets the scale
    // to one, whatever it was before.
    if (engine::GameObject* u = uibuttons.get()) u->transform()->SetLocalScale({0, 0, 0});
    if (engine::GameObject* p = panoverlay.get()) p->transform()->SetLocalScale({0, 0, 0});
    // The picture hangs in front of the camera like the other backdrops, wherever the board lies.
    if (!transform()->parent())
        if (engine::GameObject* cam = engine::Objects::FindWithTag("MainCamera"))
            transform()->SetParent(cam->transform(), false);
    if (auto* sb = GetComponent<ScaleBackground>()) {
        sb->ModifyWidthHeight(-1, 0);
        engine::GameObject* cam = engine::Objects::FindWithTag("MainCamera");
        auto* c = cam ? cam->GetComponent<engine::Camera>() : nullptr;
        rs = sb->ZoomToFill(c ? c->orthographicSize : 7.5f);
    }
    // Taken after parenting and scaling, because the shake and the final reset both use it as the
    // rest position.
    pos = transform()->localPosition();
}

void VolcanoAnimationController::Update() {
    float t = timeSinceSceneStart;
    if (t > 1.175f) {
        if (!soundPlayed) {
            if (auto* snd = volcanoExplosionSound.get()) snd->Play();
            soundPlayed = true;
        }
        // With rs = 1 and s = 0.17 the swing reaches at most 0.17 units, equally along x and z.
        float a = rs * s;
        float w = engine::Time::time() * 100 * speed;
        // Shakes about where the picture hangs, so it never leaves the screen.
        transform()->SetLocalPosition({pos.x + a * std::sin(w), pos.y, pos.z + a * std::sin(w)});
        engine::Handheld::Vibrate();
    }
    float length = 0;
    // Without an Animator the length stays 0 and the opening ends after the delay alone.
    if (auto* an = GetComponent<engine::Animator>()) length = an->currentStateLength();
    if (t >= length + delay) {
        transform()->SetLocalPosition(pos);
        HoldDriver(false);
        if (engine::GameObject* c = canvas.get()) c->SetActive(true);
        if (engine::GameObject* u = uibuttons.get()) u->transform()->SetLocalScale({1, 1, 1});
        if (engine::GameObject* p = panoverlay.get()) p->transform()->SetLocalScale({1, 1, 1});
        running_ = false;
        gameObject()->SetActive(false);
        return;
    }
    timeSinceSceneStart += engine::Time::deltaTime();
}
