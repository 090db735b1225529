/*
 * Runs the support menu: its pages, its sliding button, and the calls to the advert, link and
 * purchase services. Awake reads the settings that Start hands to the advert service. toggleMenu
 * switches pages and sets the direction flags, which Update turns into movement. Donation buttons
 * go through the current IAPManager.
 */
#include "support/support_us_controller.h"

#include <algorithm>

#include <nlohmann/json.hpp>
#include "platform/engine.h"
#include "support/iap_manager.h"
#include "support/support_us_between_levels.h"

// Each value is replaced only by a key of the right type. A file that cannot be read or is not an
// object changes nothing, and "testMode" given as text rather than a boolean is ignored.
void ReadSupportSettings(std::string& googleID, std::string& appID, bool& testMode) {
    engine::Engine* e = engine::Engine::current();
    nlohmann::json j;
    std::string err;
    std::string path = e->ContentPath("support.json");
    if (!engine::ReadJsonFile(path, j, err) || !j.is_object()) return;
    if (auto it = j.find("googleID"); it != j.end() && it->is_string()) googleID = it->get<std::string>();
    if (auto it = j.find("appID"); it != j.end() && it->is_string()) appID = it->get<std::string>();
    if (auto it = j.find("testMode"); it != j.end() && it->is_boolean()) testMode = it->get<bool>();
}

namespace {
void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (engine::GameObject* g = go.get()) g->SetActive(on);
}
// An unset reference counts as inactive, just as SetActive passes over it.
bool IsActive(const engine::Ref<engine::GameObject>& go) {
    engine::GameObject* g = go.get();
    return g && g->activeSelf();
}
}  // namespace

void SupportUsController::Awake() { ReadSupportSettings(googleID, appID, testMode); }

void SupportUsController::Start() {
    // Hidden before the request is checked, because toggleMenu reads the active state: a menu
    // still showing would be closed instead of opened.
    SetActive(supportUsMenu, false);
    SetActive(supportOptionsMenu, false);
    SetActive(donateMenu, false);
    if (auto* ads = engine::Engine::current()->service<engine::AdvertService>())
        ads->Initialize(googleID, testMode, this, this);
    if (SupportMenuRequested) {
        // Cleared so that the next visit to the menu does not open it again.
        SupportMenuRequested = false;
        toggleMenu();
    }
}

void SupportUsController::Update() { ResolveSupportButton(); }

// Moves the button from its current position, not from a fixed start, so the growing t makes it
// close in faster than linearly. A step at t = 0.5 takes y from -37 to -46 on the way to -55.
void SupportUsController::ResolveSupportButton() {
    if (!comingDown && !goingUp) {
        lerp_timer = 0;
        return;
    }
    // Doubled, so t reaches 1 and the button its goal after half a second. The direction flag
    // stays set afterwards, and the clamp holds the button there.
    lerp_timer += 2 * engine::Time::deltaTime();
    engine::RectTransform* rt = supportButtTransform.get();
    if (!rt) return;
    engine::Vec3 goal = comingDown ? selectedPosition : unselectedPosition;
    float t = std::clamp(lerp_timer, 0.0f, 1.0f);
    engine::Vec2 p = rt->anchoredPosition;
    rt->anchoredPosition = {p.x + (goal.x - p.x) * t, p.y + (goal.y - p.y) * t};
}

// Acts as open, back and close in one: a closed menu opens on the options, the donation page
// returns to the options, and the options or thanks page closes the menu.
void SupportUsController::toggleMenu() {
    // Restarts the slide, since the timer keeps growing while a direction flag is set.
    lerp_timer = 0;
    if (!IsActive(supportUsMenu)) {
        SetActive(supportUsMenu, true);
        SetActive(supportOptionsMenu, true);
        SetActive(donateMenu, false);
        SetActive(thanksImage, false);
        comingDown = true;
        goingUp = false;
    } else if (IsActive(donateMenu)) {
        SetActive(supportOptionsMenu, true);
        SetActive(donateMenu, false);
        SetActive(thanksImage, false);
    } else {
        SetActive(supportUsMenu, false);
        SetActive(supportOptionsMenu, false);
        SetActive(donateMenu, false);
        SetActive(thanksImage, false);
        comingDown = false;
        goingUp = true;
    }
}

void SupportUsController::goDonatePage() {
    SetActive(supportOptionsMenu, false);
    SetActive(donateMenu, true);
}

// Leaves supportUsMenu alone, so the next toggleMenu finds it active without the donation page and
// closes it.
void SupportUsController::DisplayThanksImage() {
    SetActive(supportOptionsMenu, false);
    SetActive(donateMenu, false);
    SetActive(thanksImage, true);
}

void SupportUsController::ShowAd() {
    if (auto* ads = engine::Engine::current()->service<engine::AdvertService>()) {
        ads->Load(videoAdPlacementID);
        ads->Show(videoAdPlacementID);
    }
}

void SupportUsController::OpenReviewPage() {
    // The market scheme opens the store page of the package named by appID on Android.
    if (auto* links = engine::Engine::current()->service<engine::LinkService>())
        links->OpenURL("market://details?id=" + appID);
}

namespace {
// Does nothing while no manager exists, so the buttons need no null check of their own.
template <class F> void WithManager(F f) {
    if (IAPManager* m = IAPManager::Instance.value()) f(*m);
}
}  // namespace

void SupportUsController::DonatePressed1Dollar() {
    WithManager([](IAPManager& m) { m.PurchaseDonation1Dollar(); });
    DisplayThanksImage();
}
void SupportUsController::DonatePressed3Dollar() {
    WithManager([](IAPManager& m) { m.PurchaseDonation3Dollar(); });
    DisplayThanksImage();
}
void SupportUsController::DonatePressed5Dollar() {
    WithManager([](IAPManager& m) { m.PurchaseDonation5Dollar(); });
    DisplayThanksImage();
}

void SupportUsController::OnInitializationComplete() { engine::Debug::Log("Advert service initialization complete."); }

void SupportUsController::OnInitializationFailed(const std::string& error, const std::string& message) {
    engine::Debug::Log("Advert service initialization failed: " + error + " - " + message);
}
