// The credits pop-up of the main menu: hidden at first, shown and hidden by its button or
// the keyboard selector, closed by any tap.
#pragma once

#include "platform/ui.h"
#include "platform/reflect.h"

class CreditsDisappear : public engine::Component {
public:
    engine::Ref<engine::Image> creditsPopUp;

    void toggleEnable() {
        if (engine::Image* i = creditsPopUp.get()) i->SetEnabled(!i->enabled());
    }
    bool isEnabled() const {
        engine::Image* i = creditsPopUp.get();
        return i && i->enabled();
    }

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<CreditsDisappear>& r) {
        r.method("toggleEnable", &CreditsDisappear::toggleEnable);
    }
};
