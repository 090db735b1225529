/*
 * Enters the platform's component types into a registry, each under the string by which scene
 * files name it. The one function makes a Register call per type; the template in reflect_fields.h
 * builds the entry and runs the type's reflect function, which is why that header is included
 * here.
 */
#include "platform/register_types.h"

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/commerce.h"
#include "platform/navigation.h"
#include "platform/particles.h"
#include "platform/physics_components.h"
#include "platform/reflect_fields.h"
#include "platform/render_model.h"
#include "platform/ui.h"
#include "platform/ui_layout.h"

// Running this twice on one registry is harmless, as Register returns the existing entry for the
// same type and name. A name already held by a different type aborts the program.
void RegisterPlatformTypes(engine::TypeRegistry& r) {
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
    // The string is the key, not the class name, so changing it cuts off the scene files that use
    // it.
    r.Register<engine::CharacterControllerComponent>("CharacterController");
    r.Register<engine::ParticleSystem>("ParticleSystem");
    r.Register<engine::ParticleSystemRenderer>("ParticleSystemRenderer");
    r.Register<engine::StoreDialog>("StoreDialog");
    r.Register<engine::TestAdvert>("TestAdvert");
    r.Register<engine::NavMeshAgent>("NavMeshAgent");
}
