// `alpaca keys --level N`: turns a level's recorded tap solution into a key script for the
// direct-control mode. It plays the tap solution to learn the cells the alpaca passes, then
// steers the direct-control player there with held keys, watching where it stands, and
// prints the keys it pressed as an `alpaca run` script (at the default frame time).
#include "app/keys_command.h"
#include "platform/engine.h"

#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>
#include "app/game.h"
#include "app/run_command.h"
#include "app/state_dump.h"
#include "platform/run_script.h"

namespace app {

namespace {

using State = nlohmann::ordered_json;

struct Step {
    enum Kind { Turn, Move, Carry } kind;
    int dir = 0;                // quadrant 0..3
    std::array<int, 3> cell{};  // for moves: where the alpaca ends
};

const char* kKeyOfQuadrant[4] = {"A", "W", "D", "S"};
// The direct-control facing (PosZ 0, NegZ 1, PosX 2, NegX 3) of each tap quadrant.
const int kFacingOfQuadrant[4] = {3, 0, 2, 1};

std::array<int, 3> CellOf(const State& s) {
    return {s["alpaca"]["cell"][0].get<int>(), s["alpaca"]["cell"][1].get<int>(), s["alpaca"]["cell"][2].get<int>()};
}

// The steps of the tap solution, read off the tap game as it plays.
bool TapSteps(const GameOptions& base, const std::vector<engine::ScriptCommand>& script, std::vector<Step>& steps,
              std::string& error) {
    GameOptions opt = base;
    opt.mode = "tap";
    auto game = CreateGame(opt, error);
    if (!game) return false;
    ScriptPlayer p(*game);
    State before = DumpState(*game);
    for (size_t i = 0; i < script.size(); ++i) {
        p.Run(script[i]);
        if (script[i].kind == engine::ScriptCommand::Wait) continue;
        // The step's effect shows once its wait is over.
        if (i + 1 < script.size() && script[i + 1].kind == engine::ScriptCommand::Wait) p.Run(script[++i]);
        State after = DumpState(*game);
        if (after["alpaca"].is_null() || before["alpaca"].is_null()) break;
        if (script[i].kind == engine::ScriptCommand::Click ||
            (i > 0 && script[i - 1].kind == engine::ScriptCommand::Click)) {
            steps.push_back({Step::Carry});
        } else if (CellOf(after) != CellOf(before)) {
            steps.push_back({Step::Move, after["alpaca"]["dir"].get<int>(), CellOf(after)});
        } else if (after["alpaca"]["dir"] != before["alpaca"]["dir"]) {
            steps.push_back({Step::Turn, after["alpaca"]["dir"].get<int>()});
        }
        before = after;
    }
    return true;
}

class Recorder {
public:
    Recorder(engine::Engine& e, std::ostream& out) : e_(e), player_(e), out_(out) {}

    void Frames(int n) {
        for (int i = 0; i < n; ++i) player_.Frame();
        pendingWait_ += n;
    }
    void Key(const std::string& k, bool down) {
        FlushWait();
        engine::ScriptCommand c;
        c.kind = engine::ScriptCommand::Key;
        c.key = k;
        c.keyAction = down ? engine::ScriptCommand::KeyDown : engine::ScriptCommand::KeyUp;
        player_.Run(c);
        out_ << "key " << k << (down ? " down" : " up") << "\n";
    }
    void Tap(const std::string& k) {
        Key(k, true);
        Key(k, false);
    }
    void FlushWait() {
        if (pendingWait_ > 0) out_ << "wait " << pendingWait_ << "\n";
        pendingWait_ = 0;
    }
    State state() { return DumpState(e_); }
    // Waits until the player stands still (at most `limit` frames).
    void Settle(int limit = 120) {
        for (int i = 0; i < limit; ++i) {
            State s = state();
            if (s["alpaca"].is_null() || (!s["alpaca"]["walking"].get<bool>() && !s["alpaca"]["falling"].get<bool>()))
                break;
            Frames(1);
        }
        Frames(2);
    }

private:
    engine::Engine& e_;
    ScriptPlayer player_;
    std::ostream& out_;
    int pendingWait_ = 0;
};

// Whether to let go now: a glide goes on for one frame after the key is released, so the
// key comes up when the middle of the cell is at most one frame's glide ahead.
bool Near(const State& s, const std::array<int, 3>& cell, int quadrant) {
    static const float ax[4] = {-1, 0, 1, 0}, az[4] = {0, 1, 0, -1};
    const auto& p = s["alpaca"]["position"];
    float ahead = (cell[0] - p[0].get<float>()) * ax[quadrant] + (cell[2] - p[2].get<float>()) * az[quadrant];
    return ahead <= 4.5f / 60.0f;
}

}  // namespace

bool RecordKeyScript(const GameOptions& base, const std::string& tapScript, std::string& keys, std::string& error) {
    std::vector<engine::ScriptCommand> script;
    if (!engine::ParseRunScript(tapScript, "solution", script, error)) return false;
    std::vector<Step> steps;
    if (!TapSteps(base, script, steps, error)) return false;
    GameOptions opt = base;
    opt.mode = "direct";
    auto game = CreateGame(opt, error);
    if (!game) return false;
    std::ostringstream out;
    Recorder r(*game, out);
    const std::string level = game->activeScene()->name();
    r.Frames(5);
    auto playing = [&] {
        return game->activeScene()->name() == level && game->settings.GetInt("LevelPassed") < game->BuildIndexOf(level);
    };
    for (size_t i = 0; i < steps.size() && playing(); ++i) {
        const Step& st = steps[i];
        if (st.kind == Step::Carry) {
            r.Tap("Space");
            r.Frames(3);
            continue;
        }
        const char* key = kKeyOfQuadrant[st.dir];
        // A press toward a new direction turns (or climbs a block at once).
        if (r.state()["alpaca"]["dir"].get<int>() != kFacingOfQuadrant[st.dir]) {
            r.Tap(key);
            r.Settle();
        }
        if (st.kind == Step::Turn) continue;
        // A move: a press toward the cell climbs, steps or starts a glide that is held until
        // the player stands in the cell's middle.
        for (int attempt = 0; attempt < 3 && playing() && CellOf(r.state()) != st.cell; ++attempt) {
            r.Key(key, true);
            for (int f = 0; f < 300 && playing(); ++f) {
                State s = r.state();
                if (CellOf(s) == st.cell && (Near(s, st.cell, st.dir) || !s["alpaca"]["walking"].get<bool>())) break;
                r.Frames(1);
            }
            r.Key(key, false);
            r.Settle();
        }
        if (!playing()) break;
        if (CellOf(r.state()) != st.cell) {
            State s = r.state();
            error = "step " + std::to_string(i + 1) + ": the player did not reach the cell [" +
                    std::to_string(st.cell[0]) + "," + std::to_string(st.cell[1]) + "," + std::to_string(st.cell[2]) +
                    "]; it stands at " + s["alpaca"]["position"].dump();
            // What was pressed so far, for the one who adds the level.
            error += "\n" + out.str();
            return false;
        }
    }
    r.Frames(30);
    r.FlushWait();
    // A win stores the level as passed (the next level may not be shipped yet).
    bool passed = game->settings.GetInt("LevelPassed") >= game->BuildIndexOf(level);
    if (game->activeScene()->name() == level && !passed) {
        error = "the keys did not win the level\n" + out.str();
        return false;
    }
    keys = out.str();
    return true;
}

int KeysCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    int level = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--level" && i + 1 < args.size())
            level = std::atoi(args[++i].c_str());
        else {
            err << "usage: alpaca keys --level N   (a key script for the direct-control mode from the tap solution)\n";
            return 2;
        }
    }
    if (level < 1 || level > 26) {
        err << "alpaca keys: --level takes a level number from 1 to 26\n";
        return 2;
    }
    GameOptions opt;
    opt.scene = "B" + std::to_string(level);
    std::string solution, keys, error;
    std::string path = DefaultContentDir() + "/solutions/B" + std::to_string(level) + ".script";
    if (!engine::ReadTextFile(path, solution)) {
        err << "alpaca keys: " << path << ": cannot read the tap solution\n";
        return 2;
    }
    if (!RecordKeyScript(opt, solution, keys, error)) {
        err << "alpaca keys: level " << level << ": " << error << "\n";
        return 1;
    }
    out << "# B" << level << " in direct control, from the tap solution (alpaca keys --level " << level << ")\n"
        << keys;
    return 0;
}

}  // namespace app
