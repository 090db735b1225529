#include "app/registry.h"

#include "camera/camera_controls.h"
#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block_butt.h"
#include "gridpuzzle/show_with_image.h"
#include "gridpuzzle/world_script.h"
#include "isometric/grid.h"
#include "isometric/iso_map.h"
#include "lighting/environment_controller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "progress/current_level_name.h"
#include "progress/level_complete_screen.h"
#include "progress/player_settings.h"
#include "progress/scoreboard_controller.h"

namespace app {

using engine::TypeRegistry;

void RegisterComponentTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& r = TypeRegistry::Get();
    // Engine types.
    r.Register<engine::Renderer>("Renderer");
    r.Register<engine::SpriteRenderer>("SpriteRenderer");
    r.Register<engine::SpriteMask>("SpriteMask");
    r.Register<engine::Camera>("Camera");
    r.Register<engine::AudioSource>("AudioSource");
    r.Register<engine::Animator>("Animator");
    r.Register<engine::Canvas>("Canvas");
    r.Register<engine::RectTransform>("RectTransform");
    r.Register<engine::Graphic>("Graphic");
    r.Register<engine::Image>("Image");
    r.Register<engine::Text>("Text");
    r.Register<engine::Selectable>("Selectable");
    r.Register<engine::Button>("Button");
    r.Register<engine::Toggle>("Toggle");
    // Isometric toolkit.
    r.Register<Zephra::Isometric::Grid>("Grid");
    r.Register<Zephra::Isometric::GridCoordinates>("GridCoordinates");
    r.Register<Zephra::Isometric::IsoMap>("IsoMap");
    // Grid puzzle.
    r.Register<WorldScript>("WorldScript");
    r.Register<Alpaca>("Alpaca");
    r.Register<BlockButt>("BlockButt");
    r.Register<ArrowQuadrantsController>("ArrowQuadrantsController");
    r.Register<ShowWithImage>("ShowWithImage");
    r.Register<EnvironmentController>("EnvironmentController");
    // Camera.
    r.Register<FollowAlpaca>("FollowAlpaca");
    r.Register<CameraFollowAlpacaLS>("CameraFollowAlpacaLS");
    r.Register<ScaleBackground>("ScaleBackground");
    r.Register<PanButtonController>("PanButtonController");
    r.Register<Zoomer>("Zoomer");
    r.Register<ZoomButtonIcon>("ZoomButtonIcon");
    // Progress.
    r.Register<ScoreboardController>("ScoreboardController");
    r.Register<LevelCompleteScreen>("LevelCompleteScreen");
    r.Register<currentLevelName>("currentLevelName");
    r.Register<PlayerSettingsController>("PlayerSettingsController");
}

}  // namespace app
