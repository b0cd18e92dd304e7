/*
 * Turns script text into ScriptStep records and steps back into text. parseScript cuts comments
 * and blanks from each line and hands the rest to parseLine, which picks the step by the first
 * word and checks the arguments. A failure there comes back as false with a message, to which
 * parseScript adds the line number. An include step is only recorded, with its file name; its
 * steps are not read here. formatStep goes the other way.
 */
#include "app/ScriptFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "engine/base/Utf8.h"
#include "engine/core/Keys.h"

namespace {

// Compared with a whole word, so the operator needs blanks around it: "gold >= 5" is three words,
// while "gold>=5" is one and is refused.
const char* const kOps[] = {"=", "!=", "<", "<=", ">", ">="};

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// The line without a comment ("#" at the start of a word) and surrounding blanks.
std::string stripComment(const std::string& line) {
    std::string s = line;
    // A '#' inside a word stays: "press a#1" keeps its whole name, while "press a #1" becomes
    // "press a".
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) {
            s.resize(i);
            break;
        }
    // The blanks include the carriage return that getline can leave at the end of a CRLF line.
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

bool toInt(const std::string& w, int& out) {
    // strtol sets errno only on failure, so an old value must be cleared first. It stops at the
    // first character it cannot use, so "12x" leaves end at the x and is refused. An empty word
    // needs its own test, because there end already points at the terminator. The limits keep the
    // value inside an int.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end != '\0' || errno == ERANGE || v < -1000000000L || v > 1000000000L) return false;
    out = int(v);
    return true;
}

bool toCoord(const std::string& w, float& out) {
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(w.c_str(), &end);
    // strtod also reads "inf" and "nan", which the finite test refuses. The bound of 100000 keeps
    // the cast to int in fmt within range for parsed points.
    if (w.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 100000) return false;
    out = float(v);
    return true;
}

// "${NAME}" in `in` replaced by the environment variable NAME; false when one is not set.
bool expandVariables(const std::string& in, std::string& out, std::string& problem) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        size_t at = in.find("${", i);
        size_t end = at == std::string::npos ? at : in.find('}', at);
        // A "${" without a closing brace is not an error; the rest of the text is copied as it
        // stands.
        if (end == std::string::npos) {
            out += in.substr(i);
            break;
        }
        out += in.substr(i, at - i);
        const std::string name = in.substr(at + 2, end - at - 2);
        const char* value = std::getenv(name.c_str());
        if (!value) {
            problem = "the environment variable " + name + " is not set";
            return false;
        }
        // The value is added as it is and i moves past the brace, so a "${" inside the value is
        // not expanded again.
        out += value;
        i = end + 1;
    }
    return true;
}

std::string fmt(float v) {
    char b[32];
    // 12 is written as "12" and 12.34 as "12.3", so a formatted point can differ from the original
    // by up to about 0.05.
    if (v == std::floor(v)) std::snprintf(b, sizeof b, "%d", int(v));
    else std::snprintf(b, sizeof b, "%.1f", double(v));
    return b;
}

// A stick position as precise as the pad reports it (steps of 1/128).
std::string fmtStick(float v) {
    char b[32];
    // Four significant digits keep neighbouring steps apart: 127/128 is 0.9921875 and is written
    // 0.9922, while 126/128 is written 0.9844.
    std::snprintf(b, sizeof b, "%.4g", double(v));
    return b;
}

} // namespace

const std::vector<std::pair<std::string, std::string>>& scriptStepUsage() {
    // The usage helper in parseLine looks its hint up here by the exact step word, so a new step
    // needs an entry here as well as a branch there; without one its errors show no form. The list
    // is built once and kept, so the returned reference stays valid.
    static const std::vector<std::pair<std::string, std::string>> u = {
        {"press", "NAME"},      {"press-tag", "TAG"},        {"tap", "X Y"},
        {"drag", "X1 Y1 X2 Y2 [X Y ...] FRAMES"},            {"back", ""},
        {"wait", "FRAMES"},     {"wait-for", "NAME"},        {"wait-gone", "NAME"},
        {"wait-text", "NAME TEXT"},                          {"shot", "FILE"},
        {"autopilot", "on|off"}, {"expect", "NAME"},         {"expect-not", "NAME"},
        {"timeout", "FRAMES"},  {"background", ""},          {"foreground", ""},
        {"profile", "FIELD OP VALUE"}, {"battle", "FIELD OP VALUE"}, {"sound", "FIELD OP VALUE"}, {"when", "NAME press TARGET | NAME tap TARGET | NAME off"},
        {"include", "FILE"},    {"type", "TEXT"},            {"paste", "TEXT"},
        {"key", "NAME [FRAMES]"}, {"key-down", "NAME"},     {"key-up", "NAME"},
        {"pad", "BUTTON [FRAMES]"}, {"pad-down", "BUTTON"}, {"pad-up", "BUTTON"},
        {"stick", "X Y"},       {"focus", "NAME"},
    };
    return u;
}

namespace {

// Parses one non-empty line; false with the problem in `error`.
bool parseLine(const std::string& line, ScriptStep& s, std::string& error) {
    std::vector<std::string> w = words(line);
    const std::string& cmd = w[0];
    const size_t args = w.size() - 1;
    // Returns false each time, so a failed check can end with "return usage(...)". For "wait"
    // alone the message becomes "wait takes 1 argument (use: wait FRAMES)".
    auto usage = [&](const std::string& problem) {
        std::string form;
        for (const auto& [c, a] : scriptStepUsage())
            if (c == cmd) form = a.empty() ? c : c + " " + a;
        error = problem + (form.empty() ? "" : " (use: " + form + ")");
        return false;
    };
    auto needArgs = [&](size_t n) { return args == n ? true : usage(cmd + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments")); };
    auto frames = [&](const std::string& word, int min) {
        if (!toInt(word, s.number) || s.number < min)
            return usage("\"" + word + "\" is not a number of frames" + (min > 0 ? " above 0" : ""));
        return true;
    };
    auto named = [&](ScriptStep::Kind k) {
        s.kind = k;
        if (!needArgs(1)) return false;
        s.name = w[1];
        return true;
    };
    if (cmd == "press") return named(ScriptStep::PRESS);
    if (cmd == "wait-for") return named(ScriptStep::WAIT_FOR);
    if (cmd == "wait-gone") return named(ScriptStep::WAIT_GONE);
    if (cmd == "expect") return named(ScriptStep::EXPECT);
    if (cmd == "expect-not") return named(ScriptStep::EXPECT_NOT);
    if (cmd == "shot") return named(ScriptStep::SHOT);
    if (cmd == "include") return named(ScriptStep::INCLUDE);
    if (cmd == "focus") return named(ScriptStep::FOCUS);
    if (cmd == "press-tag") {
        s.kind = ScriptStep::PRESS_TAG;
        if (!needArgs(1)) return false;
        if (!toInt(w[1], s.number)) return usage("\"" + w[1] + "\" is not a tag");
        return true;
    }
    if (cmd == "wait-text") {
        s.kind = ScriptStep::WAIT_TEXT;
        if (args < 2) return usage("wait-text takes a name and a text");
        s.name = w[1];
        // The text is the rest of the line as written (it may hold blanks).
        size_t at = line.find(w[1]) + w[1].size();
        std::string problem;
        if (!expandVariables(line.substr(line.find_first_not_of(" \t", at)), s.text, problem)) return usage(problem);
        return true;
    }
    if (cmd == "type" || cmd == "paste") {
        s.kind = cmd == "type" ? ScriptStep::TYPE : ScriptStep::PASTE;
        if (args < 1) return usage(cmd + " takes a text");
        // The rest of the line as written, with ${NAME} taken from the environment.
        std::string problem;
        if (!expandVariables(line.substr(line.find_first_not_of(" \t", cmd.size())), s.text, problem))
            return usage(problem);
        // Checked after expansion, since a variable can bring in bytes the script itself did not
        // hold.
        if (!eng::utf8::valid(s.text)) return usage("the text is not valid UTF-8");
        return true;
    }
    if (cmd == "key" || cmd == "key-down" || cmd == "key-up") {
        s.kind = cmd == "key" ? ScriptStep::KEY : cmd == "key-down" ? ScriptStep::KEY_DOWN : ScriptStep::KEY_UP;
        if (args < 1 || args > (cmd == "key" ? 2u : 1u)) return usage(cmd + " takes a key name");
        const eng::KeyCode key = eng::keyFromName(w[1]);
        // The back key has its own step; F11 is the window's and never reaches the game.
        if (key == eng::KeyCode::KEY_NONE || key == eng::KeyCode::KEY_BACK || key == eng::KeyCode::KEY_ESCAPE ||
            key == eng::keyFunction(11))
            return usage("\"" + w[1] + "\" is not a key" +
                         (key == eng::KeyCode::KEY_BACK || key == eng::KeyCode::KEY_ESCAPE ? " here (the back key is the step \"back\")" : ""));
        // Stored under the name eng::keyName gives for the key, not as the script wrote it;
        // formatStep writes this name out.
        s.name = eng::keyName(key);
        // One frame unless a count follows. key-down and key-up were held to one argument above,
        // so they never get as far as frames.
        s.number = 1;
        return args == 1 || frames(w[2], 1);
    }
    if (cmd == "pad" || cmd == "pad-down" || cmd == "pad-up") {
        s.kind = cmd == "pad" ? ScriptStep::PAD : cmd == "pad-down" ? ScriptStep::PAD_DOWN : ScriptStep::PAD_UP;
        if (args < 1 || args > (cmd == "pad" ? 2u : 1u)) return usage(cmd + " takes a button name");
        const eng::PadButton b = eng::padButtonFromName(w[1]);
        if (b == eng::PadButton::NONE) return usage("\"" + w[1] + "\" is not a pad button");
        s.name = eng::padButtonName(b);
        s.number = 1;
        return args == 1 || frames(w[2], 1);
    }
    if (cmd == "stick") {
        s.kind = ScriptStep::STICK;
        if (args != 2) return usage("stick takes two numbers from -1 to 1");
        float x = 0, y = 0;
        if (!toCoord(w[1], x) || !toCoord(w[2], y) || std::fabs(x) > 1 || std::fabs(y) > 1)
            return usage("\"" + w[1] + " " + w[2] + "\" is not a stick position (-1 to 1 each)");
        s.points.emplace_back(x, y);
        return true;
    }
    if (cmd == "tap" || cmd == "drag") {
        s.kind = cmd == "tap" ? ScriptStep::TAP : ScriptStep::DRAG;
        // The last word of a drag is the frame count: "drag 10 20 30 40 15" has 5 arguments and 4
        // coordinates. With no arguments the subtraction wraps around, but the test for fewer than
        // 5 refuses the line before coords is used.
        size_t coords = cmd == "tap" ? args : args - 1;
        if (cmd == "tap" && args != 2) return usage("tap takes two coordinates");
        if (cmd == "drag" && (args < 5 || coords % 2 != 0)) return usage("drag takes pairs of coordinates and a number of frames");
        for (size_t i = 0; i < coords; i += 2) {
            float x = 0, y = 0;
            if (!toCoord(w[1 + i], x) || !toCoord(w[2 + i], y))
                return usage("\"" + w[1 + i] + " " + w[2 + i] + "\" is not a point");
            s.points.emplace_back(x, y);
        }
        return cmd == "tap" || frames(w.back(), 1);
    }
    if (cmd == "back" || cmd == "background" || cmd == "foreground") {
        s.kind = cmd == "back" ? ScriptStep::BACK : cmd == "background" ? ScriptStep::BACKGROUND : ScriptStep::FOREGROUND;
        return needArgs(0);
    }
    if (cmd == "wait" || cmd == "timeout") {
        s.kind = cmd == "wait" ? ScriptStep::WAIT : ScriptStep::TIMEOUT;
        // "wait 0" is accepted, "timeout 0" is not.
        return needArgs(1) && frames(w[1], cmd == "wait" ? 0 : 1);
    }
    if (cmd == "autopilot") {
        s.kind = ScriptStep::AUTOPILOT;
        if (!needArgs(1)) return false;
        if (w[1] != "on" && w[1] != "off") return usage("autopilot is \"on\" or \"off\", not \"" + w[1] + "\"");
        s.on = w[1] == "on";
        return true;
    }
    if (cmd == "profile" || cmd == "battle" || cmd == "sound") {
        s.kind = cmd == "profile" ? ScriptStep::PROFILE : cmd == "battle" ? ScriptStep::BATTLE : ScriptStep::SOUND;
        if (!needArgs(3)) return false;
        // The field name is not checked here, so an unknown one passes the parser; only the
        // operator and the value are tested.
        s.name = w[1];
        s.text = w[2];
        bool known = false;
        for (const char* op : kOps) known = known || s.text == op;
        if (!known) return usage("\"" + s.text + "\" is not a comparison (= != < <= > >=)");
        if (!toInt(w[3], s.number)) return usage("\"" + w[3] + "\" is not a whole number");
        return true;
    }
    if (cmd == "when") {
        s.kind = ScriptStep::WHEN;
        // The off form leaves text empty, which sets it apart from press and tap, where text holds
        // the target. The number alone cannot tell, as it is 0 for both off and press.
        if (args == 2 && w[2] == "off") {
            s.name = w[1];
            return true;
        }
        if (args != 3 || (w[2] != "press" && w[2] != "tap"))
            return usage("when takes a name and \"press TARGET\", \"tap TARGET\" or \"off\"");
        s.name = w[1];
        s.text = w[3];
        s.number = w[2] == "tap" ? 1 : 0;
        return true;
    }
    error = "unknown step \"" + cmd + "\"";
    return false;
}

} // namespace

bool parseScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
    // Cleared here and again at a bad line, so a caller never gets old steps or half a script. The
    // error text is written only on failure.
    steps.clear();
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        // Counts blank and comment lines too, so the number matches the one an editor shows.
        ++lineNo;
        std::string line = stripComment(raw);
        if (line.empty()) continue;
        ScriptStep s;
        s.line = lineNo;
        s.source = line;
        std::string problem;
        if (!parseLine(line, s, problem)) {
            error = "line " + std::to_string(lineNo) + ": " + problem;
            steps.clear();
            return false;
        }
        steps.push_back(std::move(s));
    }
    return true;
}

// TAP and STICK read points[0] without a test, so a step built in code must hold a point before it
// comes here.
std::string formatStep(const ScriptStep& s) {
    switch (s.kind) {
    case ScriptStep::TAP: return "tap " + fmt(s.points[0].x) + " " + fmt(s.points[0].y);
    case ScriptStep::DRAG: {
        std::string out = "drag";
        for (const auto& p : s.points) out += " " + fmt(p.x) + " " + fmt(p.y);
        return out + " " + std::to_string(s.number);
    }
    case ScriptStep::BACK: return "back";
    case ScriptStep::WAIT: return "wait " + std::to_string(s.number);
    // A count of 1 is left out because parseLine fills in 1 when none is given.
    case ScriptStep::KEY: return "key " + s.name + (s.number > 1 ? " " + std::to_string(s.number) : "");
    case ScriptStep::KEY_DOWN: return "key-down " + s.name;
    case ScriptStep::KEY_UP: return "key-up " + s.name;
    case ScriptStep::PAD: return "pad " + s.name + (s.number > 1 ? " " + std::to_string(s.number) : "");
    case ScriptStep::PAD_DOWN: return "pad-down " + s.name;
    case ScriptStep::PAD_UP: return "pad-up " + s.name;
    case ScriptStep::STICK: return "stick " + fmtStick(s.points[0].x) + " " + fmtStick(s.points[0].y);
    // The remaining kinds come back as they were read, so a text with ${NAME} shows the variable
    // and not its value. A step that did not come from parseScript needs its source filled in
    // first.
    default: return s.source;
    }
}
