// The single-purpose navigation pieces: menu buttons, the splash delay, restart keys, the
// main menu's resume visibility and keyboard selector, and the music that outlives scenes.
#pragma once

#include <array>
#include <string>

#include "platform/audio.h"
#include "platform/routine.h"
#include "platform/ui.h"

class CreditsDisappear;

class StartButton : public engine::Component {
public:
    void startGame();
    static void reflect(engine::Reflector<StartButton>& r) { r.method("startGame", &StartButton::startGame); }
};

class EnterLevelSelect : public engine::Component {
public:
    void startLevelSelect();
    static void reflect(engine::Reflector<EnterLevelSelect>& r) {
        r.method("startLevelSelect", &EnterLevelSelect::startLevelSelect);
    }
};

class GoToLevelSelectFromMainMenu : public engine::Component {
public:
    void GoToLevelSelect();
    static void reflect(engine::Reflector<GoToLevelSelectFromMainMenu>& r) {
        r.method("GoToLevelSelect", &GoToLevelSelectFromMainMenu::GoToLevelSelect);
    }
};

class PressSpaceToAdvance : public engine::Component {
public:
    std::string levelName;
    void Update() override;
    void startGame();
    static void reflect(engine::Reflector<PressSpaceToAdvance>& r) {
        r.field("levelName", &PressSpaceToAdvance::levelName).method("startGame", &PressSpaceToAdvance::startGame);
    }
};

// R restarts the level at once; the level music comes back to its normal volume.
class Reset : public engine::Component {
public:
    engine::Ref<engine::AudioSource> music;
    void Start() override;
    void Update() override;
    void Restart();
    static void reflect(engine::Reflector<Reset>& r) { r.method("Restart", &Reset::Restart); }
};

// Escape (or the pad's Start) leads out of a screen: it presses `button` (this object's own
// button when unset) or, without one, loads `scene`.
class EscapeLeadsOut : public engine::Component {
public:
    engine::Ref<engine::Button> button;
    std::string scene;
    void Update() override;
    static void reflect(engine::Reflector<EscapeLeadsOut>& r) {
        r.field("button", &EscapeLeadsOut::button).field("scene", &EscapeLeadsOut::scene);
    }
};

// Escape (or the pad's Start) in a level without the tap mode's keys: it answers an open
// question with "no", else goes home through the scene's `GoHome`, which asks first when moves
// would be lost.
class EscapeGoesHome : public engine::Component {
public:
    void Update() override;
    static void reflect(engine::Reflector<EscapeGoesHome>& r) { (void)r; }
};

// R restarts the scene on a later frame.
class ResetGame : public engine::Component {
public:
    void Update() override;
    static void reflect(engine::Reflector<ResetGame>& r) { (void)r; }
};

class LevelControlScript : public engine::Component {
public:
    static inline engine::ClassWide<engine::Ref<LevelControlScript>> instance;
    int32_t sceneIndex = 0;
    int32_t levelPassed = 0;
    void Start() override;
    static void reflect(engine::Reflector<LevelControlScript>& r) {
        r.field("sceneIndex", &LevelControlScript::sceneIndex).field("levelPassed", &LevelControlScript::levelPassed);
    }
};

class GoToMenuScreenFromSplash : public engine::Component {
public:
    float delay = 3;
    std::string menuScreen = "B0 - Menu";
    void Start() override;
    static void reflect(engine::Reflector<GoToMenuScreenFromSplash>& r) {
        r.field("delay", &GoToMenuScreenFromSplash::delay).field("menuScreen", &GoToMenuScreenFromSplash::menuScreen);
    }

private:
    engine::Routine LoadMenuAfterDelay();
};

// Shows the resume and level select buttons only once some level has been passed; until
// then the start button stands alone in the middle.
class DisableResumeAtFirst : public engine::Component {
public:
    engine::Ref<engine::GameObject> resumeButton;
    engine::Ref<engine::RectTransform> startButton;
    engine::Ref<engine::GameObject> lvlButton;
    void Start() override;
    static void reflect(engine::Reflector<DisableResumeAtFirst>& r) {
        r.field("resumeButton", &DisableResumeAtFirst::resumeButton)
            .field("startButton", &DisableResumeAtFirst::startButton)
            .field("lvlButton", &DisableResumeAtFirst::lvlButton);
    }
};

// The main menu's keyboard selector: 0 credits, 1 start, 2 level select. The marker is
// hidden until a selector key is pressed, so touch players never see it.
class MenuSelectorController : public engine::Component {
public:
    int32_t selection = 1;
    engine::Ref<engine::RectTransform> rt;
    std::array<engine::Vec3, 4> posArray{};
    engine::Ref<engine::GameObject> CreditsPopUp;
    engine::Ref<CreditsDisappear> CDScript;

    void Start() override;
    void Update() override;
    void changeSelection(bool inc);
    void select(int i);

    static void reflect(engine::Reflector<MenuSelectorController>& r) {
        r.field("selection", &MenuSelectorController::selection)
            .field("CreditsPopUp", &MenuSelectorController::CreditsPopUp)
            .method("changeSelection", &MenuSelectorController::changeSelection)
            .method("select", &MenuSelectorController::select);
    }

private:
    void PlaceMarker();
    void CloseCredits();
};

// A music object: starts its sound once and keeps playing across scene loads. A copy that
// a scene brings along while one already plays removes itself, so the music goes on.
class DontDestroyAudio : public engine::Component {
public:
    bool AudioBegin = false;
    bool actuallyDestroyAfterAll = false;
    void Awake() override;
    static void reflect(engine::Reflector<DontDestroyAudio>& r) {
        r.field("AudioBegin", &DontDestroyAudio::AudioBegin)
            .field("actuallyDestroyAfterAll", &DontDestroyAudio::actuallyDestroyAfterAll);
    }
};
