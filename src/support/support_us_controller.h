// The support menu of the main menu: a button that slides down, pages for the ways to help
// (a rewarded advert, a donation, a review), and the thank-you picture.
#pragma once

#include <string>

#include "platform/commerce.h"
#include "platform/ui.h"

class SupportUsController : public engine::Component, public engine::AdvertInitializationListener {
public:
    // Deployment values come from content/support.json when it is present.
    std::string googleID;
    std::string videoAdPlacementID = "rewardedVideo";
    std::string appID;
    bool testMode = true;
    engine::Ref<engine::GameObject> supportUsMenu, supportOptionsMenu, donateMenu, thanksImage;
    engine::Ref<engine::RectTransform> supportButtTransform;
    engine::Vec3 unselectedPosition{-50, -37, 0};
    engine::Vec3 selectedPosition{-50, -55, 0};
    bool comingDown = false;
    bool goingUp = false;
    float lerp_timer = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

    void toggleMenu();
    void goDonatePage();
    void DisplayThanksImage();
    void ShowAd();
    void OpenReviewPage();
    void DonatePressed1Dollar();
    void DonatePressed3Dollar();
    void DonatePressed5Dollar();

    void OnInitializationComplete() override;
    void OnInitializationFailed(const std::string& error, const std::string& message) override;

    static void reflect(engine::Reflector<SupportUsController>& r) {
        r.field("googleID", &SupportUsController::googleID)
            .field("videoAdPlacementID", &SupportUsController::videoAdPlacementID)
            .field("appID", &SupportUsController::appID)
            .field("testMode", &SupportUsController::testMode)
            .field("supportUsMenu", &SupportUsController::supportUsMenu)
            .field("supportOptionsMenu", &SupportUsController::supportOptionsMenu)
            .field("donateMenu", &SupportUsController::donateMenu)
            .field("thanksImage", &SupportUsController::thanksImage)
            .field("supportButtTransform", &SupportUsController::supportButtTransform)
            .field("unselectedPosition", &SupportUsController::unselectedPosition)
            .field("selectedPosition", &SupportUsController::selectedPosition)
            .field("comingDown", &SupportUsController::comingDown)
            .field("goingUp", &SupportUsController::goingUp)
            .field("lerp_timer", &SupportUsController::lerp_timer)
            .method("toggleMenu", &SupportUsController::toggleMenu)
            .method("goDonatePage", &SupportUsController::goDonatePage)
            .method("DisplayThanksImage", &SupportUsController::DisplayThanksImage)
            .method("ShowAd", &SupportUsController::ShowAd)
            .method("OpenReviewPage", &SupportUsController::OpenReviewPage)
            .method("DonatePressed1Dollar", &SupportUsController::DonatePressed1Dollar)
            .method("DonatePressed3Dollar", &SupportUsController::DonatePressed3Dollar)
            .method("DonatePressed5Dollar", &SupportUsController::DonatePressed5Dollar);
    }

private:
    void ResolveSupportButton();
};

// Deployment settings of the support services (content/support.json): advert ids, the store
// package and whether adverts run in test mode. Absent keys keep the values given.
void ReadSupportSettings(std::string& googleID, std::string& appID, bool& testMode);
