// The command line of `alpaca play` and `alpaca run`: one parser, the options both share
// (which scene or board, which level, where the settings live) declared once.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/game_options.h"

namespace app {

class OptionParser {
public:
    // `command` starts every message: "alpaca run".
    OptionParser(std::string command, std::string usage) : command_(std::move(command)), usage_(std::move(usage)) {}

    void Flag(const std::string& name, bool& target);
    void Text(const std::string& name, std::string& target, bool* given = nullptr);
    // A whole number in [lo, hi]; `what` completes "--frames takes ...".
    void Int(const std::string& name, long long lo, long long hi, std::string what, long long& target,
             bool* given = nullptr);
    void Float(const std::string& name, double lo, double hi, std::string what, double& target);
    // WxH in pixels; `example` completes "takes WxH, for example ...".
    void Size(const std::string& name, std::string example, int& w, int& h);

    // 0: parsed; 1: --help was asked and the usage written; 2: a bad argument, one line on err.
    int Parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) const;
    // "alpaca run: <message>" and exit code 2, for checks across options.
    int Fail(std::ostream& err, const std::string& message) const;

private:
    struct Option {
        std::string name;
        bool takesValue;
        // Applies the value; false with the reason ("takes a whole number") when it does not fit.
        std::function<bool(const std::string&, std::string&)> apply;
    };
    std::string command_, usage_;
    std::vector<Option> options_;
};

// --scene, --board, --level, --data-dir, --mode and --store into `opt`, then checks that they go together.
class GameChoice {
public:
    explicit GameChoice(GameOptions& opt) : opt_(opt) {}
    void AddTo(OptionParser& p);
    // 0, or 2 after one line on err.
    int Check(const OptionParser& p, std::ostream& err) const;

private:
    GameOptions& opt_;
    long long level_ = 5;
    std::string store_ = "ok";
    bool haveScene_ = false, haveLevel_ = false;
    std::string mode_;
    bool haveMode_ = false;
};

bool ParseScreenSize(const std::string& s, int& w, int& h);

}  // namespace app
