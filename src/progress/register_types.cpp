#include "progress/register_types.h"

#include "progress/current_level_name.h"
#include "progress/go_home.h"
#include "progress/level_complete_screen.h"
#include "progress/level_select.h"
#include "progress/navigation.h"
#include "progress/player_settings.h"
#include "progress/scene_link.h"
#include "progress/scoreboard_controller.h"
#include "platform/reflect.h"

namespace progress {

void RegisterTypes(engine::TypeRegistry& r) {
    r.Register<ScoreboardController>("ScoreboardController");
    r.Register<LevelCompleteScreen>("LevelCompleteScreen");
    r.Register<currentLevelName>("currentLevelName");
    r.Register<PlayerSettingsController>("PlayerSettingsController");
    // Game flow.
    r.Register<GoHome>("GoHome");
    r.Register<StartButton>("StartButton");
    r.Register<EnterLevelSelect>("EnterLevelSelect");
    r.Register<GoToLevelSelectFromMainMenu>("GoToLevelSelectFromMainMenu");
    r.Register<PressSpaceToAdvance>("PressSpaceToAdvance");
    r.Register<Reset>("Reset");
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
    r.Register<SceneLink>("SceneLink");
}

}  // namespace progress
