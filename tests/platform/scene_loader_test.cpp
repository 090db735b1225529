// Scene files: references by path, ./relative and #id, templates with overrides, and
// broken files that must fail with one message naming the file, the object and the field
// while the game keeps the scene it had.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>
#include "platform/engine.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace {

using namespace engine;
using testsupport::Probe;
namespace fs = std::filesystem;

// Loads scene files into a running engine and checks the objects that come out, then feeds it
// malformed scenes and checks what it leaves alone. The first tests load "Refs" through the
// fixture and compare resolved references with objects looked up by path. The later tests fill a
// temporary content folder, point the engine at it with Reset, load "Good" so that there is a
// scene to keep, and only then try "Broken". A failure is read from three places that must agree:
// the error string, the last load error and the newest log line.
class SceneLoaderTest : public testsupport::EngineFixture {};

// Gives null both when nothing is found at the path and when the object found there has no Probe,
// so a null result does not tell which of the two is missing.
Probe* ProbeAt(const char* path) {
    GameObject* g = Objects::Find(path);
    return g ? g->GetComponent<Probe>() : nullptr;
}

TEST_F(SceneLoaderTest, ReferencesByPathRelativePathAndId) {
    Load("Refs");
    Probe* holder = ProbeAt("/Holder");
    ASSERT_NE(holder, nullptr);
    GameObject* b = Objects::Find("/Targets/B");
    GameObject* c = Objects::Find("/Targets/C");
    ASSERT_TRUE(b && c);
    EXPECT_EQ(holder->label, "holder");
    EXPECT_EQ(holder->target.get(), b) << "a path to an object defined further down";
    // The field wants a Probe while the id names an object, so the loader has to go from the
    // object to its component.
    EXPECT_EQ(holder->other.get(), c->GetComponent<Probe>()) << "#id, the component of the wanted type";
    // The field holds a transform, not an object, so the same kind of path resolves to a different
    // type depending on the field it fills.
    EXPECT_EQ(holder->where.get(), Objects::Find("/Holder/Inner/Deep")->transform()) << "./ from the own object";
    EXPECT_EQ(c->GetComponent<Probe>()->target.get(), Objects::Find("/Targets")) << "../ is the parent";

    // Lists: an inactive object, an id, the own object, a path below an id, a child.
    ASSERT_EQ(holder->targets.size(), 5u);
    // A is checked by its own name and active flag instead of against a lookup: being inactive
    // must not keep it from being a reference target.
    GameObject* a = holder->targets[0].get();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name(), "A");
    EXPECT_FALSE(a->activeSelf());
    EXPECT_EQ(holder->targets[1].get(), c);
    EXPECT_EQ(holder->targets[2].get(), holder->gameObject());
    EXPECT_EQ(holder->targets[3].get(), Objects::Find("/Targets/C/Leaf"));
    EXPECT_EQ(holder->targets[4].get(), Objects::Find("/Holder/Inner"));
}

TEST_F(SceneLoaderTest, TemplatesWithOverrides) {
    Load("Refs");
    GameObject* box = Objects::Find("/Box1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->tag(), "Boxes") << "from the template";
    EXPECT_EQ(box->transform()->localPosition(), (Vec3{5, 0, 0})) << "the instance's own position";
    Probe* p = box->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    // The instance lists a component of a type the template already has, so the two are merged:
    // label and speed stay as the template set them, count becomes 9, and there is still one
    // Probe.
    EXPECT_EQ(p->label, "box") << "kept";
    EXPECT_EQ(p->speed, 2.5f) << "kept";
    EXPECT_EQ(p->count, 9) << "overridden field by field";
    EXPECT_EQ(box->GetComponents<Probe>().size(), 1u) << "merged, not added";
    EXPECT_NE(box->GetComponent<Canvas>(), nullptr) << "a new component type is added";
    ASSERT_EQ(box->transform()->childCount(), 2);
    // Template children come before those the instance adds, so Lid has index 0 and Extra index 1.
    EXPECT_EQ(box->transform()->GetChild(0)->gameObject()->name(), "Lid");
    EXPECT_EQ(box->transform()->GetChild(1)->gameObject()->name(), "Extra");
    // Lid exists in the merged object only because of the template, so references have to be
    // resolved after the template's children are in place.
    EXPECT_EQ(p->where.get(), box->transform()->GetChild(0)) << "an override may point into the template";
    // A reference inside a template belongs to the instance: this Lid points at Box1, and the Lid
    // of Big Box below points at Big Box.
    EXPECT_EQ(ProbeAt("/Box1/Lid")->target.get(), box);

    // A template built on a template: the outer one's name and scale, the inner one's parts.
    GameObject* big = Objects::Find("/Big Box");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->transform()->localScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(big->transform()->localPosition(), (Vec3{1, 0, 0}));
    EXPECT_EQ(big->GetComponent<Probe>()->label, "box");
    EXPECT_EQ(ProbeAt("/Big Box/Lid")->target.get(), big);
    // Box1 and Big Box are the two: the tag also comes through when one template is built on
    // another.
    EXPECT_EQ(Objects::FindGameObjectsWithTag("Boxes").size(), 2u);
}

TEST_F(SceneLoaderTest, LoadedObjectsStartOnTheFirstFrame) {
    Load("Refs");
    Probe* holder = ProbeAt("/Holder");
    Probe* lid = ProbeAt("/Box1/Lid");
    ASSERT_TRUE(holder && lid);
    // Loading builds the objects but does not start them. The first Step does that, for a child
    // that came from a template as well as for a root.
    EXPECT_FALSE(holder->started());
    Step();
    EXPECT_TRUE(holder->started());
    EXPECT_TRUE(lid->started());
}

// ---- broken scene files ----------------------------------------------------------------------

// A content folder of its own: "Good" and "Broken" scenes and one template.
class BrokenSceneTest : public testsupport::EngineFixture {
protected:
    // The folder is filled before Reset points the engine at it, so the index is there whenever
    // the engine reads it. The index lists "Broken", but that file is not written here: each test
    // writes its own text before it tries the load.
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "alpaca-loader-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs the writable buffer of the
        // string, and dir_ can be set only after the call.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "scenes");
        fs::create_directories(dir_ / "templates");
        Write("scenes/index.json", R"({"scenes": ["Good", "Broken"]})");
        Write("scenes/Good.json", R"({"objects": [{"name": "Keeper", "components": [{"type": "TestProbe"}]}]})");
        // Has a Probe and a child, so a case can override a field, as with count, or give an
        // instance a wrong path, as with "./Lidd" next to the real Lid.
        Write("templates/Crate.json",
              R"({"name": "Crate", "components": [{"type": "TestProbe", "label": "crate"}],
                  "children": [{"name": "Lid"}]})");
        engine::EngineConfig cfg = testsupport::TestConfig();
        cfg.contentDir = dir_.string();
        Reset(cfg);
    }
    // The base class finishes first, while the folder still exists. The error_code form of
    // remove_all does not throw for a file that cannot be removed.
    void TearDown() override {
        testsupport::EngineFixture::TearDown();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before a load reads it. Opening it also empties an older file, which lets the loop
    // below reuse Broken.json.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel, std::ios::binary) << text; }
    std::string BrokenFile() const { return (dir_ / "scenes/Broken.json").string(); }
    fs::path dir_;
};

TEST_F(BrokenSceneTest, FailsWithOneMessageAndKeepsTheCurrentScene) {
    struct Case {
        const char* name;
        const char* json;
        const char* path;     // object path in the message
        const char* field;    // field in the message ("" when none)
        const char* problem;  // words of the message itself
    };
    // The expected path includes the parents, as in "/A/B". An instance without a name of its own
    // goes by its template, "/Crate", or "/A/Barrel" even though that template does not exist,
    // while its own name wins when given, "/C2". The field is the bare key for an object and
    // "Type.field" for a component.
    const Case cases[] = {
        {"unknown component type",
         R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}]})", "/A/B",
         "type", "unknown component type 'Nope'"},
        {"component without a type", R"({"objects": [{"name": "A", "components": [{"label": "x"}]}]})", "/A", "type",
         "needs a \"type\""},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "colour": 1}]}]})", "/A",
         "TestProbe.colour", "unknown field"},
        {"text for a number", R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "speed": "fast"}]}]})",
         "/A", "TestProbe.speed", "expected a number"},
        {"fraction for a whole number",
         R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "count": 1.5}]}]})", "/A",
         "TestProbe.count", "expected a whole number"},
        {"number for a flag", R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "flag": 1}]}]})", "/A",
         "TestProbe.flag", "expected true or false"},
        {"short vector", R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "offset": [1, 2]}]}]})",
         "/A", "TestProbe.offset", "expected a list of 3 numbers"},
        {"bad position", R"({"objects": [{"name": "A", "position": [0, "up", 0]}]})", "/A", "position",
         "expected a list of 3 numbers"},
        {"unknown object key", R"({"objects": [{"name": "A", "colour": "red"}]})", "/A", "colour", "unknown key"},
        {"bad active flag", R"({"objects": [{"name": "A", "active": "no"}]})", "/A", "active",
         "expected true or false"},
        {"broken path",
         R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [
                {"type": "TestProbe", "target": "/A/Nowhere"}]}]}]})",
         "/A/B", "TestProbe.target", "broken reference '/A/Nowhere'"},
        {"broken relative path",
         R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "where": "./Missing"}]}]})", "/A",
         "TestProbe.where", "broken reference './Missing'"},
        {"unknown id", R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "target": "#ghost"}]}]})",
         "/A", "TestProbe.target", "broken reference '#ghost'"},
        {"reference to the wrong kind of object",
         R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "other": "/B"}]}, {"name": "B"}]})", "/A",
         "TestProbe.other", "'/B' has no component of the wanted type"},
        {"number for a reference",
         R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "target": 7}]}]})", "/A",
         "TestProbe.target", "expected a reference"},
        {"broken reference in a list",
         R"({"objects": [{"name": "A", "components": [{"type": "TestProbe", "targets": [".", "/Gone"]}]}]})", "/A",
         "TestProbe.targets", "broken reference '/Gone'"},
        {"error in the second root",
         R"({"objects": [{"name": "A"}, {"name": "Z", "components": [{"type": "TestProbe", "speed": true}]}]})", "/Z",
         "TestProbe.speed", "expected a number"},
        {"missing template", R"({"objects": [{"name": "A", "children": [{"template": "Barrel"}]}]})", "/A/Barrel",
         "template", "templates/Barrel.json"},
        {"bad override of a template",
         R"({"objects": [{"template": "Crate", "components": [{"type": "TestProbe", "count": "many"}]}]})", "/Crate",
         "TestProbe.count", "expected a whole number"},
        {"broken reference from a template instance",
         R"({"objects": [{"template": "Crate", "name": "C2", "components": [{"type": "TestProbe", "where": "./Lidd"}]}]})",
         "/C2", "TestProbe.where", "broken reference './Lidd'"},
        {"button binding to an unknown method",
         R"({"objects": [{"name": "Btn", "components": [{"type": "Button", "onClick": [
                {"target": "/Btn", "component": "TestProbe", "method": "Explode"}]}]}]})",
         "/Btn", "Button.onClick", "unknown method 'TestProbe.Explode'"},
        {"button binding argument of the wrong type",
         R"({"objects": [{"name": "Btn", "components": [{"type": "Button", "onClick": [
                {"target": "/Btn", "component": "TestProbe", "method": "Add", "arg": "five"}]}]}]})",
         "/Btn", "Button.onClick", "whole number"},
        {"no object list", R"({"things": []})", "", "", "expected {\"objects\": [...]}"},
        {"not JSON", "{\"objects\": [{\"name\": \"A\",]}", "", "", "parse error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine for each case keeps them apart and starts the frame count again, on which
        // the exact count at the end of the loop depends.
        Reset(engine().config());
        Load("Good");
        // A Ref and not a plain pointer, because the checks below ask it whether the object still
        // exists.
        Ref<GameObject> keeper(Objects::Find("Keeper"));
        ASSERT_TRUE(keeper);
        Step();
        Write("scenes/Broken.json", c.json);
        // Taken after the good load and the step, so that just the lines of the failed load are
        // counted.
        size_t logBefore = engine().log().size();

        std::string error;
        EXPECT_FALSE(engine().LoadSceneNow("Broken", &error));
        // rfind from position 0 can match only at the start, so this means "begins with the file
        // name".
        EXPECT_EQ(error.rfind(BrokenFile() + ": ", 0), 0u) << error;
        if (*c.path) {
            // The separators on both sides make the match exact: ": /A: " is not found in
            // "Broken.json: /A/B: type: unknown component type 'Nope'", but ": /A/B: " is.
            EXPECT_NE(error.find(std::string(": ") + c.path + ": "), std::string::npos) << error;
        }
        if (*c.field) {
            EXPECT_NE(error.find(std::string(": ") + c.field + ": "), std::string::npos) << error;
        }
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(engine().get().lastLoadError(), error);
        // Fatal, because the comparison with the last line means nothing unless that line came
        // from this load.
        ASSERT_EQ(engine().log().size(), logBefore + 1) << "one message";
        EXPECT_EQ(engine().log().back(), error);

        // The game goes on in the scene it had.
        EXPECT_EQ(SceneManager::activeSceneName(), "Good");
        EXPECT_TRUE(keeper);
        Step(2);
        EXPECT_TRUE(keeper);
        // In the case with the error in the second root, A is valid and stands before the faulty
        // Z, so this shows that objects read before the error are not left behind.
        EXPECT_EQ(Objects::Find("A"), nullptr);
        // One step before the failed load and two after it: the failure neither restarts the count
        // nor adds a frame.
        EXPECT_EQ(engine().time().frameCount, 3);
    }
}

TEST_F(BrokenSceneTest, ALoadAskedForInAFrameFailsTheSameWay) {
    Load("Good");
    Write("scenes/Broken.json", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
    EXPECT_FALSE(SceneManager::LoadScene("Broken")) << "outside a frame it is tried at once";
    EXPECT_NE(engine().get().lastLoadError().find("unknown component type 'Nope'"), std::string::npos);
    EXPECT_EQ(SceneManager::activeSceneName(), "Good");

    Ref<GameObject> keeper(Objects::Find("Keeper"));
    bool asked = false;
    // The hook runs in each frame, so the flag stops it once a request is accepted; a second
    // request would fail again and log a second line. It holds the flag by reference and so may
    // run only while this test does.
    engine().get().preUpdateHooks.push_back([&] {
        if (!asked) asked = SceneManager::LoadSceneAsync("Broken");
    });
    // The direct attempt above has already failed and logged, so counting starts after it.
    size_t logBefore = engine().log().size();
    Step(4);
    EXPECT_TRUE(asked) << "the name is known; the file is read when the load applies";
    EXPECT_FALSE(engine().get().hasPendingLoad());
    EXPECT_EQ(engine().log().size(), logBefore + 1);
    EXPECT_EQ(SceneManager::activeSceneName(), "Good");
    EXPECT_TRUE(keeper);
}

TEST_F(BrokenSceneTest, TemplatesThatNameThemselvesStop) {
    // The template names itself, so expanding it without a stop would never end. The load must
    // come back with an error on the template field instead.
    Write("templates/Loop.json", R"({"template": "Loop"})");
    Write("scenes/Broken.json", R"({"objects": [{"template": "Loop"}]})");
    Load("Good");
    std::string error;
    EXPECT_FALSE(engine().LoadSceneNow("Broken", &error));
    EXPECT_NE(error.find("template: bad template reference"), std::string::npos) << error;
}

}  // namespace
