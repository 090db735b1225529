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
#include "platform/file_io.h"
#include "platform/run_script.h"
#include "platform/ui.h"

namespace app {

namespace fs = std::filesystem;

const char* kRunUsage =
    "usage: alpaca run [--scene NAME | --board FILE [--level N]] [--script FILE|-] [--frames N]\n"
    "                  [--dt SECONDS] [--screen WxH] [--content DIR] [--data-dir DIR] [--seed N]\n"
    "                  [--dump FILE|-] [--screenshot FILE.png]\n"
    "Plays a scene without a window, frame by frame, from an input script, then prints the\n"
    "game state as one JSON object.\n"
    "  --scene NAME        scene to start in (default \"Splash Screen\")\n"
    "  --board FILE        build level B<N> from a board file (see --level, default 5)\n"
    "  --script FILE|-     input script (one command a line; '-' reads standard input)\n"
    "  --frames N          frames to run after the script (default 0)\n"
    "  --dt SECONDS        frame time (default 1/60)\n"
    "  --screen WxH        virtual screen size in pixels (default 1080x1920)\n"
    "  --content DIR       a content folder to use instead of the game's own\n"
    "  --data-dir DIR      folder of the stored settings (default: a new empty temporary folder)\n"
    "  --seed N            random seed (default 1)\n"
    "  --dump FILE|-       where to write the final state (default standard output)\n"
    "  --screenshot FILE   write a PNG of the last frame\n"
    "Script commands: wait N | down X Y | move X Y | up | tap X Y | quad K |\n"
    "                 key NAME down|up|tap | click PATH | dump\n";

namespace {

bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParseFloat(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (errno || *end) return false;
    out = v;
    return true;
}

bool ReadText(const std::string& path, std::string& out, std::string& error) {
    if (path == "-") return engine::ReadInputStream(0, "<stdin>", out, error);
    return engine::ReadInputFile(path, out, error);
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

bool ParseScreenSize(const std::string& s, int& w, int& h) {
    auto x = s.find('x');
    if (x == std::string::npos) return false;
    long long a, b;
    if (!ParseInt(s.substr(0, x), 16, 16384, a) || !ParseInt(s.substr(x + 1), 16, 16384, b)) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

void ScriptPlayer::Frame() {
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
    long long frames = 0;
    bool haveScene = false, haveLevel = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << kRunUsage;
            return 0;
        }
        auto value = [&](std::string& v) {
            if (i + 1 >= args.size()) {
                err << "alpaca run: " << a << " needs a value\n";
                return false;
            }
            v = args[++i];
            return true;
        };
        std::string v;
        if (a == "--scene") {
            if (!value(v)) return 2;
            opt.scene = v;
            haveScene = true;
        } else if (a == "--board") {
            if (!value(v)) return 2;
            opt.boardFile = v;
        } else if (a == "--level") {
            long long n;
            if (!value(v)) return 2;
            if (!ParseInt(v, 1, 26, n)) {
                err << "alpaca run: --level takes a level number from 1 to 26, not '" << v << "'\n";
                return 2;
            }
            opt.level = static_cast<int>(n);
            haveLevel = true;
        } else if (a == "--script") {
            if (!value(scriptPath)) return 2;
        } else if (a == "--frames") {
            if (!value(v)) return 2;
            if (!ParseInt(v, 0, 100000000, frames)) {
                err << "alpaca run: --frames takes a whole number, not '" << v << "'\n";
                return 2;
            }
        } else if (a == "--dt") {
            double d;
            if (!value(v)) return 2;
            if (!ParseFloat(v, d) || d <= 0 || d > 1) {
                err << "alpaca run: --dt takes seconds between 0 and 1, not '" << v << "'\n";
                return 2;
            }
            opt.deltaTime = static_cast<float>(d);
        } else if (a == "--screen") {
            if (!value(v)) return 2;
            if (!ParseScreenSize(v, opt.screenWidth, opt.screenHeight)) {
                err << "alpaca run: --screen takes WxH, for example 1080x1920, not '" << v << "'\n";
                return 2;
            }
        } else if (a == "--content") {
            if (!value(opt.contentDir)) return 2;
            std::string why;
            if (!CheckContentDir(opt.contentDir, why)) {
                err << "alpaca run: " << why << "\n";
                return 2;
            }
        } else if (a == "--data-dir") {
            if (!value(opt.dataDir)) return 2;
        } else if (a == "--seed") {
            long long n;
            if (!value(v)) return 2;
            if (!ParseInt(v, 0, 4294967295LL, n)) {
                err << "alpaca run: --seed takes a whole number, not '" << v << "'\n";
                return 2;
            }
            opt.seed = static_cast<uint32_t>(n);
        } else if (a == "--dump") {
            if (!value(dumpPath)) return 2;
        } else if (a == "--screenshot") {
            if (!value(screenshot)) return 2;
        } else {
            err << "alpaca run: unknown option '" << a << "' (see alpaca run --help)\n";
            return 2;
        }
    }
    if (haveScene && !opt.boardFile.empty()) {
        err << "alpaca run: give either --scene or --board, not both\n";
        return 2;
    }
    if (haveLevel && opt.boardFile.empty()) {
        err << "alpaca run: --level goes with --board\n";
        return 2;
    }
    std::vector<engine::ScriptCommand> script;
    if (!scriptPath.empty()) {
        std::string text, perr;
        if (!ReadText(scriptPath, text, perr)) {
            err << "alpaca run: " << perr << "\n";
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
    auto game = CreateGame(opt, error);
    if (!game) {
        err << "alpaca run: " << error << "\n";
        return 2;
    }
    engine::Engine& e = *game;
    ScriptPlayer player(e);
    player.onDump = [&] { out << DumpStateText(e) << "\n"; };
    for (auto& c : script) player.Run(c);
    for (long long i = 0; i < frames; ++i) player.Frame();

    std::string state = DumpStateText(e);
    if (dumpPath == "-") {
        out << state << "\n";
        out.flush();
        if (!out) {
            err << "alpaca run: cannot write the state to standard output\n";
            return 2;
        }
    } else {
        std::string why;
        if (!engine::WriteOutputFile(dumpPath, state + "\n", why)) {
            err << "alpaca run: " << why << "; the state was not written\n";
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
