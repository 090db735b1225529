/*
 * Moves the player between scenes through small components that mostly work alone: some wait for a
 * button's call, others poll the keys in Update. The main menu is the exception, where
 * MenuSelectorController repeats by keyboard what the start, level select and credits buttons do,
 * so a change to one route has to be made in the other too. DontDestroyAudio starts the music that
 * outlives a scene, and the routes into the intro end the menu music before loading.
 */
#include "progress/navigation.h"

#include <cmath>

#include "platform/render_model.h"
#include "platform/ui_layout.h"
#include "progress/credits_disappear.h"
#include "progress/go_home.h"

using engine::Input;
using engine::KeyCode;
using engine::SceneManager;

void StartButton::startGame() {
    DestroyMenuMusic();
    SceneManager::LoadScene("B0.5 - Intro");
}

void EnterLevelSelect::startLevelSelect() { SceneManager::LoadScene("Level Select Menu"); }

void GoToLevelSelectFromMainMenu::GoToLevelSelect() { SceneManager::LoadScene("Level Select Menu Mobile"); }

void PressSpaceToAdvance::Update() {
    if (Input::GetKeyDown(KeyCode::Space)) startGame();
}

void PressSpaceToAdvance::startGame() { SceneManager::LoadScene(levelName); }

void Reset::Start() {
    if (engine::GameObject* m = engine::Objects::Find("MusicTime")) {
        music = m->GetComponent<engine::AudioSource>();
        if (engine::AudioSource* s = music.get()) s->SetVolume(0.3f);
    }
}

void Reset::Update() {
    // GetKeyDown reports only the frame of the press, so holding R does not restart over and over.
    if (!Input::GetKeyDown(KeyCode::R)) return;
    // In a level R follows the restart button's rule: ask only when moves would be lost.
    if (GoHome* home = GetComponent<GoHome>()) {
        // While the question is open, R does nothing, so a second press cannot restart behind it.
        if (!home->ConfirmOpen()) home->restart();
        return;
    }
    Restart();
}

void Reset::Restart() { SceneManager::LoadScene(SceneManager::activeSceneName()); }

void EscapeLeadsOut::Update() {
    if (!Input::GetKeyDown(KeyCode::Escape) && !Input::GetPadButtonDown(engine::PadButton::Start)) return;
    // An assigned button wins over the one on this object. Once either is found, the press ends
    // here: a button that is disabled or not interactable blocks the way out, and scene is not
    // loaded instead.
    engine::Button* b = button ? button.get() : GetComponent<engine::Button>();
    if (b) {
        if (b->interactable && b->isActiveAndEnabled()) b->Press();
        return;
    }
    if (!scene.empty()) SceneManager::LoadSceneAsync(scene);
}

void EscapeGoesHome::Update() {
    if (!Input::GetKeyDown(KeyCode::Escape) && !Input::GetPadButtonDown(engine::PadButton::Start)) return;
    auto* home = engine::Objects::FindObjectOfType<GoHome>();
    if (!home) return;
    if (home->ConfirmOpen())
        home->closeConfirm();
    else
        home->goHome();
}

void ResetGame::Update() {
    if (Input::GetKeyDown(KeyCode::R)) SceneManager::LoadSceneAsync(SceneManager::activeSceneName());
}

// The first instance to start claims the class-wide slot; a later one destroys its whole game
// object, not just this component.
void LevelControlScript::Start() {
    if (!instance)
        instance = this;
    else if (instance.get() != this)
        engine::Objects::Destroy(gameObject());
}

void GoToMenuScreenFromSplash::Start() { StartRoutine(LoadMenuAfterDelay()); }

// Start returns at once while this routine sleeps for delay seconds and then loads the menu.
engine::Routine GoToMenuScreenFromSplash::LoadMenuAfterDelay() {
    co_await engine::Seconds{delay};
    SceneManager::LoadScene(menuScreen);
}

void DisableResumeAtFirst::Start() {
    int p = engine::PlayerPrefs::GetInt("LevelPassed");
    // A stored value outside 1 to numLevels is treated like no progress at all, and the two
    // buttons are hidden.
    if (p >= 1 && p <= GoHome::numLevels) return;
    if (engine::GameObject* r = resumeButton.get()) r->SetActive(false);
    if (engine::GameObject* l = lvlButton.get()) l->SetActive(false);
    engine::RectTransform* s = startButton.get();
    if (!s) return;
    s->anchoredPosition.x = 0;
    // Alone in its row, the start button takes the middle of the button column in landscape too.
    engine::GameObject* r = resumeButton.get();
    // The landscape layout holds its own position, so centring the portrait one above is not
    // enough. The hidden resume button still supplies the column's x.
    auto* wide = s->GetComponent<engine::LandscapeLayout>();
    auto* resumeWide = r ? r->GetComponent<engine::LandscapeLayout>() : nullptr;
    if (wide && resumeWide) wide->anchoredPosition.x = resumeWide->anchoredPosition.x;
}

void MenuSelectorController::Start() {
    rt = GetComponent<engine::RectTransform>();
    posArray = {engine::Vec3{106, 18, 0}, engine::Vec3{190, 102, 0}, engine::Vec3{420, 102, 0}, engine::Vec3{0, 0, 0}};
    selection = 1;
    PlaceMarker();
    if (engine::GameObject* c = CreditsPopUp.get()) CDScript = c->GetComponent<CreditsDisappear>();
}

void MenuSelectorController::Update() {
    bool back =
        Input::GetKeyDown(KeyCode::LeftArrow) || Input::GetKeyDown(KeyCode::A) || Input::GetKeyDown(KeyCode::DownArrow);
    bool fwd =
        Input::GetKeyDown(KeyCode::RightArrow) || Input::GetKeyDown(KeyCode::D) || Input::GetKeyDown(KeyCode::UpArrow);
    bool pick = Input::GetKeyDown(KeyCode::Space) || Input::GetKeyDown(KeyCode::Return);
    auto* marker = GetComponent<engine::SpriteRenderer>();
    if (!back && !fwd && !pick) {
        // An enabled marker is placed again on frames without a key; a hidden one is left alone.
        if (marker && marker->enabled()) PlaceMarker();  // follows a window turned or resized
        return;
    }
    // The first key both reveals the marker and takes effect: Right moves the selection from 1 to
    // 2 at once. If several keys fall in one frame, back beats forward, and either beats a pick.
    if (marker && !marker->enabled()) marker->SetEnabled(true);
    if (back) {
        changeSelection(false);
        CloseCredits();
    } else if (fwd) {
        changeSelection(true);
        CloseCredits();
    } else {
        select(selection);
    }
}

void MenuSelectorController::changeSelection(bool inc) {
    // Stops at both ends instead of wrapping: forward from 2 stays at 2, and back from 0 stays at
    // 0.
    selection = inc ? std::min(selection + 1, 2) : std::max(selection - 1, 0);
    PlaceMarker();
}

void MenuSelectorController::select(int i) {
    switch (i) {
        case 0:
            if (CreditsDisappear* c = CDScript.get()) c->toggleEnable();
            break;
        case 1:
            DestroyMenuMusic();
            SceneManager::LoadScene("B0.5 - Intro");
            break;
        case 2: SceneManager::LoadScene("Level Select Menu"); break;
        default: break;
    }
}

void MenuSelectorController::PlaceMarker() {
    if (selection < 0 || selection >= static_cast<int>(posArray.size())) return;
    engine::Vec3 p = posArray[selection];
    // The fixed spots suit the 9:16 screen they were placed on; on other shapes the buttons
    // stand elsewhere (the landscape layout moves them), so the marker goes just left of the one picked.
    engine::RectTransform* b = selection == 0   ? creditsButton.get()
                               : selection == 1 ? startButton.get()
                                                : levelsButton.get();
    engine::Camera* cam = engine::Camera::main();
    float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    // The 9:16 ratio is 0.5625, so a 1920 by 1080 window, at about 1.78, takes this branch. The
    // height is tested before the division, and without a button or camera the fixed spot remains.
    if (b && cam && h > 0 && std::fabs(w / h - 1080.0f / 1920.0f) > 0.01f) {
        engine::Rect r = b->screenRect();
        float depth = p.z - cam->transform()->position().z;
        // Steps left of the button by 19% of its height, at mid-height: a button at (200, 300)
        // that is 100 high gives (181, 350). The depth is measured from the camera so that the
        // point falls on the marker's own z plane.
        engine::Vec3 at = cam->ScreenToWorldPoint({r.x - r.height * 0.19f, r.y + r.height * 0.5f, depth});
        p = {at.x, at.y, p.z};
    }
    transform()->SetPosition(p);
}

void MenuSelectorController::CloseCredits() {
    // toggleEnable would open closed credits, so it is called only while they are showing.
    if (CreditsDisappear* c = CDScript.get(); c && c->isEnabled()) c->toggleEnable();
}

void DontDestroyAudio::Awake() {
    if (!AudioBegin) {
        if (auto* s = GetComponent<engine::AudioSource>()) s->Play();
        if (!actuallyDestroyAfterAll) engine::Objects::DontDestroyOnLoad(gameObject());
        AudioBegin = true;
    }
    // The count includes this component itself, so more than one means another copy exists, and
    // this object is the one to go.
    if (engine::Objects::FindObjectsOfType<DontDestroyAudio>().size() > 1) engine::Objects::Destroy(gameObject());
}
