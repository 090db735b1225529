// The two level selects (the map with its alpaca cursor, and the grid of a button per level) and
// the banner each level shows when it starts.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "levels/level_table.h"
#include "platform/animation.h"
#include "platform/render_model.h"
#include "platform/routine.h"
#include "platform/ui.h"
#include "progress/scoreboard_controller.h"

// Holds the state and scene references behind the map level select, where the one index
// currentLevel stands for the chosen level in the per-level arrays. Code that moves it has to keep
// it within 0 to kLevelCount - 1, since std::array subscripts check nothing. The grid's
// controller, LevelMenuControllerScript, counts levels from 1 instead, and its LevelButton makes
// the shift.
class UpdateLevelSelectMenu : public engine::Component {
public:
    engine::Ref<engine::GameObject> alpacaCursor;
    engine::Ref<engine::Animator> alpacaCursorAnim;
    engine::Ref<engine::GameObject> ImagePreviewUI;
    engine::Ref<engine::GameObject> LevelBannerUI;
    // Entries left empty fall back to the level's preview picture and to the banner's own sprite.
    std::array<const engine::Sprite*, levels::kLevelCount> imagePreviewsArray{};
    // The empty braces start every entry as a null pointer, so one that nobody fills can be told
    // apart. Level 1 is entry 0 and level 26 is entry 25.
    std::array<const engine::Sprite*, levels::kLevelCount> levelBannersArray{};
    engine::Ref<engine::GameObject> nextLevelButtArrow;
    engine::Ref<engine::GameObject> prevLevelButtArrow;
    std::array<const engine::Sprite*, 4> starSpritesArray{};
    std::array<engine::Ref<engine::Image>, 3> starsArray{};
    // Class-wide and absent from reflect, unlike alpacaCursor: setting either of these sets it for
    // all instances, and it cannot be filled by name.
    static inline engine::ClassWide<engine::Ref<engine::Transform>> alpacaPos;
    static inline engine::ClassWide<engine::Ref<engine::SpriteRenderer>> alpacaSR;
    // Not registered in reflect, so these cannot be filled by name and have to be set in code
    // before use.
    engine::Ref<engine::Image> ImagePreviewImage, LevelBannerImage, NextLevelImage, PrevLevelImage;
    engine::Ref<ScoreboardController> scoreboardController;
    // Index (level - 1) under the cursor; class-wide, so the next visit starts here when
    // there is no record to go by.
    static inline engine::ClassWide<int32_t> currentLevel{0};
    // Each instance gets its own copy of the station table, so changing an entry here leaves the
    // shared one alone. The initialiser may name kLevelPositions ahead of its declaration because
    // default member initialisers are compiled as if the class were complete.
    std::array<engine::Vec3, levels::kLevelCount> levelPositions = kLevelPositions;

    // Where the cursor stands for each level, in world units: the catalogue's map stations.
    static constexpr const std::array<engine::Vec3, levels::kLevelCount>& kLevelPositions = levels::kMapStations;

    void Start() override;
    void NextLevelClicked();
    void PrevLevelClicked();
    void CurrLevelClicked();
    void flipAlpacaSprite();

    // The strings are the names the members are registered under, so renaming a C++ member does
    // not rename its entry. currentLevel goes through staticField because the address of a static
    // member is an ordinary pointer, not a pointer to member.
    static void reflect(engine::Reflector<UpdateLevelSelectMenu>& r) {
        r.field("alpacaCursor", &UpdateLevelSelectMenu::alpacaCursor)
            .field("alpacaCursorAnim", &UpdateLevelSelectMenu::alpacaCursorAnim)
            .field("ImagePreviewUI", &UpdateLevelSelectMenu::ImagePreviewUI)
            .field("LevelBannerUI", &UpdateLevelSelectMenu::LevelBannerUI)
            .field("imagePreviewsArray", &UpdateLevelSelectMenu::imagePreviewsArray)
            .field("levelBannersArray", &UpdateLevelSelectMenu::levelBannersArray)
            .field("nextLevelButtArrow", &UpdateLevelSelectMenu::nextLevelButtArrow)
            .field("prevLevelButtArrow", &UpdateLevelSelectMenu::prevLevelButtArrow)
            .field("starSpritesArray", &UpdateLevelSelectMenu::starSpritesArray)
            .field("starsArray", &UpdateLevelSelectMenu::starsArray)
            .field("scoreboardController", &UpdateLevelSelectMenu::scoreboardController)
            .staticField("currentLevel", &UpdateLevelSelectMenu::currentLevel)
            .method("NextLevelClicked", &UpdateLevelSelectMenu::NextLevelClicked)
            .method("PrevLevelClicked", &UpdateLevelSelectMenu::PrevLevelClicked)
            .method("CurrLevelClicked", &UpdateLevelSelectMenu::CurrLevelClicked)
            .method("flipAlpacaSprite", &UpdateLevelSelectMenu::flipAlpacaSprite);
    }

private:
    void MoveCursor();
    void ShowLevel();
    // Skips null, so callers can pass an image that was never assigned.
    static void SetShown(engine::Image* img, bool on) {
        if (img) img->SetEnabled(on);
    }
};

class LevelMenuControllerScript : public engine::Component {
public:
    // Separate fields instead of an array give each button its own registered name. A further
    // level needs a field here, an entry in kButtons and a matching kLevelCount.
    engine::Ref<engine::Button> B1Button, B2Button, B3Button, B4Button, B5Button, B6Button, B7Button, B8Button,
        B9Button, B10Button, B11Button, B12Button, B13Button, B14Button, B15Button, B16Button, B17Button, B18Button,
        B19Button, B20Button, B21Button, B22Button, B23Button, B24Button, B25Button, B26Button;
    int32_t levelPassed = 0;
    int32_t moveAlpacaAround = 0;
    // Plain pointers without ownership: the sprites must stay alive for as long as this component
    // may show them.
    const engine::Sprite* alpacaLeft = nullptr;
    const engine::Sprite* alpacaRight = nullptr;
    engine::Ref<engine::Image> levelBanner;
    engine::Ref<engine::Image> levelImagePreview;

    // The button of level n (1..26).
    engine::Ref<engine::Button>& LevelButton(int n) { return this->*kButtons[n - 1]; }

    void Start() override;
    void LateUpdate() override;  // the alpaca stays on its button when the grid is laid out anew
    void levelToLoad(int level);
    void positionAlpacaOnRecentLevel(int mostRecentLevel);

    // The button names are built from the index: i = 0 registers B1Button with kButtons[0], and i
    // = 25 registers B26Button with kButtons[25].
    static void reflect(engine::Reflector<LevelMenuControllerScript>& r) {
        for (int i = 0; i < levels::kLevelCount; ++i) r.field("B" + std::to_string(i + 1) + "Button", kButtons[i]);
        r.field("levelPassed", &LevelMenuControllerScript::levelPassed)
            .field("moveAlpacaAround", &LevelMenuControllerScript::moveAlpacaAround)
            .field("alpacaLeft", &LevelMenuControllerScript::alpacaLeft)
            .field("alpacaRight", &LevelMenuControllerScript::alpacaRight)
            .method("levelToLoad", &LevelMenuControllerScript::levelToLoad)
            .method("positionAlpacaOnRecentLevel", &LevelMenuControllerScript::positionAlpacaOnRecentLevel);
    }

private:
    void PlaceAlpaca();
    engine::Ref<engine::RectTransform> alpacaOn_, alpaca_;
    engine::Vec3 placedAt_{};  // where the button stood when the alpaca was put on it
    using ButtonField = engine::Ref<engine::Button> LevelMenuControllerScript::*;
    // Entry n - 1 must be the button of level n, because LevelButton and reflect both rely on that
    // order: LevelButton(3) reads kButtons[2], which is B3Button. Nothing checks the range, so 0
    // or 27 would read outside the table. Too many entries fail to compile, but too few leave null
    // member pointers at the end, and following one is undefined.
    static constexpr ButtonField kButtons[levels::kLevelCount] = {
        &LevelMenuControllerScript::B1Button,  &LevelMenuControllerScript::B2Button,
        &LevelMenuControllerScript::B3Button,  &LevelMenuControllerScript::B4Button,
        &LevelMenuControllerScript::B5Button,  &LevelMenuControllerScript::B6Button,
        &LevelMenuControllerScript::B7Button,  &LevelMenuControllerScript::B8Button,
        &LevelMenuControllerScript::B9Button,  &LevelMenuControllerScript::B10Button,
        &LevelMenuControllerScript::B11Button, &LevelMenuControllerScript::B12Button,
        &LevelMenuControllerScript::B13Button, &LevelMenuControllerScript::B14Button,
        &LevelMenuControllerScript::B15Button, &LevelMenuControllerScript::B16Button,
        &LevelMenuControllerScript::B17Button, &LevelMenuControllerScript::B18Button,
        &LevelMenuControllerScript::B19Button, &LevelMenuControllerScript::B20Button,
        &LevelMenuControllerScript::B21Button, &LevelMenuControllerScript::B22Button,
        &LevelMenuControllerScript::B23Button, &LevelMenuControllerScript::B24Button,
        &LevelMenuControllerScript::B25Button, &LevelMenuControllerScript::B26Button};
};

class ChangeLevelBanner : public engine::Component {
public:
    engine::Ref<engine::Image> levelBanner;
    engine::Ref<engine::Image> levelImagePreview;
    int32_t defaultLevelNumber = 0;
    int32_t levelPassed = 0;

    void Start() override;
    void OnPointerEnter() override;

    // Only the two numbers are registered. levelBanner and levelImagePreview cannot be filled by
    // name and have to be set in code.
    static void reflect(engine::Reflector<ChangeLevelBanner>& r) {
        r.field("defaultLevelNumber", &ChangeLevelBanner::defaultLevelNumber)
            .field("levelPassed", &ChangeLevelBanner::levelPassed);
    }

private:
    void ShowBanner(const std::string& digits);
    void ShowPreview(const std::string& holder, int level);
};

// The level's banner at its start: it stays for a second and fades out in about another.
class ShowLevelBannerInCanvas : public engine::Component {
public:
    engine::Ref<engine::Image> uiImage;
    std::string sceneName;
    // Banner per level; an empty list (or entry) keeps the image's own sprite.
    std::vector<const engine::Sprite*> LevelBannerList;

    void Start() override;

    // uiImage and sceneName stay out of the registration, so the banner list is the one field that
    // can be filled by name.
    static void reflect(engine::Reflector<ShowLevelBannerInCanvas>& r) {
        r.field("LevelBannerList", &ShowLevelBannerInCanvas::LevelBannerList);
    }

private:
    // A routine, so the fade can spread over many frames instead of holding up its caller.
    engine::Routine Fade(bool fadeAway);
};
