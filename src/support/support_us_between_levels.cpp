/*
 * Decides once, in Awake, whether the support button appears, and the later steps follow that
 * draw: OnEnable hides the object, Start picks the message and Update flashes the bubble. A click
 * ends the flashing, and opening the menu leaves a class-wide request for the next scene.
 */
#include "support/support_us_between_levels.h"

#include "platform/component.h"

const std::array<const char*, 4> SupportUsBetweenLevels::possibleDonateMessages = {
    "Click me if you enjoy the game!", "Tap me to support us!", "Tickle my nose!", "Don't *NOT* poke me!"};

void SupportUsBetweenLevels::Awake() {
    // One draw per creation: about two screens in five carry the button.
    int draw = engine::Random::Range(0, 100);
    // The limit is 40, so draws 0 to 39 show the button.
    buttonWillBeShown = animateTextBubble = draw < static_cast<int>(probabilityOfShowing * 100);
}

void SupportUsBetweenLevels::OnEnable() {
    if (!buttonWillBeShown) gameObject()->SetActive(false);
}

void SupportUsBetweenLevels::Start() {
    if (!buttonWillBeShown) return;
    if (engine::Text* t = supportButtTextBubbleText.get())
        t->text = possibleDonateMessages[engine::Random::Range(0, 4)];
}

void SupportUsBetweenLevels::Update() {
    if (!animateTextBubble) return;
    imageFlashTimer += engine::Time::deltaTime();
    // Toggling at half the period makes one full on-and-off cycle last imageFlashPeriod.
    if (imageFlashTimer >= imageFlashPeriod * 0.5f) {
        imageFlashTimer = 0;
        if (engine::Image* i = supportButtTextBubbleImage.get()) i->SetEnabled(!i->enabled());
        if (engine::Text* t = supportButtTextBubbleText.get()) t->SetEnabled(!t->enabled());
    }
}

void SupportUsBetweenLevels::ClickSupportUsBetweenLevels() {
    // Flashing stops first; otherwise Update would switch the bubble on again.
    animateTextBubble = false;
    if (engine::Image* i = supportButtTextBubbleImage.get()) i->SetEnabled(false);
    if (engine::Text* t = supportButtTextBubbleText.get()) t->SetEnabled(false);
}

void SupportUsBetweenLevels::OpenSupportMenu() {
    // Set before the load so that the menu's controller finds it in its Start.
    SupportMenuRequested = true;
    engine::SceneManager::LoadScene("B0 - Menu");
}
