/*
 * Registers the four movement component types under the names by which the type registry knows
 * them. Each name must stay unchanged as long as stored data refers to it.
 */
#include "movement/register_types.h"

#include "directcontrol/key_input_assist.h"
#include "movement/isometric_movement.h"
#include "movement/nav_mesh_agent.h"
#include "platform/reflect_fields.h"

void RegisterMovementTypes(engine::TypeRegistry& r) {
    r.Register<Zephra::Isometric::IsometricMovement>("IsometricMovement");
    r.Register<Zephra::Isometric::IsometricCharacterController>("IsometricCharacterController");
    r.Register<Zephra::Isometric::IsometricNavMeshAgent>("IsometricNavMeshAgent");
    r.Register<Zephra::Isometric::CCTutorialMGR>("CCTutorialMGR");
}
