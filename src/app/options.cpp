/*
 * Turns command-line words into typed variables by way of a table of options. Each declaring
 * method stores a name and a small function that checks one value and writes it through a
 * reference to the caller's variable; Parse looks up each argument and runs that function.
 * GameChoice declares the shared game options on such a parser, and its Check, run after Parse,
 * tests how they combine and moves the converted values into the game options. Errors go through
 * Fail, whose 2 becomes the exit code.
 */
#include "app/options.h"

#include "platform/file_io.h"

#include <cerrno>
#include <cstdlib>

#include "app/game.h"
#include "levels/level_catalogue.h"

namespace app {

namespace {

// strtoll reports overflow only through errno, so errno is cleared first. The test on *end refuses
// trailing text such as "12x". An empty string needs its own test, since it would otherwise read
// as 0. On failure `out` keeps its old value.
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

}  // namespace

// Both halves are parsed before either result is stored, so a bad height leaves the width alone
// too. "540x960" splits at the first x into 540 and 960; "540x960x2" fails because "960x2" has
// trailing text.
bool ParseScreenSize(const std::string& s, int& w, int& h) {
    auto x = s.find('x');
    if (x == std::string::npos) return false;
    long long a, b;
    if (!ParseInt(s.substr(0, x), 16, 16384, a) || !ParseInt(s.substr(x + 1), 16, 16384, b)) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

// The assignment's own value, true, doubles as the success result. The target is held by
// reference, here and in the other declarations, so it must outlive the last Parse.
void OptionParser::Flag(const std::string& name, bool& target) {
    options_.push_back({name, false, [&target](const std::string&, std::string&) { return target = true; }});
}

void OptionParser::Text(const std::string& name, std::string& target, bool* given) {
    options_.push_back({name, true, [&target, given](const std::string& v, std::string&) {
                            target = v;
                            if (given) *given = true;
                            return true;
                        }});
}

void OptionParser::Int(const std::string& name, long long lo, long long hi, std::string what, long long& target,
                       bool* given) {
    options_.push_back({name, true, [=, &target](const std::string& v, std::string& why) {
                            if (!ParseInt(v, lo, hi, target)) {
                                why = "takes " + what;
                                return false;
                            }
                            if (given) *given = true;
                            return true;
                        }});
}

// The lower bound is excluded and the upper one included: with lo 0 and hi 10, 0 is refused and 10
// accepted.
void OptionParser::Float(const std::string& name, double lo, double hi, std::string what, double& target) {
    options_.push_back({name, true, [=, &target](const std::string& v, std::string& why) {
                            double d;
                            if (!ParseFloat(v, d) || d <= lo || d > hi) {
                                why = "takes " + what;
                                return false;
                            }
                            target = d;
                            return true;
                        }});
}

void OptionParser::Size(const std::string& name, std::string example, int& w, int& h) {
    options_.push_back({name, true, [=, &w, &h](const std::string& v, std::string& why) {
                            if (ParseScreenSize(v, w, h)) return true;
                            why = "takes WxH, for example " + example;
                            return false;
                        }});
}

int OptionParser::Parse(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) const {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out << usage_;
            return 1;
        }
        const Option* opt = nullptr;
        for (const Option& o : options_)
            if (o.name == a) opt = &o;
        if (!opt) return Fail(err, "unknown option '" + a + "' (see " + command_ + " --help)");
        std::string v;
        if (opt->takesValue) {
            if (i + 1 >= args.size()) return Fail(err, a + " needs a value");
            // The next argument is taken whatever it looks like, so "--scene --help" names a scene
            // and shows no help.
            v = args[++i];
        }
        std::string why;
        if (!opt->apply(v, why)) return Fail(err, a + " " + why + ", not '" + v + "'");
    }
    return 0;
}

int OptionParser::Fail(std::ostream& err, const std::string& message) const {
    err << command_ << ": " << engine::Printable(message, 1000) << "\n";
    return 2;
}

// The parser keeps references to this object's fields, so it must stay in place until Parse is
// done.
void GameChoice::AddTo(OptionParser& p) {
    p.Text("--scene", opt_.scene, &haveScene_);
    p.Text("--board", opt_.boardFile);
    p.Int("--level", 1, levels::kLevelCount, "a level number from 1 to " + std::to_string(levels::kLevelCount), level_,
          &haveLevel_);
    p.Text("--data-dir", opt_.dataDir);
    p.Text("--store", store_);
    p.Text("--mode", mode_, &haveMode_);
    p.Text("--content", opt_.contentDir);
}

int GameChoice::Check(const OptionParser& p, std::ostream& err) const {
    if (haveScene_ && !opt_.boardFile.empty()) return p.Fail(err, "give either --scene or --board, not both");
    // level_ starts at 5, so only the flag tells whether a level was asked for.
    if (haveLevel_ && opt_.boardFile.empty()) return p.Fail(err, "--level goes with --board");
    if (haveLevel_) opt_.level = static_cast<int>(level_);
    if (!engine::ParseStoreMode(store_, opt_.store))
        return p.Fail(err, "--store takes ok, decline or offline, not '" + store_ + "'");
    if (haveMode_) {
        if (mode_ != "tap" && mode_ != "direct") return p.Fail(err, "--mode takes tap or direct, not '" + mode_ + "'");
        opt_.mode = mode_;
    }
    std::string why;
    // An empty folder name counts as none given and skips the check.
    if (!opt_.contentDir.empty() && !CheckContentDir(opt_.contentDir, why)) return p.Fail(err, why);
    return 0;
}

}  // namespace app
