// Shows a text only while a given image is shown (the words on the death picture).
#pragma once

#include "platform/ui.h"
#include "platform/reflect.h"

class ShowWithImage : public engine::Component {
public:
    engine::Ref<engine::Image> image;

    void LateUpdate() override {
        auto* t = GetComponent<engine::Text>();
        auto* i = image.get();
        if (t && i) t->SetEnabled(i->isActiveAndEnabled());
    }
    void Start() override { LateUpdate(); }

    static void reflect(engine::Reflector<ShowWithImage>& r) { r.field("image", &ShowWithImage::image); }
};
