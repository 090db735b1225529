// The end of the last level and the end credits. Winning the last level shows no level
// complete screen: the end song starts, the star rises with the camera after it, the
// backdrop fades, the credits title shows, and "End Credits" is loaded. There the credits
// picture scrolls up, slows near its end, pauses, fades and hands over to a closing slide
// show; the end song stops once its last picture has been shown and hidden.
#pragma once

#include "cutscenes/fades.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/routine.h"

class CutsceneController;

class FinalWinBlockController : public engine::Component {
public:
    engine::Ref<engine::AudioSource> endSong;
    engine::Ref<engine::GameObject> star_obj;
    engine::Ref<engine::GameObject> star_Iso2d;
    engine::Ref<engine::GameObject> Background;
    engine::Ref<engine::GameObject> canvasPrefab;
    engine::Ref<FadeOutWSprite> FIScript;
    float time_till_fade_to_fin = 1;
    float FIN_time = 2;
    engine::Ref<engine::Animator> star_animator;
    engine::Ref<engine::Transform> star_tf;
    engine::Ref<engine::GameObject> credits;
    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> cam;
    engine::Ref<engine::Transform> cam_tf;
    bool startCredits = false;
    bool moveItStar = true;
    bool moveItCam = true;
    static constexpr float moveSpeed = 2.5f;
    static constexpr float final_pan_pos = 17.3775f;
    static constexpr float final_pan_pos_c = 19;

    void Awake() override;
    void Start() override;
    void Update() override;
    void BeatFinalLevel();
    engine::Routine FadeAfterTime(float time);
    engine::Routine CredsAfterTime(float time);

    static void reflect(engine::Reflector<FinalWinBlockController>& r) {
        r.field("endSong", &FinalWinBlockController::endSong)
            .field("star_obj", &FinalWinBlockController::star_obj)
            .field("star_Iso2d", &FinalWinBlockController::star_Iso2d)
            .field("Background", &FinalWinBlockController::Background)
            .field("canvasPrefab", &FinalWinBlockController::canvasPrefab)
            .field("time_till_fade_to_fin", &FinalWinBlockController::time_till_fade_to_fin)
            .field("FIN_time", &FinalWinBlockController::FIN_time)
            .field("credits", &FinalWinBlockController::credits)
            .field("player", &FinalWinBlockController::player)
            .field("cam", &FinalWinBlockController::cam)
            .method("BeatFinalLevel", &FinalWinBlockController::BeatFinalLevel);
    }

private:
    void FindStar();
    bool fadeStarted_ = false;
};

class EndCreditsController : public engine::Component {
public:
    engine::Ref<engine::Image> creditsImage;
    engine::Ref<engine::GameObject> firstScreenAfterCreds;
    engine::Ref<engine::Image> firstScreenAfterCredsImage;
    engine::Ref<CutsceneController> firstScreenAfterCredsCutsceneController;
    float endPauseTime = 2;
    engine::Ref<FadeImage> FIScript;
    engine::Ref<engine::RectTransform> rt;
    float moveSpeed = 0;
    bool done = false;
    bool started = false;
    float timeAccum = 0;
    float initial_speed = 120;
    static constexpr float initial_pos = -1005;
    static constexpr float final_position = 400;
    static constexpr float time_delay = 0;

    bool isDone() const { return done; }
    void Start() override;
    void Update() override;
    engine::Routine FadeAfterTime(float time);

    static void reflect(engine::Reflector<EndCreditsController>& r) {
        r.field("firstScreenAfterCreds", &EndCreditsController::firstScreenAfterCreds)
            .field("endPauseTime", &EndCreditsController::endPauseTime)
            .field("initial_speed", &EndCreditsController::initial_speed)
            .field("done", &EndCreditsController::done)
            .field("started", &EndCreditsController::started);
    }

private:
    bool fadeStarted_ = false;
};

// On the last picture of the closing slide show: once it was shown and is hidden again the
// end song object "EndMusicTime" goes, and with it the song.
class DestroyEndSong : public engine::Component {
public:
    engine::Ref<engine::Image> FinalScreen;
    bool screenHasBeenEnabled = false;

    void Start() override { FinalScreen = GetComponent<engine::Image>(); }
    void Update() override;
    // Leaving the ending early (its Skip button, Escape): the song ends with it, as it would
    // after the last picture, and the menu opens.
    void SkipToMenu();

    static void reflect(engine::Reflector<DestroyEndSong>& r) {
        r.field("screenHasBeenEnabled", &DestroyEndSong::screenHasBeenEnabled)
            .method("SkipToMenu", &DestroyEndSong::SkipToMenu);
    }
};
