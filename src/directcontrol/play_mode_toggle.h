// The main menu's choice between the two ways to play: "Tap" (the grid puzzle) and "Keys"
// (direct control). The choice is stored, so it holds after a restart of the game.
#pragma once

#include "platform/ui.h"

class PlayModeToggle : public engine::Component {
public:
    engine::Ref<engine::Text> label;

    void Start() override { ShowChoice(); }
    void Toggle();
    void ShowChoice();

    static void reflect(engine::Reflector<PlayModeToggle>& r) {
        r.field("label", &PlayModeToggle::label).method("Toggle", &PlayModeToggle::Toggle);
    }
};

// Loads a scene named in the scene (the character lab from the credits). It goes on the
// press: the credits close as a finger comes down, before a click could finish.
class LoadSceneButton : public engine::Component {
public:
    std::string sceneName;
    void Load() { engine::SceneManager::LoadScene(sceneName); }
    void OnPointerDown() override { Load(); }
    static void reflect(engine::Reflector<LoadSceneButton>& r) {
        r.field("sceneName", &LoadSceneButton::sceneName).method("Load", &LoadSceneButton::Load);
    }
};
