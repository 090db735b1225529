// Adverts, in-app purchases and store links behind small interfaces. The game ships only
// local implementations: a test advert of our own, a store dialog that asks before it
// "buys", and a link opener. Nothing is ever charged, stored or unlocked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/reflect.h"

namespace engine {

class Engine;

// ---- adverts ----

struct AdvertInitializationListener {
    virtual ~AdvertInitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(const std::string& error, const std::string& message) = 0;
};

class AdvertService {
public:
    virtual ~AdvertService() = default;
    // `owner` is the component behind `listener`: no call reaches a destroyed one.
    virtual void Initialize(const std::string& gameId, bool testMode, AdvertInitializationListener* listener,
                            Component* owner) = 0;
    virtual void Load(const std::string& placementId) = 0;
    virtual void Show(const std::string& placementId) = 0;
};

// ---- purchases ----

enum class ProductType { Consumable, NonConsumable, Subscription };
enum class InitializationFailureReason { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
enum class PurchaseFailureReason {
    PurchasingUnavailable,
    ExistingPurchasePending,
    ProductUnavailable,
    SignatureInvalid,
    UserCancelled,
    PaymentDeclined,
    DuplicateTransaction,
    Unknown
};
enum class PurchaseProcessingResult { Complete, Pending };
const char* ReasonName(InitializationFailureReason r);
const char* ReasonName(PurchaseFailureReason r);

struct ProductDefinition {
    std::string id;
    std::string storeSpecificId;
    ProductType type = ProductType::Consumable;
};

struct Product {
    ProductDefinition definition;
    bool availableToPurchase = true;
};

struct PurchaseEventArgs {
    Product purchasedProduct;
};

class StoreController {
public:
    virtual ~StoreController() = default;
    virtual const Product* WithID(const std::string& id) const = 0;
    virtual void InitiatePurchase(const Product& p) = 0;
};

// Platform-specific extras a real store hands over; the local store has none to offer.
class ExtensionProvider {
public:
    virtual ~ExtensionProvider() = default;
};

struct ConfigurationBuilder {
    std::string module = "standard";
    std::vector<ProductDefinition> products;
    ConfigurationBuilder& AddProduct(const std::string& id, ProductType t) {
        products.push_back({id, id, t});
        return *this;
    }
};

struct StoreListener {
    virtual ~StoreListener() = default;
    virtual void OnInitialized(StoreController* controller, ExtensionProvider* extensions) = 0;
    virtual void OnInitializeFailed(InitializationFailureReason reason) = 0;
    virtual PurchaseProcessingResult ProcessPurchase(const PurchaseEventArgs& args) = 0;
    virtual void OnPurchaseFailed(const Product& product, PurchaseFailureReason reason) = 0;
};

class PurchaseService {
public:
    virtual ~PurchaseService() = default;
    virtual void Initialize(StoreListener* listener, Component* owner, const ConfigurationBuilder& config) = 0;
};

// ---- links ----

class LinkService {
public:
    virtual ~LinkService() = default;
    virtual void OpenURL(const std::string& url) = 0;
};

// ---- the local implementations ----

// How the local store answers: ok (asks the player, then buys), decline (every purchase is
// cancelled by the user), offline (initialisation fails).
enum class StoreMode { Ok, Decline, Offline };
bool ParseStoreMode(const std::string& s, StoreMode& out);

// Installs the local advert, purchase and link services. `openLink` does what opening a link
// means for this front-end (the desktop's browser, or nothing); every link is logged either way.
void InstallCommerce(Engine& e, StoreMode mode, std::function<bool(const std::string&)> openLink);

// The store dialog's buttons and the test advert's close button land here.
class StoreDialog : public Component {
public:
    void Confirm();
    void Cancel();
    static void reflect(Reflector<StoreDialog>& r) {
        r.method("Confirm", &StoreDialog::Confirm).method("Cancel", &StoreDialog::Cancel);
    }
};

class TestAdvert : public Component {
public:
    float duration = 5;  // seconds before the advert may be closed
    float elapsed = 0;
    void Update() override;
    void Close();
    static void reflect(Reflector<TestAdvert>& r) {
        r.field("duration", &TestAdvert::duration).method("Close", &TestAdvert::Close);
    }
};

}  // namespace engine
