/*
 * Carries donation buttons to the purchase service and logs what comes back. Start asks the
 * service to initialise; its OnInitialized callback delivers the two store pointers, and until
 * then BuyProductID only logs a failure. A purchase then ends in ProcessPurchase or
 * OnPurchaseFailed. Donate is separate from this path and only shows or hides its thank-you
 * object.
 */
#include "support/iap_manager.h"

void IAPManager::Awake() { Instance = this; }

// Clears Instance only if it still points here: a newer manager's Awake may already have replaced
// it, and that one must stay reachable.
void IAPManager::OnDestroy() {
    if (Instance.value() == this) Instance = nullptr;
}

void IAPManager::Start() {
    // The controller is class-wide, so a manager created after initialisation skips the setup.
    if (!m_StoreController.value()) InitializePurchasing();
}

void IAPManager::InitializePurchasing() {
    if (IsInitialized()) return;
    engine::ConfigurationBuilder builder;
    // Consumable products can be bought again, which lets a player donate more than once.
    builder.AddProduct(DONATION_1_DOLLAR, engine::ProductType::Consumable)
        .AddProduct(DONATION_3_DOLLAR, engine::ProductType::Consumable)
        .AddProduct(DONATION_5_DOLLAR, engine::ProductType::Consumable);
    // Without a purchase service both store pointers stay null, and later purchases stop at the
    // check in BuyProductID.
    if (auto* s = engine::CurrentService<engine::PurchaseService>()) s->Initialize(this, this, builder);
}

// Both pointers are required, though buying uses only the controller.
bool IAPManager::IsInitialized() const { return m_StoreController.value() && m_StoreExtensionProvider.value(); }

void IAPManager::BuyProductID(const std::string& productId) {
    if (!IsInitialized()) {
        engine::Debug::Log("BuyProductID FAIL. Not initialized.");
        return;
    }
    // The lookup can yield null for an unknown id, so p is tested before its availability.
    const engine::Product* p = m_StoreController.value()->WithID(productId);
    if (p && p->availableToPurchase) {
        engine::Debug::Log("Purchasing product asychronously: '" + p->definition.id + "'");
        m_StoreController.value()->InitiatePurchase(*p);
    } else {
        engine::Debug::Log(
            "BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase");
    }
}

void IAPManager::OnInitialized(engine::StoreController* controller, engine::ExtensionProvider* extensions) {
    engine::Debug::Log("OnInitialized: PASS");
    m_StoreController = controller;
    m_StoreExtensionProvider = extensions;
}

void IAPManager::OnInitializeFailed(engine::InitializationFailureReason reason) {
    engine::Debug::Log(std::string("OnInitializeFailed InitializationFailureReason:") + engine::ReasonName(reason));
}

// Does no more than log, as a donation unlocks nothing. Complete is returned for an unrecognised
// id too.
engine::PurchaseProcessingResult IAPManager::ProcessPurchase(const engine::PurchaseEventArgs& args) {
    const std::string& id = args.purchasedProduct.definition.id;
    if (id == DONATION_1_DOLLAR)
        engine::Debug::Log("MADE A 1 DOLLAR DONATION");
    else if (id == DONATION_3_DOLLAR)
        engine::Debug::Log("MADE A 3 DOLLAR DONATION");
    else if (id == DONATION_5_DOLLAR)
        engine::Debug::Log("MADE A 5 DOLLAR DONATION");
    else
        engine::Debug::Log("ProcessPurchase: FAIL. Unrecognized product: '" + id + "'");
    return engine::PurchaseProcessingResult::Complete;
}

void IAPManager::OnPurchaseFailed(const engine::Product& product, engine::PurchaseFailureReason reason) {
    engine::Debug::Log("OnPurchaseFailed: FAIL. Product: '" + product.definition.storeSpecificId +
                       "', PurchaseFailureReason: " + engine::ReasonName(reason));
}

// Hidden at the start so that only DonateCompleted brings it up; ThanksClosed hides it again.
void Donate::Start() {
    if (engine::GameObject* t = thanksObj.get()) t->SetActive(false);
}

void Donate::DonateCompleted(const engine::Product&) {
    engine::Debug::Log("PURCHASE COMPLETE");
    if (engine::GameObject* t = thanksObj.get()) t->SetActive(true);
}

void Donate::DonateFailed(const engine::Product&, engine::PurchaseFailureReason) {
    engine::Debug::Log("PURCHASE FAILED");
}

void Donate::ThanksClosed() {
    if (engine::GameObject* t = thanksObj.get()) t->SetActive(false);
}
