/*
 * Button handlers that move the player between menus and levels. A request to leave either loads a
 * scene at once or, when a confirm screen exists and moves would be lost, stores its destination
 * in two flags and shows the question; confirm() then reads the flags and loads. The handlers for
 * going back and resuming pick a scene from stored names or the count of passed levels, with the
 * menu or the intro as fallback.
 */
#include "progress/go_home.h"

using engine::SceneManager;

namespace {
const char* const kRecordName = "PersistentObjects(DontDestroy)";
const char* const kIntro = "B0.5 - Intro";

void ReloadActiveScene() { SceneManager::LoadScene(SceneManager::activeSceneName()); }
}  // namespace

void DestroyMenuMusic() {
    if (engine::GameObject* m = engine::Objects::Find("MusicTime")) engine::Objects::Destroy(m);
}

// False as well when no running level is found, so a scene without one is left without a question.
bool GoHome::ProgressAtStake() {
    LevelInPlay* level = engine::Objects::FindObjectOfType<LevelInPlay>();
    return level && level->MovesAtStake();
}

bool GoHome::ConfirmOpen() const {
    engine::GameObject* c = confirmScreen.get();
    return c && c->activeInHierarchy();
}

void GoHome::goHome() {
    if (confirmScreen && ProgressAtStake()) {
        confirm_home = true;
        confirmScreen->SetActive(true);
        return;
    }
    SceneManager::LoadScene(menuLevel);
}

// Unlike goHome(), both flags are set here, because confirm() looks at confirm_selection once
// confirm_home is false.
void GoHome::restart() {
    if (!confirmScreen || !ProgressAtStake()) {
        restart_Bypass();
        return;
    }
    confirm_home = false;
    confirm_selection = true;
    confirmScreen->SetActive(true);
}

void GoHome::goToLevelSelect() {
    if (!confirmScreen || !ProgressAtStake()) {
        goToLevelSelect_Bypass();
        return;
    }
    confirm_home = false;
    confirm_selection = false;
    confirmScreen->SetActive(true);
}

void GoHome::confirm() {
    // Copied first because closeConfirm() clears confirm_home; confirm_selection survives the
    // close and can be read afterwards.
    bool home = confirm_home;
    closeConfirm();
    if (home)
        SceneManager::LoadScene(menuLevel);
    else if (confirm_selection)
        ReloadActiveScene();
    else
        SceneManager::LoadSceneAsync(levelSelect);
}

void GoHome::closeConfirm() {
    confirm_home = false;
    if (engine::GameObject* c = confirmScreen.get()) c->SetActive(false);
}

void GoHome::restart_Bypass() { ReloadActiveScene(); }

void GoHome::goToLevelSelect_Bypass() { SceneManager::LoadSceneAsync(levelSelect); }

// Records the menu as the scene to return to, which goBackToPreviousLevel() reads later.
void GoHome::goToLevelSelectFromMainMenu() {
    if (engine::GameObject* p = engine::Objects::Find(kRecordName)) {
        currentLevelScript = p->GetComponent<currentLevelName>();
        if (currentLevelName* rec = currentLevelScript.get())
            rec->currentLevelNameString = SceneManager::activeSceneName();
    }
    SceneManager::LoadSceneAsync(levelSelect);
}

void GoHome::goBackToPreviousLevel() {
    previousLevel = engine::Objects::Find(kRecordName);
    if (!previousLevel) {
        goHome();
        return;
    }
    previousLevelScript = previousLevel->GetComponent<currentLevelName>();
    std::string name = previousLevelScript ? previousLevelScript->currentLevelNameString : std::string();
    // A record that names nothing loadable (no level was entered yet) leads home too, so
    // the back button never does nothing.
    if (!SceneManager::CanLoad(name)) {
        goHome();
        return;
    }
    SceneManager::LoadScene(name);
}

void GoHome::goLastPassedLevel() {
    int p = engine::PlayerPrefs::GetInt("LevelPassed");
    // With 3 passed this loads "B4"; with 0 passed the test fails and the intro starts.
    if (p + 1 >= 2 && p + 1 <= numLevels) {
        // Resume never leads into the last level: with 25 passed it goes back to level 25.
        SceneManager::LoadScene("B" + std::to_string(p + 1 == numLevels ? p : p + 1));
        return;
    }
    DestroyMenuMusic();
    SceneManager::LoadScene(kIntro);
}

void GoHome::resumeGame() {
    std::string name = engine::PlayerPrefs::GetString("lastLoadedScene");
    // The two menus are excluded even though they can be loaded, since resuming must end in play.
    if (name.empty() || !SceneManager::CanLoad(name) || name == menuLevel || name == levelSelect) {
        goLastPassedLevel();
        return;
    }
    SceneManager::LoadScene(name);
}
