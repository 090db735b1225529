// Hints under the in-level buttons: while the pointer rests on a button, the shared
// "HoverText" image shows a picture naming its action just below it.
#pragma once

#include "platform/component.h"
#include "platform/ui.h"

// A user-interface element's place, as its pivot in canvas units (z is 0); the hint is
// placed by the same measure.
engine::Vec3 UiPosition(const engine::GameObject* go);
void SetUiPosition(engine::GameObject* go, engine::Vec3 p);

class displayTextWhenHover : public engine::Component {
public:
    engine::Ref<engine::Image> hoverTextImage;
    engine::Vec3 mouseOffset{0, 45, 0};

    void Start() override { mouseOffset = {0, 45, 0}; }
    void OnPointerEnter() override;
    void OnPointerExit() override;
    // A finger that lifts has left the button: on a touch screen the hint does not stay.
    void OnPointerUp() override;

    static void reflect(engine::Reflector<displayTextWhenHover>& r) {
        r.field("mouseOffset", &displayTextWhenHover::mouseOffset);
    }
};
