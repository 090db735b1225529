// Shows a text (or an image) only while a given image is shown: the words on the death
// picture, the dimming of the screen behind it.
#pragma once

#include "platform/ui.h"

class ShowWithImage : public engine::Component {
public:
    engine::Ref<engine::Image> image;

    void LateUpdate() override {
        auto* i = image.get();
        if (!i) return;
        bool on = i->isActiveAndEnabled();
        if (auto* t = GetComponent<engine::Text>()) t->SetEnabled(on);
        if (auto* own = GetComponent<engine::Image>(); own && own != i) own->SetEnabled(on);
    }
    void Start() override { LateUpdate(); }

    static void reflect(engine::Reflector<ShowWithImage>& r) { r.field("image", &ShowWithImage::image); }
};
