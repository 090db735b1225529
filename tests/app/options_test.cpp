// `alpaca play` and `alpaca run` read the options they share the same way: the same checks,
// the same one-line answers, the same exit code.
#include <gtest/gtest.h>

#include <sstream>

#include "app/play_command.h"
#include "app/run_command.h"
#include "levels/level_catalogue.h"

namespace {

// Calls the two command functions in process with string streams, then compares the exit code and
// the exact text on the error stream. Table rows pair an argument list with its expected message.
// The first test feeds its rows to both commands and adds the command's name to the message
// itself, while in the second test the rows hold the full line, name included. A reworded message
// therefore has to be changed here too.
struct Case {
    std::vector<std::string> args;
    std::string message;  // after "alpaca run: " or "alpaca play: "
};

TEST(SharedOptions, PlayAndRunAnswerBadSharedOptionsAlike) {
    // Taken from the catalogue, so the range in the messages and the first number past it follow
    // the level count.
    const std::string last = std::to_string(levels::kLevelCount);
    const Case cases[] = {
        {{"--board", "x.board", "--level", "0"}, "--level takes a level number from 1 to " + last + ", not '0'"},
        {{"--board", "x.board", "--level", std::to_string(levels::kLevelCount + 1)},
         "--level takes a level number from 1 to " + last + ", not '" + std::to_string(levels::kLevelCount + 1) + "'"},
        {{"--board", "x.board", "--level", "3a"}, "--level takes a level number from 1 to " + last + ", not '3a'"},
        {{"--scene", "B1", "--board", "x.board"}, "give either --scene or --board, not both"},
        {{"--level", "3"}, "--level goes with --board"},
        {{"--scene"}, "--scene needs a value"},
        {{"--data-dir"}, "--data-dir needs a value"},
        {{"--frames", "-1"}, "--frames takes a whole number, not '-1'"},
        {{"--bogus"}, "unknown option '--bogus' (see %s --help)"},
    };
    for (const Case& c : cases) {
        // A std::string rather than a char pointer, so the == below compares text and + joins it.
        for (std::string cmd : {"alpaca run", "alpaca play"}) {
            std::string args;
            for (auto& a : c.args) args += " " + a;
            SCOPED_TRACE(cmd + args);
            std::ostringstream out, err;
            int rc = cmd == "alpaca run" ? app::RunCommand(c.args, out, err) : app::PlayCommand(c.args, out, err);
            EXPECT_EQ(rc, 2);
            std::string expected = c.message;
            // The help hint names the command that was run: for play, "(see %s --help)" becomes
            // "(see alpaca play --help)". Rows without %s stay as they are.
            if (auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, cmd);
            EXPECT_EQ(err.str(), cmd + ": " + expected + "\n");
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST(SharedOptions, EachCommandKeepsItsOwnOptions) {
    // In the last row the complaint is about --dt, not --timing, which shows that play took
    // --timing and read on.
    const Case cases[] = {
        {{"--screen", "10x10"}, "alpaca play: unknown option '--screen' (see alpaca play --help)"},
        {{"--size", "nope"}, "alpaca play: --size takes WxH, for example 540x960, not 'nope'"},
        {{"--timing", "--dt", "2"}, "alpaca play: unknown option '--dt' (see alpaca play --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream out, err;
        EXPECT_EQ(app::PlayCommand(c.args, out, err), 2);
        EXPECT_EQ(err.str(), c.message + "\n");
    }
    const Case runCases[] = {
        {{"--size", "10x10"}, "alpaca run: unknown option '--size' (see alpaca run --help)"},
        {{"--screen", "nope"}, "alpaca run: --screen takes WxH, for example 1080x1920, not 'nope'"},
        {{"--dt", "0"}, "alpaca run: --dt takes seconds between 0 and 1, not '0'"},
        {{"--seed", "-3"}, "alpaca run: --seed takes a whole number, not '-3'"},
        {{"--fullscreen"}, "alpaca run: unknown option '--fullscreen' (see alpaca run --help)"},
    };
    for (const Case& c : runCases) {
        SCOPED_TRACE(c.message);
        std::ostringstream out, err;
        EXPECT_EQ(app::RunCommand(c.args, out, err), 2);
        EXPECT_EQ(err.str(), c.message + "\n");
    }
    std::ostringstream out, err;
    EXPECT_EQ(app::RunCommand({"--help"}, out, err), 0);
    // Asked-for help goes to standard output with exit code 0, unlike the complaints above.
    EXPECT_EQ(out.str(), app::kRunUsage);
}

}  // namespace
