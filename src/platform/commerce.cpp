/*
 * Plays the part of an advert service, a store and a link opener inside the process.
 * InstallCommerce registers the three with the engine; the adverts and the store share one
 * Mailbox, into which they post their listener calls, and a pre-update hook delivers these later.
 * A purchase goes from InitiatePurchase to a dialog, whose buttons reach LocalStore::Answer
 * through StoreDialog, and from there by mail to the listener. The StoreMode given at installation
 * decides which requests succeed.
 */
#include "platform/commerce.h"

#include <cmath>

#include "platform/engine.h"
#include "platform/ui.h"

namespace engine {

const char* ReasonName(InitializationFailureReason r) {
    switch (r) {
        case InitializationFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
        case InitializationFailureReason::NoProductsAvailable: return "NoProductsAvailable";
        case InitializationFailureReason::AppNotKnown: return "AppNotKnown";
    }
    // Reached only by a value outside the enumerators; with no default case above, a compiler can
    // warn when a new one is left out.
    return "Unknown";
}

const char* ReasonName(PurchaseFailureReason r) {
    switch (r) {
        case PurchaseFailureReason::PurchasingUnavailable: return "PurchasingUnavailable";
        case PurchaseFailureReason::ExistingPurchasePending: return "ExistingPurchasePending";
        case PurchaseFailureReason::ProductUnavailable: return "ProductUnavailable";
        case PurchaseFailureReason::SignatureInvalid: return "SignatureInvalid";
        case PurchaseFailureReason::UserCancelled: return "UserCancelled";
        case PurchaseFailureReason::PaymentDeclined: return "PaymentDeclined";
        case PurchaseFailureReason::DuplicateTransaction: return "DuplicateTransaction";
        case PurchaseFailureReason::Unknown: return "Unknown";
    }
    return "Unknown";
}

// Matches the exact lower-case word; on anything else `out` keeps its former value, so a caller
// can preset a default.
bool ParseStoreMode(const std::string& s, StoreMode& out) {
    if (s == "ok")
        out = StoreMode::Ok;
    else if (s == "decline")
        out = StoreMode::Decline;
    else if (s == "offline")
        out = StoreMode::Offline;
    else
        return false;
    return true;
}

namespace {

// Answers of a real service arrive later, never inside the call that asked; the local ones
// are held for the next frame so game code meets the same order of events.
class Mailbox {
public:
    void Post(Component* owner, std::function<void()> fn) { queue_.push_back({Ref<Component>(owner), std::move(fn)}); }
    void Deliver() {
        // The queue is emptied before any call, so a handler may post again without disturbing
        // this loop; its message waits for the next Deliver. The owner is tested just before its
        // own call, which also covers one destroyed by an earlier message of the same batch.
        auto due = std::move(queue_);
        queue_.clear();
        for (auto& m : due)
            if (m.owner) m.fn();
    }

private:
    struct Message {
        Ref<Component> owner;
        std::function<void()> fn;
    };
    std::vector<Message> queue_;
};

class LocalAdverts final : public AdvertService {
public:
    LocalAdverts(Engine& e, StoreMode mode, Mailbox& mail) : engine_(e), mode_(mode), mail_(mail) {}

    void Initialize(const std::string& gameId, bool testMode, AdvertInitializationListener* listener,
                    Component* owner) override {
        if (!listener) return;
        // Only offline mode fails here; decline concerns purchases, so adverts then work as in ok
        // mode.
        if (mode_ == StoreMode::Offline) {
            mail_.Post(owner, [listener] {
                listener->OnInitializationFailed("INTERNAL_ERROR", "the advert service cannot be reached (offline)");
            });
            return;
        }
        // Set at once, while the listener hears of it at the next delivery: a Load made in between
        // is already accepted.
        initialized_ = true;
        testMode_ = testMode;
        mail_.Post(owner, [listener] { listener->OnInitializationComplete(); });
    }

    void Load(const std::string& placementId) override {
        // One placement is remembered at a time, so a later Load replaces the earlier one.
        if (initialized_) loaded_ = placementId;
    }

    void Show(const std::string& placementId) override {
        // Like a real service: nothing to show before initialisation or without a loaded advert.
        if (!initialized_ || loaded_ != placementId) return;
        if (shown_) return;  // one advert at a time
        std::string err;
        GameObject* ad = engine_.Instantiate("support/test_advert", nullptr, &err);
        if (!ad) {
            engine_.Log("Test advert could not be shown: " + err);
            return;
        }
        // The load is used up only once the advert exists. After a failed Instantiate, or a Show
        // while another advert is up, the placement stays loaded and can be shown later.
        shown_ = ad;
        loaded_.clear();
    }

private:
    Engine& engine_;
    StoreMode mode_;
    Mailbox& mail_;
    bool initialized_ = false, testMode_ = true;
    std::string loaded_;
    Ref<GameObject> shown_;
};

class LocalStore final : public PurchaseService, public StoreController, public ExtensionProvider {
public:
    LocalStore(Engine& e, StoreMode mode, Mailbox& mail) : engine_(e), mode_(mode), mail_(mail) {}

    void Initialize(StoreListener* listener, Component* owner, const ConfigurationBuilder& config) override {
        if (!listener) return;
        // Kept even when offline, since Fail needs both to report on later purchases.
        listener_ = listener;
        owner_ = owner;
        if (mode_ == StoreMode::Offline) {
            mail_.Post(owner, [listener] {
                listener->OnInitializeFailed(InitializationFailureReason::PurchasingUnavailable);
            });
            return;
        }
        // A repeated Initialize replaces the catalogue, so pointers handed out earlier by WithID
        // no longer hold.
        products_.clear();
        for (auto& d : config.products) products_.push_back({d, true});
        // The store is its own controller and extension provider, hence `this` twice.
        mail_.Post(owner, [this, listener] { listener->OnInitialized(this, this); });
    }

    const Product* WithID(const std::string& id) const override {
        // With duplicate ids the first one added wins.
        for (auto& p : products_)
            if (p.definition.id == id) return &p;
        return nullptr;
    }

    void InitiatePurchase(const Product& p) override {
        Product product = p;
        // Declining comes first, so in this mode no dialog opens and nothing becomes pending.
        if (mode_ == StoreMode::Decline) {
            Fail(product, PurchaseFailureReason::UserCancelled);
            return;
        }
        // A dialog that a scene load took away leaves nothing pending.
        if (pending_ && !dialog_) pending_.reset();
        if (pending_) {
            Fail(product, PurchaseFailureReason::ExistingPurchasePending);
            return;
        }
        std::string err;
        GameObject* d = engine_.Instantiate("support/store_dialog", nullptr, &err);
        if (!d) {
            engine_.Log("Store dialog could not be shown: " + err);
            Fail(product, PurchaseFailureReason::PurchasingUnavailable);
            return;
        }
        if (Transform* t = d->transform()->Find("Panel/Message"))
            if (auto* text = t->gameObject()->GetComponent<Text>()) text->text = DialogText(product.definition.id);
        // Dialog and pending product are set together, and only after the dialog was made; a
        // failure above leaves the store free for the next purchase.
        dialog_ = d;
        pending_ = std::make_unique<Product>(product);
    }

    // Closes the dialog and settles the pending purchase. The product is copied out and pending_
    // cleared before anything is posted, so a second press finds nothing pending and cannot answer
    // twice.
    void Answer(bool confirmed) {
        if (GameObject* d = dialog_.get()) engine_.Destroy(d);
        dialog_.reset();
        if (!pending_) return;
        Product product = *pending_;
        pending_.reset();
        if (!confirmed) {
            Fail(product, PurchaseFailureReason::UserCancelled);
            return;
        }
        StoreListener* l = listener_;
        mail_.Post(owner_.get(), [l, product] { l->ProcessPurchase({product}); });
    }

private:
    // Reports a failure by mail, never inside the caller's own call. The message holds its own
    // copy of the product, so it does not depend on the catalogue or on pending_.
    void Fail(const Product& product, PurchaseFailureReason reason) {
        StoreListener* l = listener_;
        if (!l) return;
        mail_.Post(owner_.get(), [l, product, reason] { l->OnPurchaseFailed(product, reason); });
    }

    static std::string DialogText(const std::string& id) {
        // donation_3_dollar -> "$3": the amount is part of the product's name.
        std::string amount;
        // Digits from the whole id are joined, so an id should hold one number: a_1_b_2 would read
        // "$12". Without digits the text becomes "Donate to the game?".
        for (char c : id)
            if (c >= '0' && c <= '9') amount += c;
        return "Donate " + (amount.empty() ? std::string("to the game") : "$" + amount) +
               "?\nThis is a test store:\nnothing is charged.";
    }

    Engine& engine_;
    StoreMode mode_;
    Mailbox& mail_;
    StoreListener* listener_ = nullptr;
    Ref<Component> owner_;
    std::vector<Product> products_;
    std::unique_ptr<Product> pending_;
    Ref<GameObject> dialog_;
};

class LinkOpener final : public LinkService {
public:
    LinkOpener(Engine& e, std::function<bool(const std::string&)> open) : engine_(e), open_(std::move(open)) {}
    void OpenURL(const std::string& url) override {
        engine_.Log("Opening link: " + url);
        // An empty `open_` means links are only logged; a false result from it is logged as a
        // failure.
        if (open_ && !open_(url)) engine_.Log("The link could not be opened.");
    }

private:
    Engine& engine_;
    std::function<bool(const std::string&)> open_;
};

// Held by the engine as a service, so that StoreDialog can look it up and reach Answer, which is
// not part of PurchaseService.
struct Commerce {
    Mailbox mail;
    LocalStore* store = nullptr;  // owned by the engine as its PurchaseService
};

}  // namespace

void InstallCommerce(Engine& e, StoreMode mode, std::function<bool(const std::string&)> openLink) {
    // Added first because the adverts and the store keep references to its mailbox.
    auto* c = e.AddService(std::make_unique<Commerce>());
    e.AddService(std::unique_ptr<AdvertService>(new LocalAdverts(e, mode, c->mail)));
    auto* store = new LocalStore(e, mode, c->mail);
    e.AddService(std::unique_ptr<PurchaseService>(store));
    c->store = store;
    e.AddService(std::unique_ptr<LinkService>(new LinkOpener(e, std::move(openLink))));
    // The one place that delivers mail: without this hook no listener would hear any answer.
    e.preUpdateHooks.push_back([c] { c->mail.Deliver(); });
}

void StoreDialog::Confirm() {
    // Without an installed Commerce service the button does nothing.
    if (auto* c = Engine::current()->service<Commerce>()) c->store->Answer(true);
}

void StoreDialog::Cancel() {
    if (auto* c = Engine::current()->service<Commerce>()) c->store->Answer(false);
}

void TestAdvert::Update() {
    elapsed += Time::deltaTime();
    // Rounded up, so zero appears only when the time is really over: with duration 5, an elapsed
    // 4.2 shows 1, and 5.0 gives 0, which brings the thanks and the close button.
    int left = static_cast<int>(std::ceil(duration - elapsed));
    if (Transform* t = transform()->Find("Countdown"))
        if (auto* text = t->gameObject()->GetComponent<Text>())
            text->text = left > 0 ? "You can close this in " + std::to_string(left) : "Thank you for watching!";
    if (Transform* t = transform()->Find("AdvertCloseButton")) t->gameObject()->SetActive(left <= 0);
}

void TestAdvert::Close() {
    // Checks the time itself rather than relying on the hidden button, as Close can also be called
    // by name through reflection. Once the object is gone, LocalAdverts can show another advert.
    if (elapsed >= duration) Objects::Destroy(gameObject());
}

}  // namespace engine
