// The credits pop-up of the main menu: hidden at first, shown and hidden by its button or
// the keyboard selector, closed by any tap.
#pragma once

#include "platform/ui.h"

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

// The privacy statement pop-up of the main menu: hidden at first, shown by its button, closed
// by its button or any tap. It says what the game keeps: only the player's progress, on this
// device.
class PrivacyStatementDisappear : public engine::Component {
public:
    engine::Ref<engine::Image> privacyStatement;

    void toggleEnable() {
        if (engine::Image* i = privacyStatement.get()) i->SetEnabled(!i->enabled());
    }
    bool isEnabled() const {
        engine::Image* i = privacyStatement.get();
        return i && i->enabled();
    }

    void Start() override;
    void Update() override;

    static void reflect(engine::Reflector<PrivacyStatementDisappear>& r) {
        r.method("toggleEnable", &PrivacyStatementDisappear::toggleEnable);
    }
};
