/*
 * Runs a slide show as a chain of pictures. A controller counts time only while its picture is
 * enabled; when the time is up it starts the fade, sets an IntroMoveAlpaca beside it moving and
 * enables the next picture, which sets that picture's own controller counting. Once the last
 * picture is disabled again, its controller loads the following scene. DelayTamberSound keeps a
 * separate timer.
 */
#include "cutscenes/cutscene_controller.h"

void CutsceneController::Start() {
    curScene = GetComponent<engine::Image>();
    if (engine::GameObject* n = nextScene.get()) nextSceneImage = n->GetComponent<engine::Image>();
    rt = GetComponent<IntroMoveAlpaca>();
    FIScript = GetComponent<FadeImage>();
}

void CutsceneController::Update() {
    engine::Image* cur = curScene.get();
    if (!cur) return;
    if (!cur->enabled()) {
        // A later picture waits here until the one before enables it.
        if (endScene || !wasEnabled) return;
        // Set before the load, so that later frames, which still find the picture disabled, do not
        // ask for the scene again.
        endScene = true;
        if (!nextScene && !endOfSceneLocation.empty()) engine::SceneManager::LoadSceneAsync(endOfSceneLocation);
        return;
    }
    wasEnabled = true;
    if (fadeActive) {
        if (spaceToSpeedUp && TapBeganThisFrame()) {
            if (FadeImage* f = FIScript.get()) f->fadeRate = 10;
            SpeedUp();
        }
        return;
    }
    timeAccum += engine::Time::deltaTime();
    if (timeAccum >= currSceneTime) {
        if (skipFade) cur->SetEnabled(false);
        if (FadeImage* f = FIScript.get()) f->FadeOut();
        fadeActive = true;
        if (IntroMoveAlpaca* m = rt.get()) m->setMoveIt(true);
        if (engine::Image* next = nextSceneImage.get()) next->SetEnabled(true);
        return;
    }
    if (spaceToSpeedUp && TapBeganThisFrame()) {
        if (FadeImage* f = FIScript.get()) f->fadeRate = 10;
        // A time of 3 stores 4 here, so the test above passes whatever the next deltaTime is.
        timeAccum = currSceneTime + 1;  // the fade starts next frame
        SpeedUp();
    }
}

void CutsceneController::SpeedUp() {
    // A tap on the splash screen also silences the logo's chime.
    if (engine::SceneManager::activeSceneName() != "Splash Screen") return;
    if (engine::GameObject* t = engine::Objects::Find("TamberSound"))
        if (auto* s = t->GetComponent<engine::AudioSource>()) s->SetVolume(0);
}

void IntroMoveAlpaca::setMoveIt(bool b) {
    moveIt = b;
    if (engine::GameObject* s = shadow.get())
        if (auto* f = s->GetComponent<FadeImage>()) f->FadeOut();
}

void IntroMoveAlpaca::Start() {
    moveSpeed = 110;
    auto* own = GetComponentInParent<engine::RectTransform>();
    // A parent width of 1000 puts the stop at 8; with no RectTransform found it is 0.
    stop_y = own ? 0.008f * own->rect().width : 0;
}

void IntroMoveAlpaca::Update() {
    if (!moveIt) return;
    engine::RectTransform* pic = pacaPicRectTransform.get();
    if (!pic) return;
    if (TapBeganThisFrame()) {
        pic->anchoredPosition.y = stop_y;
        moveIt = false;
        return;
    }
    pic->anchoredPosition.y += moveSpeed * engine::Time::deltaTime();
    // A long frame can overshoot: from 0 at speed 110, 0.1 s gives 11, cut back to a stop of 8.
    if (pic->anchoredPosition.y >= stop_y) {
        pic->anchoredPosition.y = stop_y;
        moveIt = false;
    }
}

void DelayTamberSound::Update() {
    // Tested before the frame's time is added: with a delay of 1 and frames of 0.25 s, the sixth
    // Update plays it.
    if (timeSinceSceneStart > delayTime && !soundPlayed) {
        if (engine::Animator* a = animator.get()) a->SetTrigger("sparkle");
        if (auto* s = GetComponent<engine::AudioSource>()) s->Play();
        soundPlayed = true;
    }
    timeSinceSceneStart += engine::Time::deltaTime();
}
