// The small mark beside a level's stars in the level select when its best score was earned
// with a hint (the stored key "Level<n>HintUsed" is 1).
#pragma once

#include <string>

#include "platform/ui.h"
#include "progress/level_select.h"

class LevelHintMark : public engine::Component {
public:
    int32_t level = 0;  // 0: the level the map's cursor is on

    static bool HintUsed(int n) { return engine::PlayerPrefs::GetInt("Level" + std::to_string(n) + "HintUsed") == 1; }

    void LateUpdate() override {
        int n = level > 0 ? level : UpdateLevelSelectMenu::currentLevel + 1;
        if (auto* img = GetComponent<engine::Image>()) img->SetEnabled(HintUsed(n));
    }
    void Start() override { LateUpdate(); }

    static void reflect(engine::Reflector<LevelHintMark>& r) { r.field("level", &LevelHintMark::level); }
};
