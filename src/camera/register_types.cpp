/*
 * Makes the camera components known to the type registry, each class under its own name as a
 * string; a component added to camera_controls.h needs its own line here.
 */
#include "camera/register_types.h"

#include "camera/camera_controls.h"
#include "platform/reflect_fields.h"

void RegisterCameraTypes(engine::TypeRegistry& r) {
    r.Register<FollowAlpaca>("FollowAlpaca");
    r.Register<CameraFollowAlpacaLS>("CameraFollowAlpacaLS");
    r.Register<ScaleBackground>("ScaleBackground");
    r.Register<BackdropStrip>("BackdropStrip");
    r.Register<FillView>("FillView");
    r.Register<KeepWidthInView>("KeepWidthInView");
    r.Register<PanButtonController>("PanButtonController");
    r.Register<Zoomer>("Zoomer");
    r.Register<ZoomButtonIcon>("ZoomButtonIcon");
}
