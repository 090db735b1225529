// Slide shows: each full-screen picture stays for a while, fades out over the next one and
// the last one loads the next scene. A tap speeds a slide up but never skips it.
#pragma once

#include <string>

#include "cutscenes/fades.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "util/tap.h"

// Declared ahead because CutsceneController holds a Ref to it before the class is defined.
class IntroMoveAlpaca;

// One slide, which goes from waiting to counting (wasEnabled), fading (fadeActive) and ended
// (endScene). Nothing in the class sets these flags back, so a slide plays once.
class CutsceneController : public engine::Component {
public:
    engine::Ref<engine::GameObject> nextScene;
    // Looked up from nextScene in Start, so a nextScene changed after that does not reach it.
    engine::Ref<engine::Image> nextSceneImage;
    engine::Ref<engine::Image> curScene;
    engine::Ref<FadeImage> FIScript;
    // Loaded once the picture has gone off, and only if nextScene is unset; when empty, nothing is
    // loaded.
    std::string endOfSceneLocation;
    float currSceneTime = 0;
    bool skipFade = false;
    bool spaceToSpeedUp = true;
    float timeAccum = 0;
    bool fadeActive = false;
    // Tells a picture that has been shown and is gone from one not yet reached, since both are
    // disabled.
    bool wasEnabled = false;
    bool endScene = false;
    engine::Ref<IntroMoveAlpaca> rt;

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<CutsceneController>& r) {
        r.field("nextScene", &CutsceneController::nextScene)
            .field("endOfSceneLocation", &CutsceneController::endOfSceneLocation)
            .field("currSceneTime", &CutsceneController::currSceneTime)
            .field("skipFade", &CutsceneController::skipFade)
            .field("spaceToSpeedUp", &CutsceneController::spaceToSpeedUp)
            .field("timeAccum", &CutsceneController::timeAccum)
            .field("fadeActive", &CutsceneController::fadeActive)
            .field("wasEnabled", &CutsceneController::wasEnabled)
            .field("endScene", &CutsceneController::endScene);
    }

private:
    void SpeedUp();
};

// Raises a picture to stop_y while moveIt is set, which CutsceneController does as its slide's
// fade begins; a tap during the move jumps straight to the end.
class IntroMoveAlpaca : public engine::Component {
public:
    engine::Ref<engine::RectTransform> pacaPicRectTransform;
    engine::Ref<engine::GameObject> shadow;
    bool moveIt = false;
    // Units per second; Start writes 110 over any value set before it.
    float moveSpeed = 110;
    float stop_y = 0;

    void setMoveIt(bool b);
    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<IntroMoveAlpaca>& r) {
        r.field("pacaPicRectTransform", &IntroMoveAlpaca::pacaPicRectTransform)
            .field("shadow", &IntroMoveAlpaca::shadow)
            .field("moveIt", &IntroMoveAlpaca::moveIt)
            .method("setMoveIt", &IntroMoveAlpaca::setMoveIt);
    }
};

// The logo's sparkle and chime on the splash screen, a moment after it appears.
class DelayTamberSound : public engine::Component {
public:
    float delayTime = 1;
    // Limits the sparkle and chime to one go; set true in a scene file, it holds both back.
    bool soundPlayed = false;
    engine::Ref<engine::Animator> animator;
    float timeSinceSceneStart = 0;

    void Start() override { timeSinceSceneStart = 0; }
    void Update() override;

    static void reflect(engine::Reflector<DelayTamberSound>& r) {
        r.field("delayTime", &DelayTamberSound::delayTime)
            .field("soundPlayed", &DelayTamberSound::soundPlayed)
            .field("animator", &DelayTamberSound::animator);
    }
};
