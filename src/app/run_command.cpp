// `alpaca run`: plays a scene without a window from an input script and prints the state.
#include "app/run_command.h"
#include "platform/engine.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/game.h"
#include "app/state_dump.h"
#include "gridpuzzle/hint_search.h"
#include "platform/backend/screenshot.h"
#include "platform/file_io.h"
#include "platform/run_script.h"
#include "platform/ui.h"

namespace app {

namespace fs = std::filesystem;

// The defaults quoted here are plain text. The working values sit in GameOptions and at the top of
// RunCommand, so a changed default has to be edited in both places.
const char* kRunUsage =
    "usage: alpaca run [--scene NAME | --board FILE [--level N]] [--script FILE|-] [--frames N]\n"
    "                  [--dt SECONDS] [--screen WxH] [--content DIR] [--data-dir DIR] [--seed N]\n"
    "                  [--dump FILE|-] [--screenshot FILE.png] [--store ok|decline|offline]\n"
    "                  [--mode tap|direct]\n"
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
    "  --store MODE        how the local test store answers: ok, decline or offline (default ok)\n"
    "  --mode tap|direct   build levels as the tap puzzle or for keys (default: the stored choice, else tap)\n"
    "Script commands: wait N | down X Y | move X Y | up | tap X Y | quad K |\n"
    "                 key NAME down|up|tap | pad BUTTON down|up|tap | click PATH | dump\n"
    "Keys: W A S D R Z H Space Return Backspace Escape Up Down Left Right; pad buttons:\n"
    "a b x y start back dpup dpdown dpleft dpright.\n";

namespace {

// A lone dash reads descriptor 0, standard input; anything else is opened as a path. On false,
// error holds the reason, which RunCommand prints.
bool ReadText(const std::string& path, std::string& out, std::string& error) {
    if (path == "-") return engine::ReadInputStream(0, "<stdin>", out, error);
    return engine::ReadInputFile(path, out, error);
}

// Removes the temporary data folder when the run ends.
struct TempDir {
    // Empty means there is nothing to delete, so a folder the user named with --data-dir outlives
    // the run.
    std::string path;
    ~TempDir() {
        if (!path.empty()) {
            // The error_code overload reports a failed removal instead of throwing, since an
            // exception leaving a destructor would end the process.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

}  // namespace

// Every frame of a script passes through here, so afterFrame sees each one, whether a Game runs
// the frame or the bare engine is stepped.
void ScriptPlayer::Frame() {
    if (game_)
        game_->Frame();
    else
        engine_.Step();
    if (afterFrame) afterFrame();
}

// Runs no frame itself; callers follow it with Frame so that the new position gets processed.
void ScriptPlayer::PointerTo(engine::Vec2 p) { engine_.input.mousePosition = p; }

// A finger down for one frame, then up for one.
void ScriptPlayer::TapAt(engine::Vec2 p) {
    // The position is set before the press, so the frame that sees the button go down already has
    // the pointer in the right place.
    PointerTo(p);
    engine_.input.SetMouseButton(0, true);
    Frame();
    engine_.input.SetMouseButton(0, false);
    Frame();
}

// Returns true for every command, even a click that finds no element; that case shows only on
// standard error.
bool ScriptPlayer::Run(const engine::ScriptCommand& c) {
    using engine::ScriptCommand;
    auto& in = engine_.input;
    // Read afresh for each command, so a quad tap follows the current screen size.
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
                // The quadrant indexes both tables directly, so it must be 0 to 3. On a 1080x1920
                // screen quad 0 taps at (270, 1440) and quad 2 at (810, 480).
                static const float qx[4] = {0.25f, 0.75f, 0.75f, 0.25f}, qy[4] = {0.75f, 0.75f, 0.25f, 0.25f};
                p = {w * qx[c.quadrant], h * qy[c.quadrant]};
            }
            TapAt(p);
            break;
        }
        case ScriptCommand::Key: {
            engine::KeyCode k = engine::KeyFromName(c.key);
            // A tap passes both tests and takes two frames, one held and one released. A lone down
            // leaves the key held for the following commands until an up names the same key.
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
        case ScriptCommand::Pad: {
            engine::PadButton b = engine::PadButtonFromName(c.key);
            // Works as for keys: a tap costs two frames, while a down or an up alone costs one.
            if (c.keyAction == ScriptCommand::KeyDown || c.keyAction == ScriptCommand::KeyTap) {
                in.SetPadButton(b, true);
                Frame();
            }
            if (c.keyAction == ScriptCommand::KeyUp || c.keyAction == ScriptCommand::KeyTap) {
                in.SetPadButton(b, false);
                Frame();
            }
            break;
        }
        case ScriptCommand::Click: {
            // The path is looked up when the command runs, so earlier commands must have waited
            // until the element exists.
            engine::GameObject* go = engine_.Find(c.path);
            engine::RectTransform* rt = go ? go->GetComponent<engine::RectTransform>() : nullptr;
            if (!go || !rt) {
                std::cerr << "line " << c.line << ": click: no active user-interface element '" << c.path << "'\n";
                // A hit costs two frames in TapAt, so a miss runs two as well and later commands
                // still fall on the same frame numbers.
                Frame();
                Frame();
                break;
            }
            TapAt(rt->screenRect().center());
            break;
        }
        case ScriptCommand::Dump:
            // Runs no frame, so the dump shows the state as the previous command left it.
            if (onDump) onDump();
            break;
    }
    return true;
}

int RunCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    GameOptions opt;
    std::string scriptPath, dumpPath = "-", screenshot;
    // The parser fills wide types, so these start from the GameOptions defaults and are narrowed
    // back once parsing has succeeded.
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
    // A parse result of 1 ends the command with exit status 0; other nonzero results become the
    // exit status unchanged.
    if (int rc = p.Parse(args, out, err)) return rc == 1 ? 0 : rc;
    if (int rc = choice.Check(p, err)) return rc;
    opt.deltaTime = static_cast<float>(dt);
    // The upper limit given to --seed is the largest 32-bit unsigned value, so this cast loses
    // nothing.
    opt.seed = static_cast<uint32_t>(seed);
    std::vector<engine::ScriptCommand> script;
    // The script is read and parsed in full before the data folder and the game are made, so a bad
    // line stops the command before any frame runs.
    if (!scriptPath.empty()) {
        std::string text, perr;
        if (!ReadText(scriptPath, text, perr)) {
            err << "alpaca run: " << engine::Printable(perr, 1000) << "\n";
            return 2;
        }
        if (!engine::ParseRunScript(text, scriptPath == "-" ? "<stdin>" : scriptPath, script, perr)) {
            err << "alpaca run: " << engine::Printable(perr, 1000) << "\n";
            return 2;
        }
    }
    // Declared before the game and therefore destroyed after it, so the folder is still there
    // while the game shuts down. Every return below also triggers the removal.
    TempDir temp;
    if (opt.dataDir.empty()) {
        std::string tmpl = (fs::temp_directory_path() / "alpaca-run-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and tmpl
        // holds the real folder name afterwards.
        if (!mkdtemp(tmpl.data())) {
            err << "alpaca run: cannot make a temporary data folder\n";
            return 2;
        }
        // Setting temp.path is what marks the folder for deletion, so it happens only for a folder
        // made here.
        opt.dataDir = temp.path = tmpl;
    }
    std::string error;
    auto game = Game::Create(opt, error);
    if (!game) {
        err << "alpaca run: " << engine::Printable(error, 1000) << "\n";
        return 2;
    }
    engine::Engine& e = game->engine();
    // Scripted time is not real time: a hint asked in a frame is answered in that frame.
    gridpuzzle::HintService::SetWaitForAnswers(true);
    ScriptPlayer player(*game);
    // Dumps asked for by the script go to standard output even when --dump sends the final state
    // to a file.
    player.onDump = [&] { out << DumpStateText(e) << "\n"; };
    for (auto& c : script) player.Run(c);
    // The extra frames use the same player, so keys or buttons the script left down are still held
    // during them.
    for (long long i = 0; i < frames; ++i) player.Frame();

    std::string state = DumpStateText(e);
    if (dumpPath == "-") {
        out << state << "\n";
        // Flushing first makes a failed write show in the stream state, so a full disk or closed
        // pipe gives exit 2 instead of success.
        out.flush();
        if (!out) {
            err << "alpaca run: cannot write the state to standard output\n";
            return 2;
        }
    } else {
        std::string why;
        // A failure here returns before the screenshot is written.
        if (!engine::WriteOutputFile(dumpPath, state + "\n", why)) {
            err << "alpaca run: " << why << "; the state was not written\n";
            return 2;
        }
    }
    if (!screenshot.empty()) {
        std::string serr;
        if (!engine::WriteScreenshot(e, screenshot, &serr)) {
            err << "alpaca run: " << engine::Printable(serr, 1000) << "\n";
            return 2;
        }
    }
    out.flush();
    return 0;
}

}  // namespace app
