/*
 * Ties the component classes of the menus, the level flow and the player's progress to text names,
 * so that a type can be found from a name. The names repeat the class names letter for letter,
 * lower-case openings such as currentLevelName included. A class renamed in C++ keeps its old text
 * name until the string here is changed too.
 */
#include "progress/register_types.h"

#include "platform/reflect_fields.h"
#include "progress/credits_disappear.h"
#include "progress/current_level_name.h"
#include "progress/focus_navigator.h"
#include "progress/go_home.h"
#include "progress/hover_hint.h"
#include "progress/level_complete_screen.h"
#include "progress/level_hint_mark.h"
#include "progress/level_select.h"
#include "progress/map_stops.h"
#include "progress/navigation.h"
#include "progress/player_settings.h"
#include "progress/scene_link.h"
#include "progress/scoreboard_controller.h"

// Works only on the registry passed in and keeps no state of its own. A new component needs its
// header included above as well as a line here.
void RegisterProgressTypes(engine::TypeRegistry& r) {
    r.Register<LevelHintMark>("LevelHintMark");
    r.Register<LevelButtonStars>("LevelButtonStars");
    r.Register<MapStops>("MapStops");
    r.Register<FocusNavigator>("FocusNavigator");
    // Reflects no fields: its clock and counters are set by its own Start, not from data.
    r.Register<ScoreboardController>("ScoreboardController");
    r.Register<LevelCompleteScreen>("LevelCompleteScreen");
    r.Register<currentLevelName>("currentLevelName");
    // Reflects no fields either; the settings it stands for are class-wide values.
    r.Register<PlayerSettingsController>("PlayerSettingsController");
    r.Register<ToggleSound>("ToggleSound");
    r.Register<displayTextWhenHover>("displayTextWhenHover");
    r.Register<GoHome>("GoHome");
    r.Register<StartButton>("StartButton");
    r.Register<EnterLevelSelect>("EnterLevelSelect");
    r.Register<GoToLevelSelectFromMainMenu>("GoToLevelSelectFromMainMenu");
    r.Register<PressSpaceToAdvance>("PressSpaceToAdvance");
    r.Register<Reset>("Reset");
    r.Register<EscapeLeadsOut>("EscapeLeadsOut");
    r.Register<EscapeGoesHome>("EscapeGoesHome");
    r.Register<ResetGame>("ResetGame");
    r.Register<LevelControlScript>("LevelControlScript");
    r.Register<GoToMenuScreenFromSplash>("GoToMenuScreenFromSplash");
    r.Register<DisableResumeAtFirst>("DisableResumeAtFirst");
    r.Register<MenuSelectorController>("MenuSelectorController");
    r.Register<DontDestroyAudio>("DontDestroyAudio");
    r.Register<UpdateLevelSelectMenu>("UpdateLevelSelectMenu");
    r.Register<LevelMenuControllerScript>("LevelMenuControllerScript");
    r.Register<ChangeLevelBanner>("ChangeLevelBanner");
    r.Register<ShowLevelBannerInCanvas>("ShowLevelBannerInCanvas");
    r.Register<CreditsDisappear>("CreditsDisappear");
    r.Register<PrivacyStatementDisappear>("PrivacyStatementDisappear");
    // Its target scene is the reflected field sceneName, and Load does nothing when that scene
    // cannot be loaded.
    r.Register<SceneLink>("SceneLink");
}
