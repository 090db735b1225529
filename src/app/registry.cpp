#include "app/registry.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/render_model.h"
#include "platform/ui.h"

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
}

}  // namespace app
