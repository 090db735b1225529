/*
 * Compares levels.json with the 26 level numbers and registers empty scenes for the gaps.
 */
#include "progress/flow_run.h"

#include "platform/engine.h"

namespace flowtest {

void GameRun::StandInForMissingLevels(const std::string& contentDir) {
    std::ifstream f(contentDir + "/levels.json");
    auto j = nlohmann::json::parse(f, nullptr, false);
    std::set<int> built;
    if (j.is_object())
        for (auto& l : j.value("levels", nlohmann::json::array()))
            if (l.contains("board") && l.contains("level")) built.insert(l["level"].get<int>());
    // If level 7's entry lacks "board", B7 is registered here.
    for (int n = 1; n <= 26; ++n)
        if (!built.count(n))
            game_->RegisterBuiltScene("B" + std::to_string(n),
                                      [](engine::Engine&, engine::Scene&, std::string&) { return true; });
}

}  // namespace flowtest
