// The real window under a virtual X server: it opens, takes a click, and on SIGTERM
// writes the state file and exits cleanly.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool OnPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Starts a program with extra environment; its output goes to `log` (or is kept on `outFd`).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
            int* outFd = nullptr) {
    int pipeFd[2] = {-1, -1};
    if (outFd && pipe(pipeFd) != 0) return -1;
    pid_t pid = fork();
    if (pid != 0) {
        if (outFd) {
            close(pipeFd[1]);
            *outFd = pipeFd[0];
        }
        return pid;
    }
    for (auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, 2);
        dup2(outFd ? pipeFd[1] : fd, 1);
    }
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Output of a shell command, or "" when it failed.
std::string Capture(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        if (pclose(p) != 0) return "";
    }
    return out;
}

bool WaitExit(pid_t pid, int& status, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    int st;
    waitpid(pid, &st, 0);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The display stack (X11, D-Bus, GL drivers loaded and unloaded at run time) keeps a few
// allocations until exit; the leak checker cannot tell them from ours in a real window,
// so it is off for the game process here and stays on for every in-process test.
std::vector<std::string> WindowEnv(const std::string& display) {
    return {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11",
            "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
        char tmpl[] = "/tmp/alpaca-window-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Xvfb picks a free display itself and prints its number.
        int fd = -1;
        xvfb_ = Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                      dir_ + "/xvfb.log", &fd);
        ASSERT_GT(xvfb_, 0);
        std::string num;
        char ch;
        fcntl(fd, F_SETFL, O_NONBLOCK);
        auto end = Clock::now() + std::chrono::seconds(5);
        while (Clock::now() < end && (num.empty() || num.back() != '\n')) {
            if (read(fd, &ch, 1) == 1)
                num += ch;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        close(fd);
        ASSERT_FALSE(num.empty()) << "Xvfb did not start: " << ReadAll(dir_ + "/xvfb.log");
        display_ = ":" + num.substr(0, num.size() - 1);
    }
    void TearDown() override {
        Stop(game_);
        Stop(xvfb_);
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // The id of the game's window once it shows; fails if the game ends first.
    void WaitForWindow(const std::string& xdo, std::string& wid) {
        auto end = Clock::now() + std::chrono::seconds(8);
        while (Clock::now() < end && wid.empty()) {
            wid = Capture(xdo + "search --onlyvisible --name '^Alpaca$' 2>/dev/null | head -n 1");
            int st;
            ASSERT_NE(waitpid(game_, &st, WNOHANG), game_) << "the game ended early: " << ReadAll(dir_ + "/game.log");
            if (wid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(wid.empty()) << "no window appeared: " << ReadAll(dir_ + "/game.log");
        while (!wid.empty() && wid.back() == '\n') wid.pop_back();
    }

    // The state the game keeps in `path` as soon as it satisfies `done`; fails when the game
    // ends first or it takes far longer than any build needs.
    nlohmann::json WaitForState(const std::string& path, const std::function<bool(const nlohmann::json&)>& done,
                                const std::string& what) {
        auto end = Clock::now() + std::chrono::seconds(30);
        nlohmann::json last;
        while (Clock::now() < end) {
            auto j = nlohmann::json::parse(ReadAll(path), nullptr, false);
            if (!j.is_discarded() && j.is_object()) {
                last = j;
                if (done(j)) return j;
            }
            int st;
            if (waitpid(game_, &st, WNOHANG) == game_) {
                game_ = -1;
                ADD_FAILURE() << "the game ended while waiting for " << what << ": " << ReadAll(dir_ + "/game.log");
                return last;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "the state never showed " << what << "; last: " << last.dump();
        return last;
    }
    static long long FrameOf(const nlohmann::json& j) { return j.value("frame", 0LL); }

    std::string dir_, display_;
    pid_t xvfb_ = -1, game_ = -1;
};

TEST_F(WindowTest, OpensTakesAClickAndWritesTheStateOnSigterm) {
    std::string state = dir_ + "/state.json";
    // A bare scene with one button, from the tests' own content folder.
    game_ = Spawn({ALPACA_BINARY, "play", "--content", std::string(ALPACA_SOURCE_DIR) + "/tests/data/content",
                   "--scene", "Test Scene", "--size", "540x960", "--state-file", state, "--data-dir", dir_ + "/data"},
                  WindowEnv(display_), dir_ + "/game.log");
    ASSERT_GT(game_, 0);
    std::string xdo = "DISPLAY=" + display_ + " xdotool ";
    std::string wid;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(xdo, wid));
    std::string geometry = Capture(xdo + "getwindowgeometry " + wid);
    EXPECT_NE(geometry.find("540x960"), std::string::npos) << geometry;
    auto running = WaitForState(
        state, [](const nlohmann::json& j) { return FrameOf(j) > 1; }, "a running game");
    // The "Hello" button sits in the middle of the screen.
    EXPECT_EQ(std::system((xdo + "mousemove --window " + wid + " 270 480 click 1").c_str()), 0);
    // A few frames on, the click has gone through the frame loop.
    long long clicked = FrameOf(running);
    WaitForState(
        state, [clicked](const nlohmann::json& j) { return FrameOf(j) > clicked + 5; }, "frames after the click");

    ASSERT_EQ(kill(game_, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(WaitExit(game_, status, std::chrono::seconds(5))) << "the game did not stop on SIGTERM";
    game_ = -1;
    ASSERT_TRUE(WIFEXITED(status)) << "the game died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(dir_ + "/game.log");
    ASSERT_TRUE(fs::exists(state)) << ReadAll(dir_ + "/game.log");
    auto j = nlohmann::json::parse(ReadAll(state), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << ReadAll(state);
    EXPECT_EQ(j["scene"], "Test Scene");
    EXPECT_GT(j["frame"].get<long long>(), 0);
    EXPECT_GT(j["time"].get<double>(), 0);
}

TEST(PlayCommand, WithoutADisplayItPointsToRunAndExits2) {
    std::string cmd = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '") + ALPACA_BINARY +
                      "' play --content '" ALPACA_SOURCE_DIR
                      "/tests/data/content' --scene 'Test Scene' 2>&1 >/dev/null; echo \"rc=$?\"";
    std::string out = Capture(cmd);
    EXPECT_NE(out.find("alpaca run"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
    // One line of explanation, nothing more.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
}

TEST(PlayCommand, BadArgumentsExit2WithAMessage) {
    for (const char* args : {"--size 0x0", "--size wide", "--level 3", "--frobnicate", "--scene"}) {
        SCOPED_TRACE(args);
        std::string out = Capture(std::string("'") + ALPACA_BINARY + "' play " + args + " 2>&1; echo \"rc=$?\"");
        EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
        EXPECT_NE(out.find("alpaca play"), std::string::npos) << out;
    }
}

}  // namespace

namespace {

TEST_F(WindowTest, MouseClicksOnTheQuadrantsWalkTheAlpaca) {
    std::string state = dir_ + "/state.json";
    std::string board = dir_ + "/row.board";
    std::ofstream(board) << "alpaca 0 1 0\nstart 0 0 0\ngrass 1 0 0\ngrass 2 0 0\ngrass 2 0 1\n";
    game_ = Spawn({ALPACA_BINARY, "play", "--board", board, "--level", "5", "--size", "540x960", "--state-file", state,
                   "--data-dir", dir_ + "/data"},
                  WindowEnv(display_), dir_ + "/game.log");
    ASSERT_GT(game_, 0);
    std::string xdo = "DISPLAY=" + display_ + " xdotool ";
    std::string wid;
    ASSERT_NO_FATAL_FAILURE(WaitForWindow(xdo, wid));
    // The first frame of a level rasterizes its backdrop, which takes seconds in a sanitized
    // build: the clicks wait until the level runs and the alpaca stands still.
    auto standing = [](const nlohmann::json& j) {
        return FrameOf(j) > 2 && j.contains("alpaca") && j["alpaca"].is_object() &&
               !j["alpaca"].value("walking", true) && !j["alpaca"].value("falling", true);
    };
    auto now = WaitForState(state, standing, "the level running");
    // Window pixels from the top-left: the bottom-right quadrant walks +x (the alpaca already
    // faces it), the top-right one turns toward +z and then walks.
    struct Click {
        const char* at;
        int moves;  // counted moves once the click has been played out
        bool turns;
    } clicks[] = {{"405 720", 1, false}, {"405 720", 2, false}, {"405 240", 2, true}, {"405 240", 3, false}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.at);
        int dir = now["alpaca"].value("dir", -1);
        long long frame = FrameOf(now);
        ASSERT_EQ(std::system((xdo + "mousemove --window " + wid + " " + c.at + " click 1").c_str()), 0);
        now = WaitForState(
            state,
            [&](const nlohmann::json& j) {
                return standing(j) && FrameOf(j) > frame && j.value("moves", -1) == c.moves &&
                       (j["alpaca"].value("dir", -1) != dir) == c.turns;
            },
            "the click played out");
        ASSERT_FALSE(HasFailure());
    }
    ASSERT_EQ(kill(game_, SIGTERM), 0);
    int status = 0;
    ASSERT_TRUE(WaitExit(game_, status, std::chrono::seconds(5))) << "the game did not stop on SIGTERM";
    game_ = -1;
    auto s = nlohmann::json::parse(ReadAll(state));
    EXPECT_EQ(s["scene"], "B5");
    EXPECT_EQ(s["alpaca"]["cell"], (std::vector<int>{2, 1, 1})) << ReadAll(dir_ + "/game.log");
    EXPECT_EQ(s["moves"], 3);
}

}  // namespace
