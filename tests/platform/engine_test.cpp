// The object model and the frame loop as game code sees them: lifecycle order under
// activation changes, destruction, objects made mid-frame, execution order, handles,
// the moved flag, routines, delayed calls, scene loads and hierarchy lookups.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace {

using namespace engine;
using testsupport::Probe;
using Events = std::vector<std::string>;

// Drives the engine frame by frame and compares the exact order of what happens with written-out
// lists. Recorder components append their lifecycle hooks to this shared log, and Walker
// components append the steps of routines and delayed calls, stamped with the frame number. A test
// builds objects, calls Step, then empties the log with TakeEvents, so that the next comparison
// starts from nothing. Actions plugged into the hooks let a test change the scene in the middle of
// a frame. Frames last 0.25 s and the count starts at 0, which is what the expected frame numbers
// rest on.
Events g_events;
// Read by Recorder's field initialiser, so it has to be set before AddComponent; Rec does that and
// puts the question mark back.
std::string g_nextLabel = "?";

void Note(const std::string& s) { g_events.push_back(s); }
// Stamps an event with the current frame: a note made before the first Step ends in "@0", one made
// during it in "@1".
std::string At(const std::string& what) { return what + "@" + std::to_string(Time::frameCount()); }
// Hands over the log and leaves it empty, so a second call straight after returns nothing. Tests
// also call it just to drop events from their preparation.
Events TakeEvents() {
    Events out;
    out.swap(g_events);
    return out;
}
// Keeps the events that end in the suffix, in their order. Pass the colon too: ":Update" leaves
// out "A:LateUpdate", which plain "Update" would let through.
Events Only(const Events& all, const std::string& suffix) {
    Events out;
    for (auto& e : all)
        if (e.size() >= suffix.size() && e.compare(e.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(e);
    return out;
}

// Notes "label:Hook" for every lifecycle hook; a test plugs actions into the hooks.
class Recorder : public Component {
public:
    std::string label = g_nextLabel;  // taken at construction: Awake runs inside AddComponent
    std::function<void(Recorder&)> onStart, onUpdate, onLate;

    void Awake() override { Note(label + ":Awake"); }
    void OnEnable() override { Note(label + ":OnEnable"); }
    void Start() override {
        // The note comes before the plugged-in action, here and in the two frame hooks, so
        // whatever the action causes is logged after the hook that caused it.
        Note(label + ":Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Note(label + ":Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override {
        Note(label + ":LateUpdate");
        if (onLate) onLate(*this);
    }
    void OnDisable() override { Note(label + ":OnDisable"); }
    void OnDestroy() override { Note(label + ":OnDestroy"); }

    static void reflect(Reflector<Recorder>& r) { r.field("label", &Recorder::label); }
};
class EarlyRecorder : public Recorder {
public:
    // A lower number runs earlier: this type goes before plain Recorders and the one with 10 goes
    // after them, whatever the order of creation.
    static void reflect(Reflector<EarlyRecorder>& r) { r.order(-10); }
};
class LateRecorder : public Recorder {
public:
    static void reflect(Reflector<LateRecorder>& r) { r.order(10); }
};

// Runs routines and delayed calls; notes "what@frame".
class Walker : public Component {
public:
    std::function<void(Walker&)> onUpdate;
    bool trace = false;

    void Update() override {
        if (trace) Note("U");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override {
        if (trace) Note("L");
    }
    void Fire() { Note(At("fire")); }

    // Waits after the last tick too, so "done" falls one frame later than it: CountFrames(2)
    // started at frame 0 notes tick@0, tick@1 and done@2. With n = 0 it would note "done" at once.
    Routine CountFrames(int n) {
        for (int i = 0; i < n; ++i) {
            Note(At("tick"));
            co_await NextFrame{};
        }
        Note(At("done"));
    }
    Routine WaitSeconds(float s) {
        Note(At("wait"));
        co_await Seconds{s};
        Note(At("woke"));
    }
    Routine Child() {
        Note(At("c1"));
        co_await NextFrame{};
        Note(At("c2"));
        co_await Seconds{0.5f};
        Note(At("c3"));
    }
    // Awaits the child as a whole: "p2" may not appear until the child has passed both of its own
    // waits and returned.
    Routine Parent() {
        Note(At("p1"));
        co_await Child();
        Note(At("p2"));
    }
    // Ends its own object part-way; the code after the call still runs up to the next wait
    // and may still use the component's own fields.
    std::string afterWord = "after";
    enum class End { Deactivate, Destroy, DestroyImmediate };
    // With waitFirst false the object ends while StartRoutine is still on the stack. The last note
    // is a trap: it shows up in the log if the engine resumes a routine whose object has ended.
    Routine SelfEnd(End how, bool waitFirst) {
        if (waitFirst) co_await NextFrame{};
        Note(At("before"));
        if (how == End::Deactivate) gameObject()->SetActive(false);
        if (how == End::Destroy) Objects::Destroy(gameObject());
        if (how == End::DestroyImmediate) Objects::DestroyImmediate(gameObject());
        Note(At(afterWord));
        co_await NextFrame{};
        Note(At("never"));
    }
    // The child ends the object during its own run, so this outer routine must be dropped with it
    // and not carry on as if the child had returned.
    Routine NestedSelfOff() {
        co_await SelfEnd(End::Deactivate, true);
        Note(At("parent never"));
    }

    // Makes the method reachable by its name, which is how Invoke("Fire", ...) finds it; a name
    // without such an entry is reported in the log.
    static void reflect(Reflector<Walker>& r) { r.method("Fire", &Walker::Fire); }
};

// A component with no per-frame hooks: it must still be started.
class Quiet : public Component {
public:
    void Start() override { Note("quiet:Start"); }
};

class EngineTest : public testsupport::EngineFixture {
protected:
    void SetUp() override {
        testsupport::RegisterTestType<Recorder>("EngineTestRecorder");
        testsupport::RegisterTestType<EarlyRecorder>("EngineTestEarlyRecorder");
        testsupport::RegisterTestType<LateRecorder>("EngineTestLateRecorder");
        testsupport::RegisterTestType<Walker>("EngineTestWalker");
        testsupport::RegisterTestType<Quiet>("EngineTestQuiet");
        EngineFixture::SetUp();
        // Drops whatever was noted during the base set-up, so that a test's first comparison holds
        // its own events alone.
        TakeEvents();
    }
    void TearDown() override {
        EngineFixture::TearDown();
        // Cleared after the base tear-down, because objects destroyed there may still note their
        // hooks, and the log is a global that the next test shares.
        g_events.clear();
    }
    // Awake and OnEnable can run inside AddComponent, so the label has to be waiting in the global
    // before the call; setting it on the returned pointer would be too late for those two notes. A
    // question mark in a log therefore points to a recorder made without this helper.
    template <class R = Recorder> R* Rec(GameObject* go, const std::string& label) {
        g_nextLabel = label;
        R* r = go->AddComponent<R>();
        g_nextLabel = "?";
        return r;
    }
    template <class R = Recorder> R* MakeRec(const std::string& name, GameObject* parent = nullptr) {
        return Rec<R>(Make(name, parent), name);
    }
    Walker* MakeWalker(const std::string& name = "W") { return MakeWith<Walker>(name); }
};

// ---- lifecycle ---------------------------------------------------------------------------

TEST_F(EngineTest, HooksRunInFrameOrder) {
    MakeRec("A");
    MakeRec("B");
    EXPECT_EQ(TakeEvents(), (Events{"A:Awake", "A:OnEnable", "B:Awake", "B:OnEnable"}));
    Step();
    // Phases run across all objects, not object by object: both Starts precede the first Update,
    // and both Updates precede the first LateUpdate. The second frame is the same without the
    // Starts.
    EXPECT_EQ(TakeEvents(), (Events{"A:Start", "B:Start", "A:Update", "B:Update", "A:LateUpdate", "B:LateUpdate"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A:Update", "B:Update", "A:LateUpdate", "B:LateUpdate"}));
}

TEST_F(EngineTest, ComponentWithoutFrameHooksIsStillStarted) {
    Make("Q")->AddComponent<Quiet>();
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"quiet:Start"}));
}

// Only components with per-frame hooks go into the frame's lists.
TEST_F(EngineTest, RegistryKnowsWhichTypesHaveFrameHooks) {
    struct Case {
        const char* name;
        const TypeInfo* type;
        bool update, late;
    };
    auto& reg = TypeRegistry::Get();
    const Case cases[] = {
        {"neither", reg.Of<Quiet>(), false, false},
        {"both", reg.Of<Recorder>(), true, true},
        {"both, inherited", reg.Of<EarlyRecorder>(), true, true},
        {"only LateUpdate", reg.Find("Selectable"), false, true},
        {"only LateUpdate, inherited", reg.Find("Button"), false, true},
        {"engine type without hooks", reg.Find("Canvas"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stops on a type the registry does not know, since the checks below read through the
        // pointer.
        ASSERT_NE(c.type, nullptr);
        EXPECT_EQ(c.type->hasUpdate, c.update);
        EXPECT_EQ(c.type->hasLateUpdate, c.late);
    }
}

TEST_F(EngineTest, AwakeWaitsForTheFirstActivation) {
    GameObject* go = Make("X");
    // Switched off before the component is added; otherwise Awake would run inside AddComponent
    // and there would be nothing left to wait for. The child object is active itself but sits
    // under an inactive parent, which must hold it back as well.
    go->SetActive(false);
    Recorder* r = Rec(go, "X");
    GameObject* kid = Make("K", go);
    Rec(kid, "K");
    Step();
    EXPECT_EQ(TakeEvents(), Events{});
    EXPECT_FALSE(r->started());
    go->SetActive(true);
    // Awake and OnEnable come inside SetActive, paired object by object from the parent down,
    // while Start still waits for the next frame.
    EXPECT_EQ(TakeEvents(), (Events{"X:Awake", "X:OnEnable", "K:Awake", "K:OnEnable"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"X:Start", "K:Start", "X:Update", "K:Update", "X:LateUpdate", "K:LateUpdate"}));
}

TEST_F(EngineTest, DisabledBeforeItsFirstFrameStartsWhenEnabled) {
    Recorder* r = MakeRec("A");
    // Awake and OnEnable have already run when this switches the component off. The frame that
    // follows must neither start it nor forget that its Start is still owed.
    r->SetEnabled(false);
    EXPECT_EQ(TakeEvents(), (Events{"A:Awake", "A:OnEnable", "A:OnDisable"}));
    Step();
    EXPECT_EQ(TakeEvents(), Events{});
    r->SetEnabled(true);
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A:OnEnable", "A:Start", "A:Update", "A:LateUpdate"}));
}

// Parent P with children C and S, grandchild G under C, and a loose root L; all started.
struct Tree {
    GameObject *P, *C, *G, *S, *L;
};

TEST_F(EngineTest, ActivationCascade) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> act;
        Events hooks;    // OnEnable/OnDisable/OnDestroy, in order
        Events updates;  // who updates in the frame after
    };
    // The hooks column is what the action sets off by itself, before any frame runs. Switching
    // walks the tree depth first with the parent ahead of its children: P, C, G, S. Destroying
    // uses that order for the OnDisable calls, and then calls OnDestroy from the leaves up: G, C,
    // S, P.
    const std::vector<Case> cases = {
        {"parent off",
         [](Tree& t) { t.P->SetActive(false); },
         {"P:OnDisable", "C:OnDisable", "G:OnDisable", "S:OnDisable"},
         {"L:Update"}},
        {"parent off and on",
         [](Tree& t) {
             t.P->SetActive(false);
             t.P->SetActive(true);
         },
         {"P:OnDisable", "C:OnDisable", "G:OnDisable", "S:OnDisable", "P:OnEnable", "C:OnEnable", "G:OnEnable",
          "S:OnEnable"},
         {"P:Update", "C:Update", "G:Update", "S:Update", "L:Update"}},
        {"same state twice",
         [](Tree& t) {
             // The second call changes nothing, so no second pair of OnDisable events may follow.
             t.C->SetActive(false);
             t.C->SetActive(false);
         },
         {"C:OnDisable", "G:OnDisable"},
         {"P:Update", "S:Update", "L:Update"}},
        {"an inactive child stays quiet while its parent toggles",
         [](Tree& t) {
             // C's own switch is off before P toggles, so C and G stay out of both the OnDisable
             // and the OnEnable that P causes.
             t.C->SetActive(false);
             t.P->SetActive(false);
             t.P->SetActive(true);
         },
         {"C:OnDisable", "G:OnDisable", "P:OnDisable", "S:OnDisable", "P:OnEnable", "S:OnEnable"},
         {"P:Update", "S:Update", "L:Update"}},
        {"a child comes back under an active parent",
         [](Tree& t) {
             t.C->SetActive(false);
             t.C->SetActive(true);
         },
         {"C:OnDisable", "G:OnDisable", "C:OnEnable", "G:OnEnable"},
         {"P:Update", "C:Update", "G:Update", "S:Update", "L:Update"}},
        {"a disabled component stays quiet through its parent's toggles",
         [](Tree& t) {
             // Switches off one component and not its object. Bringing P back must respect that,
             // so G has no OnEnable and no Update.
             t.G->GetComponent<Recorder>()->SetEnabled(false);
             t.P->SetActive(false);
             t.P->SetActive(true);
         },
         {"G:OnDisable", "P:OnDisable", "C:OnDisable", "S:OnDisable", "P:OnEnable", "C:OnEnable", "S:OnEnable"},
         {"P:Update", "C:Update", "S:Update", "L:Update"}},
        {"moving under an inactive parent and out again",
         [](Tree& t) {
             // L is active itself; it goes quiet purely because its new parent is inactive, and
             // wakes as soon as it is a root again. C and G stay off.
             t.C->SetActive(false);
             t.L->transform()->SetParent(t.C->transform());
             t.L->transform()->SetParent(nullptr);
         },
         {"C:OnDisable", "G:OnDisable", "L:OnDisable", "L:OnEnable"},
         {"P:Update", "S:Update", "L:Update"}},
        {"destroying the parent at once",
         [](Tree& t) { Objects::DestroyImmediate(t.P); },
         {"P:OnDisable", "C:OnDisable", "G:OnDisable", "S:OnDisable", "G:OnDestroy", "C:OnDestroy", "S:OnDestroy",
          "P:OnDestroy"},
         {"L:Update"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so each gets a fresh world; objects left from the case
        // before would add their own events.
        Reset();
        Tree t;
        t.P = Make("P");
        t.C = Make("C", t.P);
        t.G = Make("G", t.C);
        t.S = Make("S", t.P);
        t.L = Make("L");
        // The recorders are added in the order P, C, G, S, L, and the expected Update lists follow
        // that order of creation.
        for (GameObject* g : {t.P, t.C, t.G, t.S, t.L}) Rec(g, g->name());
        // Lets all five start before the action. The later check that no Start appears depends on
        // this frame.
        Step();
        TakeEvents();
        c.act(t);
        Events hooks;
        // Keeps OnEnable, OnDisable and OnDestroy. Matching on ":On" leaves Awake and Start out of
        // the comparison.
        for (auto& e : TakeEvents())
            if (e.find(":On") != std::string::npos) hooks.push_back(e);
        EXPECT_EQ(hooks, c.hooks);
        Step();
        Events frame = TakeEvents();
        EXPECT_EQ(Only(frame, ":Update"), c.updates);
        EXPECT_EQ(Only(frame, ":Start"), Events{}) << "Start runs once per component";
    }
}

TEST_F(EngineTest, UpdateFollowsExecutionOrderThenCreationOrder) {
    MakeRec<LateRecorder>("L");
    MakeRec("D1");
    MakeRec<EarlyRecorder>("E");
    MakeRec("D2");
    Step();
    Events f1 = TakeEvents();
    EXPECT_EQ(Only(f1, ":Update"), (Events{"E:Update", "D1:Update", "D2:Update", "L:Update"}));
    EXPECT_EQ(Only(f1, ":LateUpdate"), (Events{"E:LateUpdate", "D1:LateUpdate", "D2:LateUpdate", "L:LateUpdate"}));
    // Newcomers are merged into the running order, not appended.
    MakeRec("D3");
    // Made last of all, yet it has to run second: its order puts it ahead of the plain recorders,
    // and its age puts it behind E.
    MakeRec<EarlyRecorder>("E2");
    Step();
    EXPECT_EQ(Only(TakeEvents(), ":Update"),
              (Events{"E:Update", "E2:Update", "D1:Update", "D2:Update", "D3:Update", "L:Update"}));
}

// ---- destruction -------------------------------------------------------------------------

TEST_F(EngineTest, DestroyDuringAFrameTakesEffectAtItsEnd) {
    Recorder* a = MakeRec("A");
    Recorder* b = MakeRec("B");
    Ref<Recorder> refB(b);
    Step();
    TakeEvents();
    bool aliveInLateUpdate = false;
    // A runs before B in the frame, so B still has its Update and LateUpdate to come when it is
    // marked. Both must still happen, and the removal follows once the frame's hooks are done. The
    // action unplugs itself because the handle to B is null by the next frame.
    a->onUpdate = [&](Recorder&) {
        Objects::Destroy(refB->gameObject());
        a->onUpdate = nullptr;
    };
    a->onLate = [&](Recorder&) { aliveInLateUpdate = static_cast<bool>(refB); };
    Step();
    EXPECT_EQ(TakeEvents(),
              (Events{"A:Update", "B:Update", "A:LateUpdate", "B:LateUpdate", "B:OnDisable", "B:OnDestroy"}));
    EXPECT_TRUE(aliveInLateUpdate);
    EXPECT_FALSE(refB);
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A:Update", "A:LateUpdate"}));
}

TEST_F(EngineTest, DestroyImmediateDuringAFrameSkipsTheRestOfIt) {
    Recorder* a = MakeRec("A");
    Ref<Recorder> refB(MakeRec("B"));
    Step();
    TakeEvents();
    bool nullAtOnce = false;
    // The counterpart of the test before: B's OnDisable and OnDestroy run inside this call, B
    // never gets its Update, and the handle is already null on the next line.
    a->onUpdate = [&](Recorder& self) {
        Objects::DestroyImmediate(refB->gameObject());
        nullAtOnce = !refB;
        self.onUpdate = nullptr;
    };
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A:Update", "B:OnDisable", "B:OnDestroy", "A:LateUpdate"}));
    EXPECT_TRUE(nullAtOnce);
}

TEST_F(EngineTest, DestroyingItselfFinishesTheFrame) {
    Recorder* a = MakeRec("A");
    // No frame has run yet, so the expected list shows a whole life: the object marked in its
    // first Update still gets LateUpdate before it goes.
    a->onUpdate = [](Recorder& self) { Objects::Destroy(self.gameObject()); };
    Step();
    EXPECT_EQ(TakeEvents(),
              (Events{"A:Awake", "A:OnEnable", "A:Start", "A:Update", "A:LateUpdate", "A:OnDisable", "A:OnDestroy"}));
    Step();
    EXPECT_EQ(TakeEvents(), Events{});
}

TEST_F(EngineTest, DelayedDestroyWaitsForItsTime) {
    GameObject* go = Make("X");
    Ref<GameObject> ref(go);
    // Two frames reach 0.5 s exactly, so the object must go in the frame whose time equals the
    // limit, not in the one after it.
    Objects::Destroy(go, 0.5f);  // time 0, frames are 0.25 s
    Step();
    EXPECT_TRUE(ref) << "at 0.25 s";
    Step();
    EXPECT_FALSE(ref) << "at 0.5 s";
}

TEST_F(EngineTest, DestroyingAComponentLeavesItsObject) {
    GameObject* go = Make("X");
    Recorder* r = Rec(go, "X");
    Ref<Recorder> ref(r);
    Step();
    TakeEvents();
    Objects::Destroy(r);
    Objects::Destroy(r);  // twice is once
    // The request marks the component and no more, so lookups go on finding it until the Step
    // below.
    EXPECT_EQ(go->GetComponent<Recorder>(), r) << "still there until the frame ends";
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"X:Update", "X:LateUpdate", "X:OnDisable", "X:OnDestroy"}));
    EXPECT_FALSE(ref);
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(Objects::Find("X"), go);
}

TEST_F(EngineTest, RefsTurnNullOnceTheirObjectIsDestroyed) {
    GameObject* go = Make("X");
    GameObject* kid = Make("Kid", go);
    Probe* p = go->AddComponent<Probe>();
    Ref<GameObject> rg(go), rk(kid);
    Ref<Probe> rp(p);
    // Made from another handle and typed as the base class; it has to turn null together with the
    // handle it came from.
    Ref<Component> rc(rp);
    Ref<Transform> rt(go->transform());
    Ref<Probe> never;
    EXPECT_FALSE(never);
    // A handle that was never set is null but not dangling. The same call further down gives true
    // for a handle whose object has gone, so the two kinds of null can be told apart.
    EXPECT_FALSE(never.dangling());

    Objects::Destroy(go);
    EXPECT_TRUE(rg && rk && rp && rc && rt) << "until the frame ends";
    Step();
    EXPECT_FALSE(rg);
    // The child was never named in the Destroy call; it goes with its parent.
    EXPECT_FALSE(rk);
    EXPECT_FALSE(rp);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rt);
    EXPECT_TRUE(rg.dangling());
    EXPECT_EQ(rp.get(), nullptr);

    // New objects take the freed slots; the old handles stay null.
    std::vector<GameObject*> fresh;
    // Enough new objects to make reuse of the freed places likely. A handle that compared nothing
    // but the place would now come alive and point to a stranger.
    for (int i = 0; i < 20; ++i) fresh.push_back(Make("N" + std::to_string(i)));
    EXPECT_FALSE(rg);
    EXPECT_FALSE(rt);
    for (GameObject* g : fresh) EXPECT_EQ(Ref<GameObject>(g).get(), g);
}

TEST_F(EngineTest, RefToADestroyedComponentTurnsNullWhileItsObjectLives) {
    GameObject* go = Make("X");
    Ref<Probe> rp(go->AddComponent<Probe>());
    Ref<GameObject> rg(go);
    // Destroys the component alone; its object's handle is the control that must stay valid.
    Objects::Destroy(rp.get());
    Step();
    EXPECT_FALSE(rp);
    EXPECT_TRUE(rg);
}

// ---- objects made during a frame ---------------------------------------------------------

TEST_F(EngineTest, ObjectsMadeDuringUpdateStartOnTheNextFrame) {
    Recorder* a = MakeRec("A");
    Step();
    TakeEvents();
    // N gets Awake and OnEnable at once, inside A's Update, but neither Start nor Update in this
    // frame. In the next frame its Start runs ahead of A's Update, since the Starts come before
    // the frame's Updates.
    a->onUpdate = [this](Recorder& self) {
        MakeRec("N");
        self.onUpdate = nullptr;
    };
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A:Update", "N:Awake", "N:OnEnable", "A:LateUpdate"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"N:Start", "A:Update", "N:Update", "A:LateUpdate", "N:LateUpdate"}));
}

TEST_F(EngineTest, ComponentsAddedInLateUpdateStartOnTheNextFrame) {
    Recorder* a = MakeRec("A");
    Step();
    TakeEvents();
    // Same rule from the last hook of the frame, and with a component added to an object that is
    // already running.
    a->onLate = [this](Recorder& self) {
        Rec(self.gameObject(), "A2");
        self.onLate = nullptr;
    };
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A:Update", "A:LateUpdate", "A2:Awake", "A2:OnEnable"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A2:Start", "A:Update", "A2:Update", "A:LateUpdate", "A2:LateUpdate"}));
}

TEST_F(EngineTest, ObjectsMadeInStartWaitForTheNextFrame) {
    Recorder* a = MakeRec("A");
    // The new object appears while the engine is working through its Starts; it must wait for the
    // next frame and not join the pass under way.
    a->onStart = [this](Recorder&) { MakeRec("S"); };
    TakeEvents();
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"A:Start", "S:Awake", "S:OnEnable", "A:Update", "A:LateUpdate"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"S:Start", "A:Update", "S:Update", "A:LateUpdate", "S:LateUpdate"}));
}

// ---- transforms --------------------------------------------------------------------------

void ExpectNear(Vec3 got, Vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4f);
    EXPECT_NEAR(got.y, want.y, 1e-4f);
    EXPECT_NEAR(got.z, want.z, 1e-4f);
}

TEST_F(EngineTest, MovedFlagFollowsChangesOfTheObjectAndItsAncestors) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> act;
        bool P, C, G, S;  // flags afterwards (S is C's sibling)
    };
    const Vec3 v{1, 2, 3};
    // A change marks the object and everything below it, never its parent or a sibling.
    // Re-parenting counts as a change to the moved object, although it keeps its world place, and
    // leaves the new parent S unmarked. Reading world values marks nothing.
    const std::vector<Case> cases = {
        {"parent position", [&](Tree& t) { t.P->transform()->SetLocalPosition(v); }, true, true, true, true},
        {"parent world move", [&](Tree& t) { t.P->transform()->Translate(v); }, true, true, true, true},
        {"child rotation",
         [](Tree& t) {
             t.C->transform()->SetLocalEulerAngles({0, 90, 0});
         },
         false, true, true, false},
        {"child world rotation", [](Tree& t) { t.C->transform()->SetRotation(Quat::Euler(10, 0, 0)); }, false, true,
         true, false},
        {"grandchild scale",
         [](Tree& t) {
             t.G->transform()->SetLocalScale({2, 2, 2});
         },
         false, false, true, false},
        {"sibling world position", [&](Tree& t) { t.S->transform()->SetPosition(v); }, false, false, false, true},
        {"reading world values",
         [](Tree& t) {
             (void)t.G->transform()->position();
             (void)t.G->transform()->rotation();
         },
         false, false, false, false},
        {"re-parenting the grandchild", [](Tree& t) { t.G->transform()->SetParent(t.S->transform()); }, false, false,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Tree t;
        t.P = Make("P");
        t.C = Make("C", t.P);
        t.G = Make("G", t.C);
        t.S = Make("S", t.P);
        // This test has no loose root, so the field is cleared and left out of the loops.
        t.L = nullptr;
        // Building the tree may itself set the flags, so they are lowered first; what is up
        // afterwards comes from the action.
        for (GameObject* g : {t.P, t.C, t.G, t.S}) g->transform()->hasChanged = false;
        c.act(t);
        EXPECT_EQ(t.P->transform()->hasChanged, c.P) << "P";
        EXPECT_EQ(t.C->transform()->hasChanged, c.C) << "C";
        EXPECT_EQ(t.G->transform()->hasChanged, c.G) << "G";
        EXPECT_EQ(t.S->transform()->hasChanged, c.S) << "S";
    }
}

TEST_F(EngineTest, WorldValuesFollowTheParent) {
    GameObject* p = Make("P");
    GameObject* c = Make("C", p);
    c->transform()->SetLocalPosition({0, 0, 1});
    ExpectNear(c->transform()->position(), {0, 0, 1});  // cached now
    p->transform()->SetLocalPosition({1, 0, 0});
    p->transform()->SetLocalEulerAngles({0, 90, 0});  // +z turns to +x
    // The child's local (0, 0, 1) turns to (1, 0, 0), and the parent's (1, 0, 0) is added. A stale
    // cached value would still read (0, 0, 1).
    ExpectNear(c->transform()->position(), {2, 0, 0});
    p->transform()->SetLocalScale({3, 3, 3});
    // The scale stretches the child's offset from 1 to 3, so x = 1 + 3 = 4; the parent's own place
    // is not scaled.
    ExpectNear(c->transform()->position(), {4, 0, 0});
    ExpectNear(c->transform()->forward(), {1, 0, 0});
}

TEST_F(EngineTest, SetParentKeepsTheWorldPlaceUnlessAskedNot) {
    GameObject* p = Make("P");
    p->transform()->SetLocalPosition({10, 0, 0});
    p->transform()->SetLocalEulerAngles({0, 90, 0});
    p->transform()->SetLocalScale({2, 2, 2});
    GameObject* c = Make("C");
    c->transform()->SetLocalPosition({1, 2, 3});

    // Keeping the world place means the local values have to change: the parent is twice as large
    // and turned by 90 degrees, so the child ends up with half the scale and a counter-rotation to
    // look the same from outside.
    c->transform()->SetParent(p->transform());
    ExpectNear(c->transform()->position(), {1, 2, 3});
    ExpectNear(c->transform()->lossyScale(), {1, 1, 1});
    ExpectNear(c->transform()->forward(), {0, 0, 1});
    // (1,2,3) - (10,0,0), turned back 90 degrees about y, halved.
    ExpectNear(c->transform()->localPosition(), {-1.5f, 1, -4.5f});
    EXPECT_EQ(c->transform()->parent(), p->transform());
    ASSERT_EQ(p->transform()->childCount(), 1);
    EXPECT_EQ(p->transform()->GetChild(0), c->transform());
    EXPECT_EQ(c->Path(), "/P/C");

    c->transform()->SetParent(nullptr);
    ExpectNear(c->transform()->position(), {1, 2, 3});
    ExpectNear(c->transform()->localPosition(), {1, 2, 3});
    EXPECT_EQ(p->transform()->childCount(), 0);

    // With false the local numbers are kept and the world place gives way: the child jumps to
    // where those numbers lead under the moved, turned and doubled parent.
    c->transform()->SetParent(p->transform(), false);
    ExpectNear(c->transform()->localPosition(), {1, 2, 3});
    // (10,0,0) + turn90((2,4,6)) = (10,0,0) + (6,4,-2)
    ExpectNear(c->transform()->position(), {16, 4, -2});

    // No cycles.
    p->transform()->SetParent(c->transform());
    // C is a child of P at this point, so P under C would close a loop. The call leaves P a root.
    EXPECT_EQ(p->transform()->parent(), nullptr);
}

TEST_F(EngineTest, ComponentLookupsThroughTheHierarchy) {
    GameObject* r = Make("R");
    GameObject* a = Make("A", r);
    GameObject* b = Make("B", r);
    GameObject* b1 = Make("B1", b);
    GameObject* c = Make("C", r);
    GameObject* cc = Make("CC", c);
    auto probe = [](GameObject* g, const char* label) {
        Probe* p = g->AddComponent<Probe>();
        p->label = label;
        return p;
    };
    Probe* pa = probe(a, "a");
    Probe* pb1 = probe(b1, "b1");
    Probe* pc = probe(c, "c");
    // A is the first child and has a probe, so from here on a search that forgot to skip inactive
    // objects would return pa and not pb1.
    a->SetActive(false);

    EXPECT_EQ(r->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(r->GetComponentInChildren<Probe>(), pb1) << "depth first, inactive A skipped";
    EXPECT_EQ(r->GetComponentInChildren<Probe>(true), pa);
    EXPECT_EQ(r->GetComponentsInChildren<Probe>(), (std::vector<Probe*>{pb1, pc}));
    EXPECT_EQ(r->GetComponentsInChildren<Probe>(true), (std::vector<Probe*>{pa, pb1, pc}));
    EXPECT_EQ(a->GetComponentInChildren<Probe>(), nullptr) << "an inactive object finds nothing";
    EXPECT_EQ(c->GetComponentInChildren<Probe>(), pc) << "its own component first";

    // The upward search begins at the object itself and then climbs. CC has no probe and gets its
    // parent's, B1 gets its own, and B finds none, because neither it nor R has one and the probe
    // below it does not count.
    EXPECT_EQ(cc->GetComponentInParent<Probe>(), pc);
    EXPECT_EQ(b1->GetComponentInParent<Probe>(), pb1);
    EXPECT_EQ(b->GetComponentInParent<Probe>(), nullptr);
    EXPECT_EQ(pc->GetComponentInChildren<Probe>(), pc);

    pc->SetEnabled(false);
    EXPECT_EQ(c->GetComponent<Probe>(), pc) << "disabled components are still found";
    // Lookup by name stays on the one object, with no climb to the parent that has a probe. It
    // takes the registered name of the component's own type, so the base class name "Component"
    // finds nothing.
    EXPECT_EQ(cc->GetComponentByName("TestProbe"), nullptr);
    EXPECT_EQ(c->GetComponentByName("TestProbe"), pc);
    EXPECT_EQ(c->GetComponentByName("Component"), nullptr);
}

// ---- finding -------------------------------------------------------------------------------

TEST_F(EngineTest, FindByNamePathAndTagSeesActiveObjectsOnly) {
    GameObject* a = Make("A");
    GameObject* b = Make("B", a);
    GameObject* t1 = Make("T1");
    GameObject* t2 = Make("T2");
    t1->SetTag("Goal");
    t2->SetTag("Goal");
    EXPECT_EQ(Objects::Find("B"), b);
    EXPECT_EQ(Objects::Find("/A/B"), b);
    // A path works with or without the leading slash, but with it the first name has to be a root.
    EXPECT_EQ(Objects::Find("A/B"), b);
    EXPECT_EQ(Objects::Find("/B"), nullptr) << "B is no root";
    // Both objects carry the tag; the single lookup gives the one made first, and the list keeps
    // the order of creation.
    EXPECT_EQ(Objects::FindWithTag("Goal"), t1);
    EXPECT_EQ(Objects::FindGameObjectsWithTag("Goal"), (std::vector<GameObject*>{t1, t2}));

    // B's own switch is untouched. It drops out of the search because its parent is inactive.
    a->SetActive(false);
    EXPECT_EQ(Objects::Find("B"), nullptr);
    EXPECT_EQ(Objects::Find("/A/B"), nullptr);
    t1->SetActive(false);
    EXPECT_EQ(Objects::FindWithTag("Goal"), t2);

    // Tag and name may change at any time, and the lookups must follow: the old key finds nothing
    // and the new one finds the object.
    t2->SetTag("Other");
    EXPECT_EQ(Objects::FindWithTag("Goal"), nullptr);
    EXPECT_EQ(Objects::FindWithTag("Other"), t2);
    t2->SetName("Renamed");
    EXPECT_EQ(Objects::Find("T2"), nullptr);
    EXPECT_EQ(Objects::Find("Renamed"), t2);

    Objects::Destroy(t2);
    Step();
    EXPECT_EQ(Objects::FindWithTag("Other"), nullptr);
    EXPECT_EQ(Objects::Find("Renamed"), nullptr);
}

// ---- routines --------------------------------------------------------------------------------

TEST_F(EngineTest, RoutineWaitsOneFrameBetweenUpdateAndLateUpdate) {
    Walker* w = MakeWalker();
    w->trace = true;
    w->StartRoutine(w->CountFrames(2));  // runs at once up to its first wait
    // There has been no Step yet, so the first tick proves that StartRoutine itself runs the body
    // up to its first wait.
    EXPECT_EQ(TakeEvents(), (Events{"tick@0"}));
    Step();
    // The resumed part falls after Update and before LateUpdate of the same frame.
    EXPECT_EQ(TakeEvents(), (Events{"U", "tick@1", "L"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"U", "done@2", "L"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"U", "L"}));
}

TEST_F(EngineTest, RoutineWaitsSeconds) {
    Walker* w = MakeWalker();
    // 0.5 s at 0.25 s a frame is two frames, so it wakes in frame 2. The third Step shows that
    // nothing follows.
    w->StartRoutine(w->WaitSeconds(0.5f));  // at 0 s; frames are 0.25 s
    Step(3);
    EXPECT_EQ(TakeEvents(), (Events{"wait@0", "woke@2"}));

    // Started inside frame 4 (1 s): wakes at the first frame at or past 2 s.
    w->onUpdate = [](Walker& self) {
        self.StartRoutine(self.WaitSeconds(1));
        self.onUpdate = nullptr;
    };
    // Runs frames 4 to 11. The routine starts in frame 4 at 1.0 s and is due at 2.0 s, which is
    // frame 8.
    Step(8);
    EXPECT_EQ(TakeEvents(), (Events{"wait@4", "woke@8"}));
}

TEST_F(EngineTest, NestedRoutineRunsInsideItsParent) {
    Walker* w = MakeWalker();
    w->StartRoutine(w->Parent());
    EXPECT_EQ(TakeEvents(), (Events{"p1@0", "c1@0"}));
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"c2@1"}));  // waits 0.5 s from 0.25 s
    Step(3);
    // The child's wait began at 0.25 s and ends at 0.75 s, frame 3. The parent goes on in that
    // same frame, without losing one to the hand-over.
    EXPECT_EQ(TakeEvents(), (Events{"c3@3", "p2@3"}));
}

TEST_F(EngineTest, RoutinesEndWithTheirComponentOrObject) {
    struct Case {
        const char* name;
        std::function<void(Walker&)> stop;
        std::function<void(Walker&)> resume;  // undo the stop where it can be undone
        Events ticks;                         // after the routine ticked at 0 and 1
    };
    // The ticks column holds what is noted after the stop. It is empty except for the delayed
    // destroy, where the object lives through one more frame and its routine ticks in it.
    const std::vector<Case> cases = {
        {"component disabled", [](Walker& w) { w.SetEnabled(false); }, [](Walker& w) { w.SetEnabled(true); }, {}},
        {"object deactivated",
         [](Walker& w) { w.gameObject()->SetActive(false); },
         [](Walker& w) { w.gameObject()->SetActive(true); },
         {}},
        {"parent deactivated",
         [](Walker& w) { w.transform()->parent()->gameObject()->SetActive(false); },
         [](Walker& w) { w.transform()->parent()->gameObject()->SetActive(true); },
         {}},
        {"StopAllRoutines", [](Walker& w) { w.StopAllRoutines(); }, nullptr, {}},
        {"object destroyed at the frame's end",
         [](Walker& w) { Objects::Destroy(w.gameObject()); },
         nullptr,
         {"tick@2"}},
        {"object destroyed at once", [](Walker& w) { Objects::DestroyImmediate(w.gameObject()); }, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        GameObject* parent = Make("Parent");
        Walker* w = MakeWith<Walker>("W", parent);
        // In the two destroy cases the raw pointer is stale after the Steps, so the handle decides
        // whether there is still a component to resume.
        Ref<Walker> ref(w);
        w->StartRoutine(w->CountFrames(100));
        Step();
        EXPECT_EQ(TakeEvents(), (Events{"tick@0", "tick@1"}));
        c.stop(*w);
        Step(2);
        // Undoing the stop must not revive the routine: it ended with the switch-off and was not
        // paused, so two more frames add no ticks.
        if (ref && c.resume) {
            c.resume(*w);
            Step(2);
        }
        EXPECT_EQ(TakeEvents(), c.ticks);
    }
}

TEST_F(EngineTest, StopRoutineStopsOnlyThatOne) {
    Walker* w = MakeWalker();
    Routine::Handle slow = w->StartRoutine(w->WaitSeconds(10));
    w->StartRoutine(w->CountFrames(3));
    ASSERT_TRUE(slow);
    w->StopRoutine(slow);
    Step(4);
    // The stopped routine had already made its first note; the other one runs through to its end
    // undisturbed.
    EXPECT_EQ(TakeEvents(), (Events{"wait@0", "tick@0", "tick@1", "tick@2", "done@3"}));
}

TEST_F(EngineTest, StartRoutineOnAnInactiveComponentDoesNothing) {
    Walker* w = MakeWalker();
    w->SetEnabled(false);
    // The handle is null and not even "tick@0" is noted: calling CountFrames creates the routine,
    // but its body does not begin until StartRoutine lets it.
    EXPECT_FALSE(w->StartRoutine(w->CountFrames(3)));
    Step(2);
    EXPECT_EQ(TakeEvents(), Events{});
}

TEST_F(EngineTest, RoutineThatEndsItsOwnObject) {
    using End = Walker::End;
    struct Case {
        const char* name;
        End how;
        bool waitFirst;  // false: it ends the object inside StartRoutine itself
    };
    const std::vector<Case> cases = {
        {"deactivates in a frame", End::Deactivate, true},
        {"deactivates on its first run", End::Deactivate, false},
        {"destroys at once in a frame", End::DestroyImmediate, true},
        {"destroys at once on its first run", End::DestroyImmediate, false},
        {"destroys at the frame's end", End::Destroy, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Walker* w = MakeWalker();
        // Everything after the start goes through this handle, because in the destroy cases the
        // walker pointer is stale by then. The raw pointer is used again just in the deactivate
        // cases, where the object lives on.
        Ref<GameObject> obj(w->gameObject());
        Routine::Handle h = w->StartRoutine(w->SelfEnd(c.how, c.waitFirst));
        EXPECT_EQ(static_cast<bool>(h), c.waitFirst) << "a routine that ended itself gives no handle";
        Step(3);
        // The frame in which the object ends: 1 if the routine waited for a frame first, 0 if it
        // ended inside StartRoutine before any Step.
        const std::string f = c.waitFirst ? "1" : "0";
        // "after" has to be there, since a routine is not cut off in the middle of a run. "never"
        // must not be, since the wait that follows is not resumed.
        EXPECT_EQ(TakeEvents(), (Events{"before@" + f, "after@" + f}));
        if (c.how == End::Deactivate) {
            ASSERT_TRUE(obj);
            obj->SetActive(true);
            Step(2);
            EXPECT_EQ(TakeEvents(), Events{}) << "reactivation does not bring it back";
            w->StopRoutine(h);  // a stale handle is harmless
        } else {
            EXPECT_FALSE(obj);
        }
    }
}

TEST_F(EngineTest, NestedRoutineThatDeactivatesItsObjectEndsTheWholeChain) {
    Walker* w = MakeWalker();
    // The child waits one frame and switches the object off in frame 1. Neither the rest of the
    // child nor the parent's note after it may run, and reactivating the object below brings back
    // neither.
    w->StartRoutine(w->NestedSelfOff());
    Step(3);
    EXPECT_EQ(TakeEvents(), (Events{"before@1", "after@1"}));
    w->gameObject()->SetActive(true);
    Step(2);
    EXPECT_EQ(TakeEvents(), Events{});
}

// ---- delayed calls ---------------------------------------------------------------------------

TEST_F(EngineTest, InvokeCallsAMethodByNameAfterItsDelay) {
    Walker* w = MakeWalker();
    w->Invoke("Fire", 0.5f);  // at 0 s
    EXPECT_TRUE(w->IsInvoking("Fire"));
    EXPECT_FALSE(w->IsInvoking("Other"));
    Step();
    EXPECT_EQ(TakeEvents(), Events{});
    Step();
    EXPECT_EQ(TakeEvents(), (Events{"fire@2"}));
    EXPECT_FALSE(w->IsInvoking("Fire"));
    Step(3);
    EXPECT_EQ(TakeEvents(), Events{}) << "once";

    w->Invoke("Fire", 0.25f);
    w->Invoke("Fire", 0.75f);
    // Five frames have passed, so the time is 1.25 s. The two calls are due at 1.5 s and 2.0 s,
    // frames 6 and 8, which shows that calls to the same method wait independently.
    Step(3);
    EXPECT_EQ(TakeEvents(), (Events{"fire@6", "fire@8"}));
}

TEST_F(EngineTest, CancelledOrOrphanedInvokesNeverFire) {
    Walker* w = MakeWalker();
    w->Invoke("Fire", 0.25f);
    w->CancelInvoke();
    EXPECT_FALSE(w->IsInvoking("Fire"));
    Walker* doomed = MakeWalker("Doomed");
    doomed->Invoke("Fire", 0.5f);
    // The object goes at the end of frame 1, at 0.25 s, and the call would have been due in frame
    // 2. Four Steps leave room for a call that outlived its object.
    Objects::Destroy(doomed->gameObject());
    Step(4);
    EXPECT_EQ(TakeEvents(), Events{});
}

TEST_F(EngineTest, InvokeOfAnUnknownMethodIsLogged) {
    Walker* w = MakeWalker();
    w->Invoke("Nope", 0);
    Step();
    ASSERT_FALSE(engine().log().empty());
    // An unknown name does not stop the frame; it leaves a log line with the registered type name
    // and the method name.
    EXPECT_NE(engine().log().back().find("EngineTestWalker.Nope"), std::string::npos) << engine().log().back();
}

// ---- instantiating -----------------------------------------------------------------------------

TEST_F(EngineTest, CopyOfAnObjectPointsInsideItselfAndOutsideAsBefore) {
    GameObject* ext = Make("Ext");
    Probe* extProbe = ext->AddComponent<Probe>();
    GameObject* hidden = Make("Hidden");
    // An inactive object cannot be found by name, so a copy that looked its references up that way
    // would lose this one.
    hidden->SetActive(false);
    GameObject* orig = Make("Orig");
    GameObject* part = Make("Part", orig);
    Probe* p = orig->AddComponent<Probe>();
    p->label = "orig";
    p->speed = 3;
    p->target = part;
    p->other = extProbe;
    p->where = hidden->transform();
    // One entry inside the original and one outside, to check that lists of handles are treated
    // like single ones.
    p->targets = {Ref<GameObject>(part), Ref<GameObject>(ext)};
    orig->transform()->SetLocalPosition({1, 2, 3});

    GameObject* copy = Objects::Instantiate(orig);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Orig(Clone)");
    Transform* copyPart = copy->transform()->Find("Part");
    ASSERT_NE(copyPart, nullptr);
    Probe* cp = copy->GetComponent<Probe>();
    ASSERT_NE(cp, nullptr);
    EXPECT_NE(cp, p);
    EXPECT_EQ(cp->label, "orig");
    EXPECT_EQ(cp->speed, 3);
    // The reference is moved over to the copy's own child; pointing at the original's part would
    // tie the two objects together.
    EXPECT_EQ(cp->target.get(), copyPart->gameObject()) << "inside the copy: the copy's part";
    EXPECT_EQ(cp->other.get(), extProbe) << "outside: the same object as before";
    EXPECT_EQ(cp->where.get(), hidden->transform()) << "inactive targets too";
    ASSERT_EQ(cp->targets.size(), 2u);
    EXPECT_EQ(cp->targets[0].get(), copyPart->gameObject());
    EXPECT_EQ(cp->targets[1].get(), ext);
    ExpectNear(copy->transform()->position(), {1, 2, 3});
    Step();
    // A copy made outside a frame is started like any other new object, in the next one.
    EXPECT_TRUE(cp->started());
}

TEST_F(EngineTest, InstantiateATemplate) {
    GameObject* parent = Make("Parent");
    parent->transform()->SetLocalPosition({0, 10, 0});
    GameObject* box = engine().get().Instantiate("Probe Box", parent->transform());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->name(), "Probe Box(Clone)");
    EXPECT_EQ(box->tag(), "Boxes");
    // The parent stands at y = 10, so the template's own place counts from the parent and
    // contributes (1, 0, 0).
    ExpectNear(box->transform()->position(), {1, 10, 0});
    Transform* lid = box->transform()->Find("Lid");
    ASSERT_NE(lid, nullptr);
    // A reference inside the template leads to this new box, in the same way as within a copied
    // object.
    EXPECT_EQ(lid->gameObject()->GetComponent<Probe>()->target.get(), box);
    EXPECT_EQ(Objects::FindWithTag("Boxes"), box);

    std::string error;
    EXPECT_EQ(engine().get().Instantiate("No Such Thing", nullptr, &error), nullptr);
    // A failed call gives null and names the file it looked for in the error text.
    EXPECT_NE(error.find("templates/No Such Thing.json"), std::string::npos) << error;
}

// ---- scenes --------------------------------------------------------------------------------------

TEST_F(EngineTest, LoadAtOnceOutsideAFrame) {
    EXPECT_TRUE(engine().get().CanLoadScene("Beta"));
    EXPECT_FALSE(engine().get().CanLoadScene("Gamma"));
    EXPECT_EQ(engine().get().BuildIndexOf("Beta"), 1);
    ASSERT_TRUE(SceneManager::LoadScene("Alpha"));
    EXPECT_EQ(SceneManager::activeSceneName(), "Alpha");
    EXPECT_EQ(SceneManager::activeSceneBuildIndex(), 0);
    GameObject* root = Objects::Find("Alpha Root");
    ASSERT_NE(root, nullptr);
    // A reference between two objects of the scene file is resolved once the load returns.
    EXPECT_EQ(Objects::Find("/Alpha Root/Kid")->GetComponent<Probe>()->target.get(), root);
    Ref<GameObject> ref(root);

    // Loads by build index, where 1 is Beta. With no frame running the change is complete on
    // return, so the handle into Alpha is already null.
    ASSERT_TRUE(SceneManager::LoadScene(1));
    EXPECT_EQ(SceneManager::activeSceneName(), "Beta");
    EXPECT_FALSE(ref);
    EXPECT_EQ(Objects::Find("Alpha Root"), nullptr);
    EXPECT_NE(Objects::Find("Beta Root"), nullptr);

    // A scene that cannot be loaded leaves the current one in place, returns false and puts its
    // name in the log.
    EXPECT_FALSE(SceneManager::LoadScene("Gamma"));
    EXPECT_EQ(SceneManager::activeSceneName(), "Beta");
    EXPECT_NE(engine().log().back().find("Gamma"), std::string::npos);
}

// A kept object notes the active scene each frame and asks for a load on frame `loadAt`.
TEST_F(EngineTest, LoadsAskedForDuringAFrame) {
    struct Case {
        const char* name;
        bool async;
        Events scenes;  // what the kept object sees in frames 1..4
    };
    // The request is made in frame 1 in both cases. The plain load is in place for frame 2, while
    // the asynchronous one lets frame 2 pass in the old scene and shows from frame 3.
    const std::vector<Case> cases = {
        {"at once: the next frame", false, {"Alpha", "Beta", "Beta", "Beta"}},
        {"asynchronous: a later frame", true, {"Alpha", "Alpha", "Beta", "Beta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Load("Alpha");
        Ref<GameObject> alphaRoot(Objects::Find("Alpha Root"));
        Walker* keeper = MakeWalker("Keeper");
        // Without this the observer would go with Alpha, and the list of scenes would end at the
        // change.
        Objects::DontDestroyOnLoad(keeper->gameObject());
        Events seen;
        bool async = c.async;
        keeper->onUpdate = [&seen, async](Walker&) {
            seen.push_back(SceneManager::activeSceneName());
            if (Time::frameCount() == 1) {
                if (async)
                    SceneManager::LoadSceneAsync("Beta");
                else
                    SceneManager::LoadScene("Beta");
            }
        };
        Step();
        // One frame has run and the request was made in it, so the old root must outlive the
        // request in both cases.
        EXPECT_TRUE(alphaRoot) << "the old scene finishes its frame";
        Step(3);
        EXPECT_EQ(seen, c.scenes);
        EXPECT_FALSE(alphaRoot);
        EXPECT_FALSE(engine().get().hasPendingLoad());
        EXPECT_NE(Objects::Find("Beta Root"), nullptr);
    }
}

TEST_F(EngineTest, ObjectsKeptAcrossLoads) {
    Load("Alpha");
    GameObject* keep = Make("Keep");
    GameObject* inner = Make("Inner", keep);
    Walker* w = MakeWith<Walker>("Ticker", inner);
    Probe* p = keep->AddComponent<Probe>();
    p->target = Objects::Find("Alpha Root");
    // The walker sits two levels below the root, so the call on the middle object has to reach
    // both up to Keep and down to Ticker.
    Objects::DontDestroyOnLoad(inner);  // keeps the whole root
    Step();
    int updates = 0;
    w->onUpdate = [&updates](Walker&) { ++updates; };
    w->StartRoutine(w->CountFrames(100));
    TakeEvents();

    Load("Beta");
    // Back to the first scene on purpose: there is an Alpha Root again, but it is a new object,
    // and the probe's old handle must not attach itself to it.
    Load("Alpha");
    EXPECT_EQ(Objects::Find("/Keep/Inner/Ticker"), w->gameObject());
    EXPECT_EQ(keep->scene(), engine().get().persistentScene());
    EXPECT_FALSE(p->target) << "it pointed into the scene that went";
    Step(2);
    EXPECT_EQ(updates, 2);
    // The loads take no frames. The routine had ticked at frame 1, before the first load, so the
    // two Steps bring ticks 2 and 3 without a gap or a restart.
    EXPECT_EQ(TakeEvents(), (Events{"tick@2", "tick@3"})) << "its routines go on";
    EXPECT_NE(Objects::Find("Alpha Root"), nullptr);
    EXPECT_NE(Objects::Find("Alpha Root"), p->target.get());
}

}  // namespace
