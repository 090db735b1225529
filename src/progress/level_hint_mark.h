// The small mark beside a level's stars in the level select when its best score was earned
// with a hint (the stored key "Level<n>HintUsed" is 1).
#pragma once

#include <string>

#include "platform/ui.h"
#include "progress/level_info.h"
#include "progress/level_select.h"
#include "progress/scoreboard_controller.h"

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

// Under a button of the button level select: the best rating of its level in small stars, and
// the hint mark beside them when that rating was earned with a hint. A level not yet won shows
// neither. The level is the number in the button's name ("B7Button").
class LevelButtonStars : public engine::Component {
public:
    std::array<const engine::Sprite*, 4> starSprites{};
    std::array<engine::Ref<engine::Image>, 3> stars;
    engine::Ref<engine::Image> hintMark;

    int Level() const {
        engine::Transform* p = transform()->parent();
        return p ? progress::FirstNumber(p->gameObject()->name()) : 0;
    }
    void Start() override {
        const int n = Level();
        const int best = n > 0 ? engine::PlayerPrefs::GetInt("Level" + std::to_string(n) + "BestScore") : 0;
        ScoreboardController::drawStars(best, starSprites, stars);
        for (auto& s : stars)
            if (engine::Image* img = s.get()) img->SetEnabled(best > 0);
        if (engine::Image* m = hintMark.get()) m->SetEnabled(best > 0 && LevelHintMark::HintUsed(n));
    }

    static void reflect(engine::Reflector<LevelButtonStars>& r) {
        r.field("starSprites", &LevelButtonStars::starSprites)
            .field("stars", &LevelButtonStars::stars)
            .field("hintMark", &LevelButtonStars::hintMark);
    }
};
