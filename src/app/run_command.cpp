// `alpaca run`: plays a scene without a window from an input script and prints the state.
#include "app/run_command.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/game.h"
#include "app/state_dump.h"
#include "platform/backend/screenshot.h"
#include "platform/run_script.h"
#include "platform/ui.h"

namespace app {

namespace fs = std::filesystem;

const char* kRunUsage =
    "usage: alpaca run [--scene NAME | --board FILE [--level N]] [--script FILE|-] [--frames N]\n"
    "                  [--dt SECONDS] [--screen WxH] [--data-dir DIR] [--seed N]\n"
    "                  [--dump FILE|-] [--screenshot FILE.png] [--store ok|decline|offline]\n"
    "Plays a scene without a window, frame by frame, from an input script, then prints the\n"
    "game state as one JSON object.\n"
    "  --scene NAME        scene to start in (default \"Splash Screen\")\n"
    "  --board FILE        build level B<N> from a board file (see --level, default 5)\n"
    "  --script FILE|-     input script (one command a line; '-' reads standard input)\n"
    "  --frames N          frames to run after the script (default 0)\n"
    "  --dt SECONDS        frame time (default 1/60)\n"
    "  --screen WxH        virtual screen size in pixels (default 1080x1920)\n"
    "  --data-dir DIR      folder of the stored settings (default: a new empty temporary folder)\n"
    "  --seed N            random seed (default 1)\n"
    "  --dump FILE|-       where to write the final state (default standard output)\n"
    "  --screenshot FILE   write a PNG of the last frame\n"
    "  --store MODE        how the local test store answers: ok, decline or offline (default ok)\n"
    "Script commands: wait N | down X Y | move X Y | up | tap X Y | quad K |\n"
    "                 key NAME down|up|tap | click PATH | dump\n";

namespace {

bool ReadText(const std::string& path, std::string& out) {
    if (path == "-") {
        std::stringstream ss;
        ss << std::cin.rdbuf();
        out = ss.str();
        return true;
    }
    return engine::ReadTextFile(path, out);
}

// Removes the temporary data folder when the run ends.
struct TempDir {
    std::string path;
    ~TempDir() {
        if (!path.empty()) {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

}  // namespace

void ScriptPlayer::Frame() {
    if (game_)
        game_->Frame();
    else
        engine_.Step();
    if (afterFrame) afterFrame();
}

void ScriptPlayer::PointerTo(engine::Vec2 p) { engine_.input.mousePosition = p; }

// A finger down for one frame, then up for one.
void ScriptPlayer::TapAt(engine::Vec2 p) {
    PointerTo(p);
    engine_.input.SetMouseButton(0, true);
    Frame();
    engine_.input.SetMouseButton(0, false);
    Frame();
}

bool ScriptPlayer::Run(const engine::ScriptCommand& c) {
    using engine::ScriptCommand;
    auto& in = engine_.input;
    float w = static_cast<float>(engine_.screenWidth), h = static_cast<float>(engine_.screenHeight);
    switch (c.kind) {
        case ScriptCommand::Wait:
            for (int i = 0; i < c.frames; ++i) Frame();
            break;
        case ScriptCommand::Down:
            PointerTo({c.x, c.y});
            in.SetMouseButton(0, true);
            Frame();
            break;
        case ScriptCommand::Move:
            PointerTo({c.x, c.y});
            Frame();
            break;
        case ScriptCommand::Up:
            in.SetMouseButton(0, false);
            Frame();
            break;
        case ScriptCommand::Tap:
        case ScriptCommand::Quad: {
            engine::Vec2 p{c.x, c.y};
            if (c.kind == ScriptCommand::Quad) {
                static const float qx[4] = {0.25f, 0.75f, 0.75f, 0.25f}, qy[4] = {0.75f, 0.75f, 0.25f, 0.25f};
                p = {w * qx[c.quadrant], h * qy[c.quadrant]};
            }
            TapAt(p);
            break;
        }
        case ScriptCommand::Key: {
            engine::KeyCode k = engine::KeyFromName(c.key);
            if (c.keyAction == ScriptCommand::KeyDown || c.keyAction == ScriptCommand::KeyTap) {
                in.SetKey(k, true);
                Frame();
            }
            if (c.keyAction == ScriptCommand::KeyUp || c.keyAction == ScriptCommand::KeyTap) {
                in.SetKey(k, false);
                Frame();
            }
            break;
        }
        case ScriptCommand::Click: {
            engine::GameObject* go = engine_.Find(c.path);
            engine::RectTransform* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
            if (!go || !rt) {
                std::cerr << "line " << c.line << ": click: no active user-interface element '" << c.path << "'\n";
                Frame();
                Frame();
                break;
            }
            TapAt(rt->screenRect().center());
            break;
        }
        case ScriptCommand::Dump:
            if (onDump) onDump();
            break;
    }
    return true;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    GameOptions opt;
    std::string scriptPath, dumpPath = "-", screenshot;
    long long frames = 0, seed = opt.seed;
    double dt = opt.deltaTime;
    OptionParser p("alpaca run", kRunUsage);
    GameChoice choice(opt);
    choice.AddTo(p);
    p.Text("--script", scriptPath);
    p.Int("--frames", 0, 100000000, "a whole number", frames);
    p.Float("--dt", 0, 1, "seconds between 0 and 1", dt);
    p.Size("--screen", "1080x1920", opt.screenWidth, opt.screenHeight);
    p.Int("--seed", 0, 4294967295LL, "a whole number", seed);
    p.Text("--dump", dumpPath);
    p.Text("--screenshot", screenshot);
    if (int rc = p.Parse(args, out, err)) return rc == 1 ? 0 : rc;
    if (int rc = choice.Check(p, err)) return rc;
    opt.deltaTime = static_cast<float>(dt);
    opt.seed = static_cast<uint32_t>(seed);
    std::vector<engine::ScriptCommand> script;
    if (!scriptPath.empty()) {
        std::string text, perr;
        if (!ReadText(scriptPath, text)) {
            err << "alpaca run: " << scriptPath << ": cannot read the script\n";
            return 2;
        }
        if (!engine::ParseRunScript(text, scriptPath == "-" ? "<stdin>" : scriptPath, script, perr)) {
            err << "alpaca run: " << perr << "\n";
            return 2;
        }
    }
    TempDir temp;
    if (opt.dataDir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "alpaca-run-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) {
            err << "alpaca run: cannot make a temporary data folder\n";
            return 2;
        }
        opt.dataDir = temp.path = tmpl;
    }
    std::string error;
    auto game = Game::Create(opt, error);
    if (!game) {
        err << "alpaca run: " << error << "\n";
        return 2;
    }
    engine::Engine& e = game->engine();
    ScriptPlayer player(*game);
    player.onDump = [&] { out << DumpState(e).dump() << "\n"; };
    for (auto& c : script) player.Run(c);
    for (long long i = 0; i < frames; ++i) player.Frame();

    std::string state = DumpState(e).dump();
    if (dumpPath == "-") {
        out << state << "\n";
    } else {
        std::ofstream f(dumpPath, std::ios::binary);
        if (!f || !(f << state << "\n")) {
            err << "alpaca run: " << dumpPath << ": cannot write the state\n";
            return 2;
        }
    }
    if (!screenshot.empty()) {
        std::string serr;
        if (!engine::WriteScreenshot(e, screenshot, &serr)) {
            err << "alpaca run: " << serr << "\n";
            return 2;
        }
    }
    out.flush();
    return 0;
}

}  // namespace app
