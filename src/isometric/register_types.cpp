/*
 * Enters the toolkit's component types in the type registry, each under the name by which scene
 * files refer to it.
 */
#include "isometric/register_types.h"

#include "isometric/grid.h"
#include "isometric/iso_2d.h"
#include "isometric/iso_light.h"
#include "isometric/iso_map.h"
#include "isometric/iso_tile.h"
#include "isometric/regular_collider.h"
#include "isometric/sorting.h"
#include "isometric/sprite_mask.h"
#include "platform/reflect_fields.h"

// The strings are part of the scene file format: renaming a class is harmless while its string
// stays, but a changed string no longer matches files that were saved with the old one.
void RegisterIsometricTypes(engine::TypeRegistry& r) {
    r.Register<Zephra::Isometric::Grid>("Grid");
    r.Register<Zephra::Isometric::GridCoordinates>("GridCoordinates");
    r.Register<Zephra::Isometric::IsoMap>("IsoMap");
    r.Register<Zephra::Isometric::IsoTile>("IsoTile");
    r.Register<Zephra::Isometric::IsoTileBulk>("IsoTileBulk");
    r.Register<Zephra::Isometric::IsoTransform>("IsoTransform");
    r.Register<Zephra::Isometric::Iso2DBase>("Iso2DBase");
    r.Register<Zephra::Isometric::Iso2DObject>("Iso2DObject");
    r.Register<Zephra::Isometric::IsometricSortingOrder>("IsometricSortingOrder");
    // A separate type from the one above, differing only in the spelling of its name, so both need
    // their own entry.
    r.Register<Zephra::Isometric::IsometircSortingOrder>("IsometircSortingOrder");
    r.Register<Zephra::Isometric::ISOBasis>("ISOBasis");
    r.Register<Zephra::Isometric::SubColliderHelper>("SubColliderHelper");
    r.Register<Zephra::Isometric::RegularCollider>("RegularCollider");
    r.Register<Zephra::Isometric::IsoLight>("IsoLight");
    r.Register<Zephra::Isometric::IsoLightReciver>("IsoLightReciver");
    r.Register<Zephra::Isometric::SpriteMaskAssist>("SpriteMaskAssist");
    r.Register<Zephra::Isometric::TallCharacterHelper>("TallCharacterHelper");
}
