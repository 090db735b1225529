/*
 * Two pop-ups that work alike: Start finds the Image on the component's own object and hides it,
 * and Update hides it again on a tap, Escape or the pad's Start.
 */
#include "progress/credits_disappear.h"

#include "platform/component.h"
#include "util/tap.h"

namespace {
// Escape (or the pad's Start) closes a pop-up as a tap does.
bool EscapePressed() {
    return engine::Input::GetKeyDown(engine::KeyCode::Escape) ||
           engine::Input::GetPadButtonDown(engine::PadButton::Start);
}
}  // namespace

void CreditsDisappear::Start() {
    creditsPopUp = GetComponent<engine::Image>();
    if (engine::Image* i = creditsPopUp.get()) i->SetEnabled(false);
}

void CreditsDisappear::Update() {
    // isEnabled() is false when there is no Image, so it also guards the dereference.
    if ((TapBeganThisFrame() || EscapePressed()) && isEnabled()) creditsPopUp->SetEnabled(false);
}

void PrivacyStatementDisappear::Start() {
    privacyStatement = GetComponent<engine::Image>();
    if (engine::Image* i = privacyStatement.get()) i->SetEnabled(false);
}

void PrivacyStatementDisappear::Update() {
    if ((TapBeganThisFrame() || EscapePressed()) && isEnabled()) privacyStatement->SetEnabled(false);
}
