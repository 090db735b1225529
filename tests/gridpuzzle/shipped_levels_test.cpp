// Every shipped level is played from its recorded solution through the real game and
// must be won with the best rating.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include "app/game.h"
#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/engine.h"

namespace {

std::string Content(const std::string& rel) { return std::string(ALPACA_SOURCE_DIR) + "/content/" + rel; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(ShippedLevels, RecordedSolutionsWinWithTheBestRating) {
    auto levels = nlohmann::json::parse(ReadFile(Content("levels.json")));
    ASSERT_FALSE(levels["levels"].empty());
    for (auto& l : levels["levels"]) {
        int n = l["level"];
        SCOPED_TRACE("level " + std::to_string(n));
        app::GameOptions opt;
        opt.contentDir = Content("");
        opt.scene = "B" + std::to_string(n);
        std::string err;
        auto game = app::CreateGame(opt, err);
        ASSERT_TRUE(game) << err;
        std::vector<engine::ScriptCommand> cmds;
        std::string script = ReadFile(Content(l["solution"].get<std::string>()));
        ASSERT_TRUE(engine::ParseRunScript(script, l["solution"], cmds, err)) << err;
        app::ScriptPlayer player(*game);
        for (auto& c : cmds) player.Run(c);
        for (int i = 0; i < 60; ++i) player.Frame();
        auto s = app::DumpState(*game);
        EXPECT_EQ(s["scene"], "B" + std::to_string(n));
        EXPECT_TRUE(s["won"].get<bool>());
        ASSERT_TRUE(s["complete_screen"].is_object());
        // The last level shows no complete screen: its win rises into the ending.
        EXPECT_EQ(s["complete_screen"]["active"].get<bool>(), n != 26);
        EXPECT_EQ(s["settings"]["ints"]["Level" + std::to_string(n) + "BestScore"], 6);
    }
}

}  // namespace
