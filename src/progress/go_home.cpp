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

void GoHome::goHome() { SceneManager::LoadScene(menuLevel); }

void GoHome::restart() {
    confirm_selection = true;
    if (engine::GameObject* c = confirmScreen.get()) c->SetActive(true);
}

void GoHome::goToLevelSelect() {
    confirm_selection = false;
    if (engine::GameObject* c = confirmScreen.get()) c->SetActive(true);
}

void GoHome::confirm() {
    if (confirm_selection)
        ReloadActiveScene();
    else
        SceneManager::LoadSceneAsync(levelSelect);
    closeConfirm();
}

void GoHome::closeConfirm() {
    if (engine::GameObject* c = confirmScreen.get()) c->SetActive(false);
}

void GoHome::restart_Bypass() { ReloadActiveScene(); }

void GoHome::goToLevelSelect_Bypass() { SceneManager::LoadSceneAsync(levelSelect); }

void GoHome::goToLevelSelectFromMainMenu() {
    if (engine::GameObject* p = engine::Objects::Find(kRecordName)) {
        currentLevelScript = p->GetComponent<currentLevelName>();
        if (currentLevelName* rec = currentLevelScript.get()) rec->currentLevelNameString = SceneManager::activeSceneName();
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
    if (name.empty() || !SceneManager::CanLoad(name) || name == menuLevel || name == levelSelect) {
        goLastPassedLevel();
        return;
    }
    SceneManager::LoadScene(name);
}
