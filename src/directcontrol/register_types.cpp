/*
 * Ties each direct-control component class to the string by which scene data names it.
 */
#include "directcontrol/register_types.h"

#include "directcontrol/block_highlights.h"
#include "directcontrol/key_input_assist.h"
#include "directcontrol/play_mode_toggle.h"
#include "directcontrol/win_collision.h"
#include "platform/reflect_fields.h"

void RegisterDirectControlTypes(engine::TypeRegistry& r) {
    r.Register<Zephra::Isometric::KeyInputAssist>("KeyInputAssist");
    r.Register<clickable_block>("clickable_block");
    // Block::CallHighlight asks for this component by the same string, so renaming it here would
    // silently switch off the block highlights.
    r.Register<Unclickable>("Unclickable");
    r.Register<changeFacingDirection>("changeFacingDirection");
    r.Register<fireBlockCollision>("fireBlockCollision");
    r.Register<WinCollision>("WinCollision");
    r.Register<TouchedFinish>("TouchedFinish");
    r.Register<PlayModeToggle>("PlayModeToggle");
    r.Register<LoadSceneButton>("LoadSceneButton");
}
