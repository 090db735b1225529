// Running the real `alpaca` binary from a test: a private temporary folder, the command line
// quoted for the shell, standard input from a file, both outputs captured.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace binary_run {

namespace fs = std::filesystem;

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const fs::path& p, const std::string& text) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

struct RunResult {
    int code = -1;
    std::string out, err;
};

// A test with a temporary folder of its own, removed afterwards, and a way to run the binary.
class BinaryTest : public ::testing::Test {
protected:
    explicit BinaryTest(const char* prefix = "alpaca-test") : prefix_(prefix) {}
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // `alpaca COMMAND ARGS` without sound or window, standard input from the file `stdinFrom`;
    // a run past `timeoutSeconds` is killed (exit code 124).
    RunResult RunBinary(const std::string& command, const std::vector<std::string>& args,
                        const std::string& stdinFrom = "/dev/null", int timeoutSeconds = 120) {
        std::string cmd = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy timeout " + std::to_string(timeoutSeconds) +
                          " " + Quote(ALPACA_BINARY) + " " + command;
        for (auto& a : args) cmd += " " + Quote(a);
        cmd += " <" + Quote(stdinFrom) + " >" + Quote((dir_ / "out.txt").string()) + " 2>" +
               Quote((dir_ / "err.txt").string());
        int status = std::system(cmd.c_str());
        RunResult r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFile(dir_ / "out.txt");
        r.err = ReadFile(dir_ / "err.txt");
        return r;
    }

    fs::path dir_;

private:
    std::string prefix_;
};

}  // namespace binary_run
