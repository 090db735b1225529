// The player's settings for the running game (not stored): sound level, quadrant
// arrows and lights. Every start of the game begins with full sound, arrows and lights.
#pragma once

#include <cstdint>

#include "platform/component.h"
#include "platform/render_model.h"
#include "platform/ui.h"

enum class MusicLevel : uint8_t { OFF = 0, HALF = 1, FULL = 2 };

// Components of a level that follow the lights or the arrows setting as the player switches
// it. The settings find them on the object tagged "WORLD" (the level driver's) without
// knowing the level's own types.
class FollowsLightsSetting {
public:
    virtual void SetUseLights(bool set) = 0;

protected:
    ~FollowsLightsSetting() = default;
};
class FollowsArrowsSetting {
public:
    virtual void SetUseArrows(bool set) = 0;

protected:
    ~FollowsArrowsSetting() = default;
};

class PlayerSettingsController : public engine::Component {
public:
    static inline engine::ClassWide<engine::Ref<PlayerSettingsController>> instance;
    static inline engine::ClassWide<MusicLevel> currSoundLevel{MusicLevel::FULL};
    static inline engine::ClassWide<bool> useArrows{true};
    static inline engine::ClassWide<bool> useLights{true};

    static MusicLevel CurrSoundLevel() { return currSoundLevel; }
    // Every change of the sound level also switches the lights over (in a level).
    static void CurrSoundLevel(MusicLevel v);
    static bool UseArrows() { return useArrows; }
    // Only in a grid puzzle level (an object tagged "WORLD"); elsewhere nothing changes.
    static void UseArrows(bool v);
    static bool UseLights() { return useLights; }
    static void UseLights(bool v);

    void Awake() override;

    static void reflect(engine::Reflector<PlayerSettingsController>& r) { (void)r; }
};

// The sound button: cycles full, half and off, showing the level's sprite.
class ToggleSound : public engine::Component {
public:
    const engine::Sprite* musicFull = nullptr;
    const engine::Sprite* musicHalf = nullptr;
    const engine::Sprite* musicOff = nullptr;
    engine::Ref<engine::Image> musicImage;

    void Start() override;
    void toggle();

    static void reflect(engine::Reflector<ToggleSound>& r) {
        r.field("musicFull", &ToggleSound::musicFull)
            .field("musicHalf", &ToggleSound::musicHalf)
            .field("musicOff", &ToggleSound::musicOff)
            .field("musicImage", &ToggleSound::musicImage)
            .method("toggle", &ToggleSound::toggle);
    }

private:
    void show(const engine::Sprite* s);
};
