// The support menu played through the main menu as a player would, with the local test
// store answering each way, and the support button of the level complete screen.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/game_options.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "support/iap_manager.h"
#include "support/scripted_game.h"
#include "support/support_us_between_levels.h"
#include "support/support_us_controller.h"

namespace {

using testing_support::State;

// The game opened at a chosen scene, with the store's behaviour and the random seed picked by the
// test. The constructor cannot return Start()'s result, so a test has to assert ok() before it
// plays anything.
class MenuGame : public testing_support::ScriptedGame {
public:
    explicit MenuGame(engine::StoreMode mode = engine::StoreMode::Ok, uint32_t seed = 1,
                      const std::string& scene = "B0 - Menu") {
        app::GameOptions opt;
        opt.scene = scene;
        opt.store = mode;
        opt.seed = seed;
        Start(opt);
    }
    bool Active(const std::string& path) {
        engine::GameObject* g = engine().Find(path);
        return g && g->activeInHierarchy();
    }
    // A missing button gives a position of 1e9 on both axes, which matches no expected coordinate,
    // so the comparison fails instead of the test crashing on a null pointer.
    engine::Vec2 ButtonPosition() {
        engine::GameObject* g = engine().Find("SupportButt");
        return g ? g->GetComponent<engine::RectTransform>()->anchoredPosition : engine::Vec2{1e9f, 1e9f};
    }
    std::vector<std::string> Log() { return state()["log"].get<std::vector<std::string>>(); }
    // Compares whole log lines, so an expected line must be given exactly, with its punctuation.
    // The state is dumped afresh on each call, so lines logged by direct calls between two scripts
    // are seen too.
    bool Logged(const std::string& line) {
        auto l = Log();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
};

// One game is carried through the whole walk: closed, options, donate, options, closed. Each
// Play() goes on from where the last one ended, so the blocks cannot be reordered. The button
// rests at y -37 while the menu is closed and at y -55 while it is open.
TEST(SupportMenu, PagesFollowTheSupportButtonAndItSlides) {
    MenuGame g;
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\n");
    EXPECT_FALSE(g.Active("SupportUsMenu"));
    EXPECT_FLOAT_EQ(g.ButtonPosition().y, -37);

    g.Play("click SupportButt\nwait 31\n");
    EXPECT_TRUE(g.Active("SupportOptionsMenu"));
    EXPECT_FALSE(g.Active("DonateMenu"));
    EXPECT_FLOAT_EQ(g.ButtonPosition().x, -50);
    EXPECT_FLOAT_EQ(g.ButtonPosition().y, -55);  // half a second later it sits on its goal

    g.Play("click DonateButton\nwait 2\n");
    EXPECT_TRUE(g.Active("DonateMenu"));
    EXPECT_FALSE(g.Active("SupportOptionsMenu"));

    // The support button on the donate page goes back to the options and stays down.
    g.Play("click SupportButt\nwait 31\n");
    EXPECT_TRUE(g.Active("SupportOptionsMenu"));
    EXPECT_FALSE(g.Active("DonateMenu"));
    EXPECT_FLOAT_EQ(g.ButtonPosition().y, -55);

    // The same button now closes the menu, because the options page is showing. From the donate
    // page the previous click only went one page back.
    g.Play("click SupportButt\nwait 31\n");
    EXPECT_FALSE(g.Active("SupportUsMenu"));
    EXPECT_FLOAT_EQ(g.ButtonPosition().y, -37);
}

// Escape on a support page does what the page's own close or back button does: the
// options and thanks pages close, the donate page goes back to the options.
TEST(SupportMenu, EscapeLeavesEachPageAsItsButtonDoes) {
    MenuGame g;
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\nclick SupportButt\nwait 31\n");
    ASSERT_TRUE(g.Active("SupportOptionsMenu"));
    g.Play("key Escape tap\nwait 31\n");
    EXPECT_FALSE(g.Active("SupportUsMenu"));
    // Escape must be used up by the support page; the main menu under it stays the current scene.
    EXPECT_EQ(g.state()["scene"], "B0 - Menu");

    g.Play("click SupportButt\nwait 31\nclick DonateButton\nwait 2\n");
    ASSERT_TRUE(g.Active("DonateMenu"));
    g.Play("key Escape tap\nwait 2\n");
    EXPECT_FALSE(g.Active("DonateMenu"));
    EXPECT_TRUE(g.Active("SupportOptionsMenu"));
}

// One row of the table: how the store behaves, what the player clicks, and which log lines must
// and must not be there afterwards. The lines go through Logged(), so they are exact and complete.
struct StoreCase {
    const char* name;
    engine::StoreMode mode;
    const char* script;  // after the donate page is open
    std::vector<std::string> logged, notLogged;
};

class StoreAnswers : public testing::TestWithParam<StoreCase> {};

// Runs the shared steps up to the donate page, then the row's own script, in a new game for each
// row, so no log line can leak from one outcome into another.
TEST_P(StoreAnswers, EndInTheirLogLinesAndAlwaysThankThePlayer) {
    const StoreCase& c = GetParam();
    MenuGame g(c.mode);
    ASSERT_TRUE(g.ok());
    g.Play(std::string("wait 5\nclick SupportButt\nwait 5\nclick DonateButton\nwait 2\n") + c.script);
    EXPECT_TRUE(g.Active("ThanksImage"));  // whatever the outcome
    for (auto& l : c.logged) EXPECT_TRUE(g.Logged(l)) << l;
    for (auto& l : c.notLogged) EXPECT_FALSE(g.Logged(l)) << l;
    EXPECT_EQ(g.engine().Find("StoreDialog"), nullptr) << "the dialog closes once answered";
}

// Shared by the row that expects this line and by the tests that expect it to be absent. A change
// of wording therefore fails the "confirmed" row instead of letting the absence checks pass for
// the wrong reason.
const char* kMade1 = "MADE A 1 DOLLAR DONATION";
// Only the Ok store puts up a dialog that the script has to answer; the Decline and Offline rows
// just wait after the donate click. The five dollar row also checks that the one dollar line is
// absent, so a mix-up of the amounts is caught.
INSTANTIATE_TEST_SUITE_P(
    Table, StoreAnswers,
    testing::Values(
        StoreCase{"confirmed",
                  engine::StoreMode::Ok,
                  "click Donate1Button\nwait 2\nclick StoreBuyButton\nwait 2\n",
                  {"OnInitialized: PASS", "Purchasing product asychronously: 'donation_1_dollar'", kMade1},
                  {"PURCHASE FAILED"}},
        StoreCase{"five dollars",
                  engine::StoreMode::Ok,
                  "click Donate5Button\nwait 2\nclick StoreBuyButton\nwait 2\n",
                  {"MADE A 5 DOLLAR DONATION"},
                  {kMade1}},
        StoreCase{"cancelled in the dialog",
                  engine::StoreMode::Ok,
                  "click Donate1Button\nwait 2\nclick StoreCancelButton\nwait 2\n",
                  {"OnPurchaseFailed: FAIL. Product: 'donation_1_dollar', PurchaseFailureReason: UserCancelled"},
                  {kMade1}},
        StoreCase{"declining store",
                  engine::StoreMode::Decline,
                  "click Donate3Button\nwait 3\n",
                  {"OnPurchaseFailed: FAIL. Product: 'donation_3_dollar', PurchaseFailureReason: UserCancelled"},
                  {"MADE A 3 DOLLAR DONATION"}},
        StoreCase{"offline",
                  engine::StoreMode::Offline,
                  "click Donate1Button\nwait 2\n",
                  {"OnInitializeFailed InitializationFailureReason:PurchasingUnavailable",
                   "BuyProductID FAIL. Not initialized.",
                   "Advert service initialization failed: INTERNAL_ERROR - the advert service cannot be reached "
                   "(offline)"},
                  {"OnInitialized: PASS", "Purchasing product asychronously: 'donation_1_dollar'"}}),
    [](const testing::TestParamInfo<StoreCase>& i) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name, so "five
        // dollars" becomes "five_dollars". Names must stay distinct after this replacement. The
        // cast is there because isalnum is undefined for negative char values.
        std::string n = i.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(SupportMenu, UnknownProductsAreCompletedAndNamed) {
    MenuGame g;
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\n");
    IAPManager* m = IAPManager::Instance.value();
    ASSERT_NE(m, nullptr);
    // Differs from the real 'donation_1_dollar' only in its capital D, so this also shows that
    // product ids are compared with regard to case. The purchase is still answered with Complete,
    // but no donation line may be logged for it.
    engine::Product odd{{"donation_1_Dollar", "donation_1_Dollar", engine::ProductType::Consumable}, true};
    EXPECT_EQ(m->ProcessPurchase({odd}), engine::PurchaseProcessingResult::Complete);
    m->BuyProductID("donation_100_dollar");
    EXPECT_TRUE(g.Logged("ProcessPurchase: FAIL. Unrecognized product: 'donation_1_Dollar'"));
    EXPECT_TRUE(
        g.Logged("BuyProductID: FAIL. Not purchasing product, either is not found or is not available for purchase"));
    EXPECT_FALSE(g.Logged(kMade1));
}

// Tries to close the advert twice: early, which must have no effect, and again after 300 more
// frames, by which time the countdown must have ended and the close button can be clicked.
TEST(SupportMenu, TestAdvertClosesOnlyAfterItsCountdown) {
    MenuGame g;
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\nclick SupportButt\nwait 5\nclick AdButton\nwait 2\n");
    ASSERT_NE(g.engine().Find("TestAdvert"), nullptr);
    EXPECT_FALSE(g.Active("TestAdvert/AdvertCloseButton"));
    // Close() is called directly because the button is still hidden at this point and a click
    // could not reach it. This tests the advert's own guard and not just the hidden button.
    g.engine().Find("TestAdvert")->GetComponent<engine::TestAdvert>()->Close();
    g.Play("wait 2\n");
    EXPECT_NE(g.engine().Find("TestAdvert"), nullptr) << "closed before the countdown ended";
    g.Play("wait 300\nclick AdvertCloseButton\nwait 2\n");
    EXPECT_EQ(g.engine().Find("TestAdvert"), nullptr);
}

TEST(SupportMenu, ReviewOpensTheStorePageOfTheConfiguredPackage) {
    MenuGame g;
    ASSERT_TRUE(g.ok());
    g.Play("wait 5\nclick SupportButt\nwait 5\nclick ReviewButton\nwait 1\n");
    auto* c = g.engine().Find("SupportUs")->GetComponent<SupportUsController>();
    // Without this check an empty id would still pass, since the expected link below is built from
    // the same field.
    ASSERT_FALSE(c->appID.empty()) << "appID comes from the content settings";
    EXPECT_TRUE(g.Logged("Opening link: market://details?id=" + c->appID));
}

// The script that plays level B5 through to its complete screen, where the between-levels button
// may appear.
std::string Solution() {
    std::string text;
    engine::ReadTextFile(std::string(ALPACA_SOURCE_DIR) + "/content/solutions/B5.script", text);
    return text;
}

// The draw is made once per creation, so count creations over many seeds.
TEST(SupportBetweenLevels, ShowsOnAboutTwoScreensInFive) {
    int shown = 0;
    const int runs = 400;
    // With a chance of two in five, 400 runs give about 160 buttons with a standard deviation near
    // 10. The limits of 132 and 188 lie almost three deviations away on either side. The seeds are
    // fixed at 1 to 400, so the test does not draw new ones on each run.
    for (uint32_t seed = 1; seed <= runs; ++seed) {
        engine::EngineConfig cfg;
        cfg.contentDir = std::string(ALPACA_SOURCE_DIR) + "/tests/data/content";
        cfg.seed = seed;
        engine::Engine e(cfg);
        engine::GameObject* go = e.CreateObject("Support");
        auto* s = go->AddComponent<SupportUsBetweenLevels>();
        e.Step();
        // The first Step() has to have applied the draw: the object stays active exactly when its
        // button is to be shown.
        EXPECT_EQ(go->activeSelf(), s->buttonWillBeShown);
        shown += s->buttonWillBeShown;
    }
    EXPECT_GT(shown, runs * 0.33);
    EXPECT_LT(shown, runs * 0.47);
}

// Goes through seeds until one shows the button, checks that one screen and returns. At two
// chances in five, 39 misses in a row would come up about twice in a billion, so reaching the end
// points to a broken draw and not to bad luck.
TEST(SupportBetweenLevels, BubbleFlashesUntilPressedThenOpensTheMenuPages) {
    // Find a seed whose complete screen carries the button.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        MenuGame g(engine::StoreMode::Ok, seed, "B5");
        ASSERT_TRUE(g.ok());
        g.Play(Solution() + "wait 60\n");
        auto* s = g.engine().Find("SupportUsBetweenLevels");
        if (!s) continue;  // hidden on this screen
        auto* b = s->GetComponent<SupportUsBetweenLevels>();
        auto* bubble = s->transform()->Find("Bubble")->gameObject()->GetComponent<engine::Image>();
        EXPECT_TRUE(b->animateTextBubble);
        const std::string& words =
            s->transform()->Find("Bubble/Words")->gameObject()->GetComponent<engine::Text>()->text;
        // The messages are C strings, so the lambda compares each with a std::string, by its
        // characters. A plain comparison of pointers would say nothing about the text.
        EXPECT_NE(std::find_if(SupportUsBetweenLevels::possibleDonateMessages.begin(),
                               SupportUsBetweenLevels::possibleDonateMessages.end(),
                               [&](const char* m) { return words == m; }),
                  SupportUsBetweenLevels::possibleDonateMessages.end());
        bool first = bubble->enabled();
        // Half a period at 60 frames a second is the period times 30, and two frames are added as
        // a margin: a period of 1 second would wait 32 frames. The starting phase is not known, so
        // the test reads it first and expects the opposite.
        g.Play("wait " + std::to_string(static_cast<int>(b->imageFlashPeriod * 30) + 2) + "\n");
        EXPECT_NE(bubble->enabled(), first) << "flips every half period";
        b->ClickSupportUsBetweenLevels();
        g.Play("wait 120\n");
        EXPECT_FALSE(bubble->enabled());
        EXPECT_FALSE(b->animateTextBubble);
        // Pressing the button and opening the menu are separate calls. This one leaves the level
        // scene that b and bubble belong to, so everything read through them is checked before it.
        b->OpenSupportMenu();
        g.Play("wait 3\n");
        EXPECT_EQ(g.state()["scene"], "B0 - Menu");
        EXPECT_TRUE(g.Active("SupportOptionsMenu"));
        return;
    }
    FAIL() << "no seed showed the support button";
}

}  // namespace
