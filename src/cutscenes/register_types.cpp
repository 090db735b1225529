/*
 * Enters the fade, cut-scene, volcano and ending components in the type registry, each under a
 * text key equal to its class name.
 */
#include "cutscenes/register_types.h"

#include "cutscenes/cutscene_controller.h"
#include "cutscenes/fades.h"
#include "cutscenes/final_level.h"
#include "cutscenes/volcano_animation.h"
#include "platform/reflect_fields.h"

// The keys are plain strings, so renaming a class does not change its key; scene files that use a
// key depend on it staying the same.
void RegisterCutscenesTypes(engine::TypeRegistry& r) {
    r.Register<FadeImage>("FadeImage");
    r.Register<FadeOutWSprite>("FadeOutWSprite");
    r.Register<FadeSyncer>("FadeSyncer");
    r.Register<FollowImage>("FollowImage");
    r.Register<CaptionInSky>("CaptionInSky");
    r.Register<CutsceneController>("CutsceneController");
    r.Register<IntroMoveAlpaca>("IntroMoveAlpaca");
    r.Register<DelayTamberSound>("DelayTamberSound");
    r.Register<VolcanoAnimationController>("VolcanoAnimationController");
    r.Register<FinalWinBlockController>("FinalWinBlockController");
    r.Register<EndCreditsController>("EndCreditsController");
    r.Register<DestroyEndSong>("DestroyEndSong");
}
