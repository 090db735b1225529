// The one purchase manager: registers the three donation products with the purchase service
// and buys them. Donations are consumed at once; nothing is delivered or stored.
#pragma once

#include <string>

#include "platform/commerce.h"
#include "platform/component.h"

class IAPManager : public engine::Component, public engine::StoreListener {
public:
    static constexpr const char* DONATION_1_DOLLAR = "donation_1_dollar";
    static constexpr const char* DONATION_3_DOLLAR = "donation_3_dollar";
    static constexpr const char* DONATION_5_DOLLAR = "donation_5_dollar";

    // Class-wide: a manager created later finds the service already initialised.
    static inline engine::ClassWide<IAPManager*> Instance{nullptr};
    static inline engine::ClassWide<engine::StoreController*> m_StoreController{nullptr};
    static inline engine::ClassWide<engine::ExtensionProvider*> m_StoreExtensionProvider{nullptr};

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void InitializePurchasing();
    bool IsInitialized() const;
    void PurchaseDonation1Dollar() { BuyProductID(DONATION_1_DOLLAR); }
    void PurchaseDonation3Dollar() { BuyProductID(DONATION_3_DOLLAR); }
    void PurchaseDonation5Dollar() { BuyProductID(DONATION_5_DOLLAR); }
    void BuyProductID(const std::string& productId);

    void OnInitialized(engine::StoreController* controller, engine::ExtensionProvider* extensions) override;
    void OnInitializeFailed(engine::InitializationFailureReason reason) override;
    engine::PurchaseProcessingResult ProcessPurchase(const engine::PurchaseEventArgs& args) override;
    void OnPurchaseFailed(const engine::Product& product, engine::PurchaseFailureReason reason) override;

    static void reflect(engine::Reflector<IAPManager>& r) {
        r.method("PurchaseDonation1Dollar", &IAPManager::PurchaseDonation1Dollar)
            .method("PurchaseDonation3Dollar", &IAPManager::PurchaseDonation3Dollar)
            .method("PurchaseDonation5Dollar", &IAPManager::PurchaseDonation5Dollar);
    }
};

// A thank-you object for purchase buttons that report completion themselves.
class Donate : public engine::Component {
public:
    engine::Ref<engine::GameObject> thanksObj;

    void Start() override;
    void DonateCompleted(const engine::Product& product);
    void DonateFailed(const engine::Product& product, engine::PurchaseFailureReason reason);
    void ThanksClosed();

    static void reflect(engine::Reflector<Donate>& r) {
        r.field("thanksObj", &Donate::thanksObj).method("ThanksClosed", &Donate::ThanksClosed);
    }
};
