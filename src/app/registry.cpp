#include "app/registry.h"

#include "camera/camera_controls.h"
#include "gridpuzzle/alpaca.h"
#include "gridpuzzle/block_butt.h"
#include "gridpuzzle/play_assist.h"
#include "gridpuzzle/see_through.h"
#include "gridpuzzle/show_with_image.h"
#include "gridpuzzle/world_script.h"
#include "isometric/grid.h"
#include "isometric/iso_light.h"
#include "isometric/iso_map.h"
#include "isometric/iso_tile.h"
#include "isometric/regular_collider.h"
#include "isometric/sorting.h"
#include "isometric/sprite_mask.h"
#include "lighting/environment_controller.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/particles.h"
#include "platform/physics_components.h"
#include "platform/render_model.h"
#include "platform/ui_layout.h"
#include "platform/ui.h"
#include "cutscenes/credits_disappear.h"
#include "directcontrol/block_highlights.h"
#include "directcontrol/key_input_assist.h"
#include "directcontrol/play_mode_toggle.h"
#include "directcontrol/win_collision.h"
#include "movement/isometric_movement.h"
#include "movement/nav_mesh_agent.h"
#include "platform/navigation.h"
#include "tutorials/corner_button_highlights.h"
#include "cutscenes/cutscene_controller.h"
#include "cutscenes/fades.h"
#include "cutscenes/final_level.h"
#include "cutscenes/move_to_target.h"
#include "cutscenes/volcano_animation.h"
#include "progress/current_level_name.h"
#include "progress/map_stops.h"
#include "progress/go_home.h"
#include "progress/hover_hint.h"
#include "progress/focus_navigator.h"
#include "progress/level_hint_mark.h"
#include "progress/level_select.h"
#include "progress/navigation.h"
#include "progress/level_complete_screen.h"
#include "progress/player_settings.h"
#include "progress/scoreboard_controller.h"
#include "util/particle_sorting_trick.h"
#include "platform/commerce.h"
#include "support/iap_manager.h"
#include "support/support_us_between_levels.h"
#include "support/support_us_controller.h"
#include "tutorials/tutorials.h"
#include "util/touch_tiles.h"
#include "progress/scene_link.h"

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
    r.Register<engine::FitOnScreen>("FitOnScreen");
    r.Register<engine::LandscapeLayout>("LandscapeLayout");
    r.Register<engine::AspectCover>("AspectCover");
    r.Register<engine::Collider>("Collider");
    r.Register<engine::BoxCollider>("BoxCollider");
    r.Register<engine::SphereCollider>("SphereCollider");
    r.Register<engine::CapsuleCollider>("CapsuleCollider");
    r.Register<engine::MeshCollider>("MeshCollider");
    r.Register<engine::Rigidbody>("Rigidbody");
    r.Register<engine::CharacterControllerComponent>("CharacterController");
    r.Register<engine::ParticleSystem>("ParticleSystem");
    r.Register<engine::ParticleSystemRenderer>("ParticleSystemRenderer");
    // Isometric toolkit.
    r.Register<Zephra::Isometric::Grid>("Grid");
    r.Register<Zephra::Isometric::GridCoordinates>("GridCoordinates");
    r.Register<Zephra::Isometric::IsoMap>("IsoMap");
    r.Register<Zephra::Isometric::IsoTile>("IsoTile");
    r.Register<Zephra::Isometric::IsoTileBulk>("IsoTileBulk");
    r.Register<Zephra::Isometric::IsoTransform>("IsoTransform");
    r.Register<Zephra::Isometric::Iso2DBase>("Iso2DBase");
    r.Register<Zephra::Isometric::Iso2DObject>("Iso2DObject");
    r.Register<Zephra::Isometric::IsometricSortingOrder>("IsometricSortingOrder");
    r.Register<Zephra::Isometric::IsometircSortingOrder>("IsometircSortingOrder");
    r.Register<Zephra::Isometric::ISOBasis>("ISOBasis");
    r.Register<Zephra::Isometric::SubColliderHelper>("SubColliderHelper");
    r.Register<Zephra::Isometric::RegularCollider>("RegularCollider");
    r.Register<Zephra::Isometric::IsoLight>("IsoLight");
    r.Register<Zephra::Isometric::IsoLightReciver>("IsoLightReciver");
    r.Register<Zephra::Isometric::SpriteMaskAssist>("SpriteMaskAssist");
    r.Register<Zephra::Isometric::TallCharacterHelper>("TallCharacterHelper");
    r.Register<Zephra::Util::ParticleSortingTrick>("ParticleSortingTrick");
    // Grid puzzle.
    r.Register<WorldScript>("WorldScript");
    r.Register<PlayAssist>("PlayAssist");
    r.Register<LevelHintMark>("LevelHintMark");
    r.Register<LevelButtonStars>("LevelButtonStars");
    r.Register<FocusNavigator>("FocusNavigator");
    r.Register<Alpaca>("Alpaca");
    r.Register<SeeThrough>("SeeThrough");
    r.Register<BlockButt>("BlockButt");
    r.Register<ArrowQuadrantsController>("ArrowQuadrantsController");
    r.Register<ShowWithImage>("ShowWithImage");
    r.Register<EnvironmentController>("EnvironmentController");
    // Camera.
    r.Register<FollowAlpaca>("FollowAlpaca");
    r.Register<CameraFollowAlpacaLS>("CameraFollowAlpacaLS");
    r.Register<ScaleBackground>("ScaleBackground");
    r.Register<BackdropStrip>("BackdropStrip");
    r.Register<FillView>("FillView");
    r.Register<KeepWidthInView>("KeepWidthInView");
    r.Register<PanButtonController>("PanButtonController");
    r.Register<Zoomer>("Zoomer");
    r.Register<ZoomButtonIcon>("ZoomButtonIcon");
    // Progress.
    r.Register<ScoreboardController>("ScoreboardController");
    r.Register<LevelCompleteScreen>("LevelCompleteScreen");
    r.Register<currentLevelName>("currentLevelName");
    r.Register<PlayerSettingsController>("PlayerSettingsController");
    r.Register<ToggleSound>("ToggleSound");
    r.Register<displayTextWhenHover>("displayTextWhenHover");
    // Game flow.
    r.Register<GoHome>("GoHome");
    r.Register<StartButton>("StartButton");
    r.Register<EnterLevelSelect>("EnterLevelSelect");
    r.Register<GoToLevelSelectFromMainMenu>("GoToLevelSelectFromMainMenu");
    r.Register<PressSpaceToAdvance>("PressSpaceToAdvance");
    r.Register<Reset>("Reset");
    r.Register<EscapeLeadsOut>("EscapeLeadsOut");
    r.Register<ResetGame>("ResetGame");
    r.Register<LevelControlScript>("LevelControlScript");
    r.Register<GoToMenuScreenFromSplash>("GoToMenuScreenFromSplash");
    r.Register<DisableResumeAtFirst>("DisableResumeAtFirst");
    r.Register<MenuSelectorController>("MenuSelectorController");
    r.Register<DontDestroyAudio>("DontDestroyAudio");
    r.Register<UpdateLevelSelectMenu>("UpdateLevelSelectMenu");
    r.Register<MapStops>("MapStops");
    r.Register<LevelMenuControllerScript>("LevelMenuControllerScript");
    r.Register<ChangeLevelBanner>("ChangeLevelBanner");
    r.Register<ShowLevelBannerInCanvas>("ShowLevelBannerInCanvas");
    r.Register<FadeImage>("FadeImage");
    r.Register<FadeOutWSprite>("FadeOutWSprite");
    r.Register<FadeSyncer>("FadeSyncer");
    r.Register<FollowImage>("FollowImage");
    r.Register<CutsceneController>("CutsceneController");
    r.Register<IntroMoveAlpaca>("IntroMoveAlpaca");
    r.Register<DelayTamberSound>("DelayTamberSound");
    r.Register<MoveToTarget>("MoveToTarget");
    r.Register<CreditsDisappear>("CreditsDisappear");
    r.Register<PrivacyStatementDisappear>("PrivacyStatementDisappear");
    r.Register<VolcanoAnimationController>("VolcanoAnimationController");
    r.Register<FinalWinBlockController>("FinalWinBlockController");
    r.Register<EndCreditsController>("EndCreditsController");
    r.Register<DestroyEndSong>("DestroyEndSong");
    // Support menu and its local services.
    r.Register<engine::StoreDialog>("StoreDialog");
    r.Register<engine::TestAdvert>("TestAdvert");
    r.Register<SupportUsController>("SupportUsController");
    r.Register<SupportUsBetweenLevels>("SupportUsBetweenLevels");
    r.Register<IAPManager>("IAPManager");
    r.Register<Donate>("Donate");
    r.Register<SceneLink>("SceneLink");
    // Touch tiles.
    r.Register<Zephra::Util::TouchManager>("TouchManager");
    r.Register<Zephra::Util::ColoredObject>("ColoredObject");
    // Lessons of the first levels.
    r.Register<Lvl1Tutorial>("Lvl1Tutorial");
    r.Register<LvlBlockTutorial>("LvlBlockTutorial");
    r.Register<LvlBlockTutorial_2>("LvlBlockTutorial_2");
    // Direct control and the movement engines.
    r.Register<engine::NavMeshAgent>("NavMeshAgent");
    r.Register<Zephra::Isometric::IsometricMovement>("IsometricMovement");
    r.Register<Zephra::Isometric::IsometricCharacterController>("IsometricCharacterController");
    r.Register<Zephra::Isometric::IsometricNavMeshAgent>("IsometricNavMeshAgent");
    r.Register<Zephra::Isometric::CCTutorialMGR>("CCTutorialMGR");
    r.Register<Zephra::Isometric::KeyInputAssist>("KeyInputAssist");
    r.Register<clickable_block>("clickable_block");
    r.Register<Unclickable>("Unclickable");
    r.Register<changeFacingDirection>("changeFacingDirection");
    r.Register<fireBlockCollision>("fireBlockCollision");
    r.Register<WinCollision>("WinCollision");
    r.Register<TouchedFinish>("TouchedFinish");
    r.Register<CornerButtonHighlights>("CornerButtonHighlights");
    r.Register<PlayModeToggle>("PlayModeToggle");
    r.Register<LoadSceneButton>("LoadSceneButton");
}

}  // namespace app
