#include "progress/credits_disappear.h"

#include "util/tap.h"

void CreditsDisappear::Start() {
    creditsPopUp = GetComponent<engine::Image>();
    if (engine::Image* i = creditsPopUp.get()) i->SetEnabled(false);
}

void CreditsDisappear::Update() {
    if (TapBeganThisFrame() && isEnabled()) creditsPopUp->SetEnabled(false);
}

void PrivacyStatementDisappear::Start() {
    privacyStatement = GetComponent<engine::Image>();
    if (engine::Image* i = privacyStatement.get()) i->SetEnabled(false);
}

void PrivacyStatementDisappear::Update() {
    if (TapBeganThisFrame() && isEnabled()) privacyStatement->SetEnabled(false);
}
