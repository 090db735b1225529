/*
 * Keeps the player's sound, light and arrow choices in class-wide state and passes them on to the
 * audio listener and the object tagged WORLD. ToggleSound is the button side: it reads the current
 * level to pick its picture, and each toggle sets the next level before changing the picture.
 */
#include "progress/player_settings.h"

#include "platform/audio.h"
#include "platform/ui.h"

void PlayerSettingsController::CurrSoundLevel(MusicLevel v) {
    currSoundLevel = v;
    UseLights(!useLights);
    switch (v) {
        case MusicLevel::OFF: engine::AudioListener::SetVolume(0); break;
        case MusicLevel::HALF: engine::AudioListener::SetVolume(0.5f); break;
        case MusicLevel::FULL: engine::AudioListener::SetVolume(1); break;
        default: break;
    }
}

void PlayerSettingsController::UseLights(bool v) {
    engine::GameObject* world = engine::Objects::FindWithTag("WORLD");
    // Without a WORLD object the method returns before storing v, so the setting keeps its old
    // value.
    if (!world) return;
    useLights = v;
    if (auto* env = world->GetComponent<FollowsLightsSetting>()) env->SetUseLights(v);
}

void PlayerSettingsController::UseArrows(bool v) {
    engine::GameObject* world = engine::Objects::FindWithTag("WORLD");
    if (!world) return;
    useArrows = v;
    if (auto* arrows = world->GetComponent<FollowsArrowsSetting>()) arrows->SetUseArrows(v);
}

// The first controller survives scene loads; a later one leaves instance alone and is not made
// persistent.
void PlayerSettingsController::Awake() {
    if (instance) return;
    instance = this;
    engine::Objects::DontDestroyOnLoad(gameObject());
}

void ToggleSound::show(const engine::Sprite* s) {
    if (engine::Image* img = musicImage.get()) img->sprite = s;
}

void ToggleSound::Start() {
    switch (PlayerSettingsController::currSoundLevel) {
        case MusicLevel::FULL: show(musicFull); break;
        case MusicLevel::HALF: show(musicHalf); break;
        default: show(musicOff); break;
    }
}

// Cycles from full to half to off and back to full, so three presses return to the start.
void ToggleSound::toggle() {
    switch (PlayerSettingsController::currSoundLevel) {
        case MusicLevel::FULL:
            PlayerSettingsController::CurrSoundLevel(MusicLevel::HALF);
            show(musicHalf);
            break;
        case MusicLevel::HALF:
            PlayerSettingsController::CurrSoundLevel(MusicLevel::OFF);
            show(musicOff);
            break;
        case MusicLevel::OFF:
            PlayerSettingsController::CurrSoundLevel(MusicLevel::FULL);
            show(musicFull);
            break;
        default: break;
    }
}
