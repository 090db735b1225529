// The support button on the level complete screen: shown on about two screens in five, with
// a flashing speech bubble carrying a random invitation.
#pragma once

#include <array>

#include "platform/component.h"
#include "platform/ui.h"

// Set by a button outside the menu; the menu's support controller opens its pages once.
inline engine::ClassWide<bool> SupportMenuRequested{false};

class SupportUsBetweenLevels : public engine::Component {
public:
    engine::Ref<engine::Image> supportButtTextBubbleImage;
    engine::Ref<engine::Text> supportButtTextBubbleText;
    float imageFlashPeriod = 1;
    static constexpr float probabilityOfShowing = 0.4f;
    static const std::array<const char*, 4> possibleDonateMessages;
    bool animateTextBubble = false;
    float imageFlashTimer = 0;
    bool buttonWillBeShown = false;

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void ClickSupportUsBetweenLevels();
    // The support pages live in the main menu: go there with them open.
    void OpenSupportMenu();

    static void reflect(engine::Reflector<SupportUsBetweenLevels>& r) {
        r.field("supportButtTextBubbleImage", &SupportUsBetweenLevels::supportButtTextBubbleImage)
            .field("supportButtTextBubbleText", &SupportUsBetweenLevels::supportButtTextBubbleText)
            .field("imageFlashPeriod", &SupportUsBetweenLevels::imageFlashPeriod)
            .field("animateTextBubble", &SupportUsBetweenLevels::animateTextBubble)
            .field("imageFlashTimer", &SupportUsBetweenLevels::imageFlashTimer)
            .field("buttonWillBeShown", &SupportUsBetweenLevels::buttonWillBeShown)
            .method("ClickSupportUsBetweenLevels", &SupportUsBetweenLevels::ClickSupportUsBetweenLevels)
            .method("OpenSupportMenu", &SupportUsBetweenLevels::OpenSupportMenu);
    }
};
