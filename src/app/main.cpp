// alpaca: the game, and the tools that play, solve and check it without a window.
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "app/game.h"
#include "app/keys_command.h"
#include "app/level_pictures.h"
#include "app/play_command.h"
#include "app/run_command.h"
#include "app/solve_command.h"
#include "platform/file_io.h"

namespace {

const char* kUsage =
    "usage: alpaca [play] [options]    open the game window (see alpaca play --help)\n"
    "       alpaca run [options]       play a scene without a window from a script\n"
    "       alpaca solve ...           find the shortest solution of a board\n"
    "       alpaca levels [--check]    list and check the shipped levels\n"
    "       alpaca previews --out DIR  draw the level select previews as PNG files\n"
    "       alpaca keys --level N      a key script for the level in direct control\n"
    "       alpaca --help              this text\n"
    "Every command takes --content DIR: a copy of the game's content folder to use instead.\n";

// `--content DIR` for the commands that take the content folder as it is: removed from args.
// False (with the line printed) when it is given without a folder.
bool TakeContentOption(const char* command, std::vector<std::string>& args, std::string& contentDir) {
    contentDir = app::DefaultContentDir();
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--content") continue;
        std::string why;
        if (i + 1 >= args.size() || !app::CheckContentDir(args[i + 1], why)) {
            std::cerr << "alpaca " << command << ": "
                      << (i + 1 >= args.size() ? std::string("--content needs a folder") : why) << "\n";
            return false;
        }
        contentDir = args[i + 1];
        args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
        --i;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Pictures of a quarter megabyte and up come and go (tiles, zooms, scaled copies): they
    // get pages of their own that go back to the system when freed, rather than heap the
    // allocator would keep resident after the first large one.
    mallopt(M_MMAP_THRESHOLD, 192 * 1024);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        std::cout << kUsage;
        return 0;
    }
    if (!args.empty() && args[0] == "run") {
        args.erase(args.begin());
        return app::RunCommand(args, std::cout, std::cerr);
    }
    if (!args.empty() && args[0] == "solve") {
        args.erase(args.begin());
        std::string content;
        if (!TakeContentOption("solve", args, content)) return 2;
        return app::RunSolveCommand(args, content, std::cout, std::cerr);
    }
    if (!args.empty() && args[0] == "levels") {
        args.erase(args.begin());
        std::string content;
        if (!TakeContentOption("levels", args, content)) return 2;
        return app::RunLevelsCommand(args, content, std::cout, std::cerr);
    }
    if (!args.empty() && args[0] == "keys") {
        args.erase(args.begin());
        return app::KeysCommand(args, std::cout, std::cerr);
    }
    if (!args.empty() && args[0] == "previews") {
        args.erase(args.begin());
        std::string content;
        if (!TakeContentOption("previews", args, content)) return 2;
        return app::RunPreviewsCommand(args, content, std::cout, std::cerr);
    }
    if (args.empty() || args[0] == "play") {
        if (!args.empty()) args.erase(args.begin());
        return app::PlayCommand(args, std::cout, std::cerr);
    }
    if (args[0].rfind("--", 0) == 0) return app::PlayCommand(args, std::cout, std::cerr);  // `alpaca --scene X`
    std::cerr << "alpaca: unknown command '" << engine::Printable(args[0]) << "'\n" << kUsage;
    return 2;
}
