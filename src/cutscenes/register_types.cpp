#include "cutscenes/register_types.h"

#include "cutscenes/credits_disappear.h"
#include "cutscenes/cutscene_controller.h"
#include "cutscenes/fades.h"
#include "cutscenes/move_to_target.h"
#include "platform/reflect.h"

namespace cutscenes {

void RegisterTypes(engine::TypeRegistry& r) {
    r.Register<FadeImage>("FadeImage");
    r.Register<FadeOutWSprite>("FadeOutWSprite");
    r.Register<FadeSyncer>("FadeSyncer");
    r.Register<FollowImage>("FollowImage");
    r.Register<CutsceneController>("CutsceneController");
    r.Register<IntroMoveAlpaca>("IntroMoveAlpaca");
    r.Register<DelayTamberSound>("DelayTamberSound");
    r.Register<MoveToTarget>("MoveToTarget");
    r.Register<CreditsDisappear>("CreditsDisappear");
}

}  // namespace cutscenes
