// Navigation between the menus and the levels: the handlers of the menu and in-level
// buttons, and where the resume button leads.
#pragma once

#include <string>

#include "levels/level_table.h"
#include "platform/component.h"
#include "progress/current_level_name.h"

// The running level as the home and restart buttons see it; the level driver answers.
class LevelInPlay {
public:
    // True while moves were made and the level is not yet won.
    virtual bool MovesAtStake() const = 0;

protected:
    ~LevelInPlay() = default;
};

class GoHome : public engine::Component {
public:
    static constexpr int32_t numLevels = levels::kLevelCount;

    std::string menuLevel = "B0 - Menu";
    std::string levelSelect = "Level Select Menu Mobile";
    engine::Ref<engine::GameObject> confirmScreen;
    engine::Ref<currentLevelName> currentLevelScript;
    engine::Ref<engine::GameObject> previousLevel;
    engine::Ref<currentLevelName> previousLevelScript;
    bool confirm_selection = false;
    // The question on screen leads home rather than to a restart or the level select.
    bool confirm_home = false;

    void goHome();
    void restart();
    void goToLevelSelect();
    void confirm();
    void closeConfirm();
    void restart_Bypass();
    void goToLevelSelect_Bypass();
    void goToLevelSelectFromMainMenu();
    void goBackToPreviousLevel();
    void goLastPassedLevel();
    void resumeGame();
    // True in a level with moves made and not yet won: leaving would lose them, so ask first.
    static bool ProgressAtStake();
    bool ConfirmOpen() const;

    static void reflect(engine::Reflector<GoHome>& r) {
        r.field("menuLevel", &GoHome::menuLevel)
            .field("levelSelect", &GoHome::levelSelect)
            .field("confirmScreen", &GoHome::confirmScreen)
            .field("confirm_selection", &GoHome::confirm_selection)
            .method("goHome", &GoHome::goHome)
            .method("restart", &GoHome::restart)
            .method("goToLevelSelect", &GoHome::goToLevelSelect)
            .method("confirm", &GoHome::confirm)
            .method("closeConfirm", &GoHome::closeConfirm)
            .method("restart_Bypass", &GoHome::restart_Bypass)
            .method("goToLevelSelect_Bypass", &GoHome::goToLevelSelect_Bypass)
            .method("goToLevelSelectFromMainMenu", &GoHome::goToLevelSelectFromMainMenu)
            .method("goBackToPreviousLevel", &GoHome::goBackToPreviousLevel)
            .method("goLastPassedLevel", &GoHome::goLastPassedLevel)
            .method("resumeGame", &GoHome::resumeGame);
    }
};

// Removes the menu music object, as the start of the story does.
void DestroyMenuMusic();
