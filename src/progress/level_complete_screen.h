// The panel a won level shows: banner, this play's moves and time, the bests, stars,
// and the button to the next level.
#pragma once

#include <array>

#include "progress/scoreboard_controller.h"
#include "platform/reflect.h"

// Holds the art and user-interface references of the win panel, together with the result it was
// last given. The art and references are reflected by name; level and scoreboardController are
// not, because CompletedLevel() sets them at run time.
class LevelCompleteScreen : public engine::Component {
public:
    // Indexed by level number minus one, so level 1 uses entry 0.
    std::array<const engine::Sprite*, levels::kLevelCount> levelBannersArray{};
    std::array<engine::Ref<engine::GameObject>, 5> uiElementsArray{};
    std::array<const engine::Sprite*, 4> starSpritesArray{};
    std::array<engine::Ref<engine::Image>, 3> starsArray{};
    engine::Ref<engine::Text> currentScore;
    engine::Ref<engine::Text> bestScore;
    engine::Ref<engine::Image> levelBanner;
    // Stays 0 until CompletedLevel() runs; GoNextLevel() would then load "B1".
    int32_t level = 0;
    engine::Ref<ScoreboardController> scoreboardController;

    void CompletedLevel(int lev, ScoreboardController* sc);
    void GoNextLevel();

    static void reflect(engine::Reflector<LevelCompleteScreen>& r) {
        // These strings are the names the fields are reached by, so renaming a member must leave
        // its string alone.
        r.field("levelBannersArray", &LevelCompleteScreen::levelBannersArray)
            .field("uiElementsArray", &LevelCompleteScreen::uiElementsArray)
            .field("starSpritesArray", &LevelCompleteScreen::starSpritesArray)
            .field("starsArray", &LevelCompleteScreen::starsArray)
            .field("currentScore", &LevelCompleteScreen::currentScore)
            .field("bestScore", &LevelCompleteScreen::bestScore)
            .field("levelBanner", &LevelCompleteScreen::levelBanner)
            .method("GoNextLevel", &LevelCompleteScreen::GoNextLevel);
    }
};
