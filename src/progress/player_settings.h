// The player's settings for the running game (not stored): sound level, quadrant
// arrows and lights.
#pragma once

#include <cstdint>

#include "platform/engine.h"
#include "platform/reflect.h"

enum class MusicLevel : uint8_t { OFF = 0, HALF = 1, FULL = 2 };

class PlayerSettingsController : public engine::Component {
public:
    static inline engine::ClassWide<engine::Ref<PlayerSettingsController>> instance;
    static inline engine::ClassWide<MusicLevel> currSoundLevel{MusicLevel::FULL};
    static inline engine::ClassWide<bool> useArrows{true};
    static inline engine::ClassWide<bool> useLights{true};

    static MusicLevel CurrSoundLevel() { return currSoundLevel; }
    static bool UseArrows() { return useArrows; }
    static bool UseLights() { return useLights; }

    static void reflect(engine::Reflector<PlayerSettingsController>& r) { (void)r; }
};
