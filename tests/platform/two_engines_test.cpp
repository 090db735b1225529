// Two engines in one process: each has its own objects, handles, single instances and
// class-wide values, each frame runs with its own engine current, and an engine that goes
// puts the one before it back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/registry.h"
#include "platform/engine.h"
#include "progress/level_select.h"
#include "progress/player_settings.h"
#include "support/engine_fixture.h"
#include "util/singleton.h"

namespace {

using namespace engine;

// Notes which engine was current whenever its hooks ran.
class EngineWitness : public Component {
public:
    std::vector<Engine*> seen;
    void Awake() override { seen.push_back(Engine::current()); }
    void Update() override { seen.push_back(Engine::current()); }
    static void reflect(Reflector<EngineWitness>&) {}
};

class OnlyOne : public Zephra::Util::Singleton<OnlyOne> {
public:
    static void reflect(Reflector<OnlyOne>&) {}
};

ClassWide<int> g_counter{7};

std::unique_ptr<Engine> MakeEngine() {
    app::RegisterComponentTypes();
    testsupport::RegisterTestType<EngineWitness>("TwoEnginesWitness");
    testsupport::RegisterTestType<OnlyOne>("TwoEnginesOnlyOne");
    auto e = std::make_unique<Engine>(testsupport::TestConfig());
    std::string error;
    EXPECT_TRUE(e->LoadBuildIndex(&error)) << error;
    return e;
}

TEST(TwoEngines, ObjectsAndHandlesStayWithTheirEngine) {
    auto a = MakeEngine();
    GameObject* inA = a->CreateObject("Shared Name");
    inA->SetTag("Player");
    Ref<GameObject> handleA = inA;
    Ref<Transform> transformA = inA->transform();
    auto b = MakeEngine();
    ASSERT_EQ(Engine::current(), b.get()) << "the engine made last is current";
    GameObject* inB = b->CreateObject("Other");
    Ref<GameObject> handleB = inB;
    EXPECT_EQ(&inA->engine(), a.get());
    EXPECT_EQ(&inB->engine(), b.get());

    // Lookups of one engine never find the other's objects.
    EXPECT_EQ(b->Find("Shared Name"), nullptr);
    EXPECT_EQ(b->FindWithTag("Player"), nullptr);
    EXPECT_EQ(Objects::Find("Shared Name"), nullptr) << "the facades reach the current engine";
    EXPECT_EQ(a->Find("Shared Name"), inA);
    EXPECT_EQ(a->Find("Other"), nullptr);

    // A handle resolves in its own engine only, even where both tables hold the same slot.
    EXPECT_EQ(handleA.get(), nullptr);
    EXPECT_EQ(transformA.get(), nullptr);
    EXPECT_EQ(handleB.get(), inB);
    {
        Engine::Scope inEngineA(*a);
        EXPECT_EQ(handleA.get(), inA);
        EXPECT_EQ(transformA.get(), inA->transform());
        EXPECT_EQ(handleB.get(), nullptr);
        EXPECT_EQ(Objects::Find("Shared Name"), inA);
    }
    EXPECT_EQ(Engine::current(), b.get()) << "a scope puts the engine before it back";

    // Objects made through an engine belong to it, whichever engine is current.
    GameObject* madeInA = a->CreateObject("Made While B Is Current");
    EXPECT_EQ(&madeInA->engine(), a.get());
    EXPECT_EQ(b->Find("Made While B Is Current"), nullptr);
    EXPECT_EQ(a->Find("Made While B Is Current"), madeInA);

    // The engine that goes puts the one before it back; its handles turn null for good.
    b.reset();
    EXPECT_EQ(Engine::current(), a.get());
    EXPECT_EQ(handleB.get(), nullptr);
    EXPECT_EQ(handleA.get(), inA);
    a.reset();
    EXPECT_EQ(Engine::current(), nullptr);
}

TEST(TwoEngines, EachFrameRunsWithItsOwnEngineCurrent) {
    auto a = MakeEngine();
    auto* wa = a->CreateObject("Witness")->AddComponent<EngineWitness>();
    auto b = MakeEngine();
    auto* wb = b->CreateObject("Witness")->AddComponent<EngineWitness>();
    a->Step();
    b->Step();
    a->Step();
    EXPECT_EQ(wa->seen, (std::vector<Engine*>{a.get(), a.get(), a.get()}));
    EXPECT_EQ(wb->seen, (std::vector<Engine*>{b.get(), b.get()}));
    EXPECT_EQ(Engine::current(), b.get()) << "stepping another engine leaves the current one";
    EXPECT_EQ(a->time.frameCount, 2);
    EXPECT_EQ(b->time.frameCount, 1);
}

TEST(TwoEngines, SingleInstancesAndClassWideValuesArePerEngine) {
    auto a = MakeEngine();
    auto* oneA = a->CreateObject("One")->AddComponent<OnlyOne>();
    EXPECT_EQ(OnlyOne::instance(), oneA);
    g_counter = 11;
    UpdateLevelSelectMenu::currentLevel = 4;
    PlayerSettingsController::useArrows = false;

    auto b = MakeEngine();
    EXPECT_EQ(OnlyOne::instance(), nullptr) << "the other engine's instance is not this one's";
    auto* oneB = b->CreateObject("One")->AddComponent<OnlyOne>();
    EXPECT_EQ(OnlyOne::instance(), oneB) << "a second engine's own instance is no duplicate";
    b->Step();
    EXPECT_FALSE(oneB->gameObject()->destroyed());
    EXPECT_EQ(static_cast<int>(g_counter), 7) << "each engine starts from the initial value";
    EXPECT_EQ(UpdateLevelSelectMenu::currentLevel, 0);
    EXPECT_TRUE(PlayerSettingsController::useArrows);
    ++g_counter;
    EXPECT_EQ(static_cast<int>(g_counter), 8);

    {
        Engine::Scope inEngineA(*a);
        EXPECT_EQ(OnlyOne::instance(), oneA);
        EXPECT_EQ(static_cast<int>(g_counter), 11);
        EXPECT_EQ(UpdateLevelSelectMenu::currentLevel, 4);
        EXPECT_FALSE(PlayerSettingsController::useArrows);
    }
    b.reset();
    EXPECT_EQ(static_cast<int>(g_counter), 11);
    EXPECT_EQ(OnlyOne::instance(), oneA);
    // A second copy inside the same engine still removes itself.
    GameObject* dup = a->CreateObject("Second One");
    dup->AddComponent<OnlyOne>();
    a->Step();
    EXPECT_EQ(a->Find("Second One"), nullptr);
    EXPECT_EQ(OnlyOne::instance(), oneA);
}

// Two whole games side by side: a level played in one leaves the other's level as it was.
TEST(TwoEngines, TwoGamesPlayTheirOwnLevels) {
    std::string err;
    app::GameOptions opt;
    opt.scene = "B1";
    auto first = app::CreateGame(opt, err);
    ASSERT_TRUE(first) << err;
    opt.scene = "B2";
    auto second = app::CreateGame(opt, err);
    ASSERT_TRUE(second) << err;
    for (int i = 0; i < 5; ++i) {
        first->Step();
        second->Step();
    }
    EXPECT_EQ(first->activeScene()->name(), "B1");
    EXPECT_EQ(second->activeScene()->name(), "B2");
    GameObject* world1 = first->FindWithTag("WORLD");
    GameObject* world2 = second->FindWithTag("WORLD");
    ASSERT_TRUE(world1 && world2);
    EXPECT_NE(world1, world2);
    EXPECT_EQ(&world1->engine(), first.get());
    EXPECT_EQ(&world2->engine(), second.get());
    second.reset();
    EXPECT_EQ(Engine::current(), first.get());
    first->Step();
    EXPECT_EQ(first->activeScene()->name(), "B1");
}

// A service found by its type, without the Engine class, is the one of the engine asked.
struct TwoEnginesClock {
    int ticks = 0;
};
struct TwoEnginesNeverAdded {};

TEST(TwoEngines, ServicesAreFoundInTheEngineAsked) {
    auto a = MakeEngine();
    TwoEnginesClock* inA = a->AddService(std::make_unique<TwoEnginesClock>());
    auto b = MakeEngine();
    EXPECT_EQ(ServiceOf<TwoEnginesClock>(*a), inA);
    EXPECT_EQ(ServiceOf<TwoEnginesClock>(*b), nullptr) << "b has none of its own";
    EXPECT_EQ(ServiceOf<TwoEnginesNeverAdded>(*a), nullptr);
    EXPECT_EQ(CurrentService<TwoEnginesClock>(), nullptr) << "b is current";
    {
        Engine::Scope scope(*a);
        EXPECT_EQ(CurrentService<TwoEnginesClock>(), inA);
    }
    TwoEnginesClock* inB = b->AddService(std::make_unique<TwoEnginesClock>());
    EXPECT_NE(inB, inA);
    EXPECT_EQ(CurrentService<TwoEnginesClock>(), inB);
    EXPECT_EQ(b->service<TwoEnginesClock>(), inB) << "the engine's own lookup agrees";
    b.reset();
    a.reset();
    EXPECT_EQ(CurrentService<TwoEnginesClock>(), nullptr) << "both engines are gone";
}

}  // namespace
