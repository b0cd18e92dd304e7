// vkcontent: the content build tool.
//   vkcontent build --content DIR --out DIR --key KEY --state FILE [--vksfx EXE] [--font FILE]
//                   [--jobs N] [--verbose]
//   vkcontent check --assets DIR --key KEY --manifest DIR
//   vkcontent unscramble FILE --key KEY [-o OUT]     (OUT defaults to standard output)
#include "Build.h"
#include "Check.h"
#include "FileUtil.h"
#include "Scramble.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vkc::fs::path;

// Goes to standard error, which keeps standard output free for the bytes that unscramble writes
// there.
void usage() {
    std::cerr << "usage:\n"
                 "  vkcontent build --content DIR --out DIR --key KEY --state FILE [--vksfx EXE]\n"
                 "                  [--font FILE] [--jobs N] [--verbose]\n"
                 "  vkcontent check --assets DIR --key KEY --manifest DIR\n"
                 "  vkcontent unscramble FILE --key KEY [-o OUT]\n";
}

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;
    bool has(const std::string& k) const { return values.count(k) != 0; }
    // This is how required options are enforced: the commands simply ask for them, and main turns
    // the exception into the usage text and exit code 2.
    std::string get(const std::string& k) const {
        auto it = values.find(k);
        if (it == values.end()) throw std::invalid_argument("missing option " + k);
        return it->second;
    }
};

// Sorts arguments into flags, options with a value, and positionals. An option takes the next
// argument whatever it looks like, so "--key --out" stores "--out" as the key. A repeated option
// keeps its last value. Anything else that starts with a dash is refused, even a lone "-".
Args parseArgs(int argc, char** argv, int first, const std::vector<std::string>& flags,
               const std::vector<std::string>& options) {
    Args a;
    for (int i = first; i < argc; ++i) {
        const std::string s = argv[i];
        if (std::find(flags.begin(), flags.end(), s) != flags.end()) {
            a.values[s] = "1";
        } else if (std::find(options.begin(), options.end(), s) != options.end()) {
            if (i + 1 >= argc) throw std::invalid_argument("option " + s + " needs a value");
            a.values[s] = argv[++i];
        } else if (!s.empty() && s[0] == '-') {
            throw std::invalid_argument("unknown option " + s);
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

// The tool's own bytes: a rebuilt tool rebuilds every asset, so fixes reach old outputs.
std::string selfSignature() {
    // On Linux this path leads to the running executable. If it cannot be read, the build goes on
    // with a fixed signature instead of failing.
    try {
        return vkc::hex64(vkc::hashBytes(vkc::readFile("/proc/self/exe")));
    } catch (const std::exception&) {
        return "unknown";
    }
}

int runBuild(const Args& a) {
    vkc::BuildOptions o;
    o.contentDir = a.get("--content");
    o.outDir = a.get("--out");
    o.key = a.get("--key");
    o.stateFile = a.get("--state");
    if (a.has("--vksfx")) o.vksfx = a.get("--vksfx");
    if (a.has("--font")) o.font = a.get("--font");
    // Text that is not a number makes stoi throw std::invalid_argument, which main reports as a
    // usage error; a number too large for int throws std::out_of_range and ends with exit code 1.
    if (a.has("--jobs")) o.jobs = std::stoi(a.get("--jobs"));
    o.verbose = a.has("--verbose");
    o.toolSignature = selfSignature();

    // A steady clock keeps the elapsed time right even if the system time is changed during the
    // build.
    const auto t0 = std::chrono::steady_clock::now();
    const vkc::BuildReport r = vkc::buildContent(o);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const auto& w : r.warnings) std::cerr << "vkcontent: warning: " << w << "\n";
    if (o.verbose) {
        for (const auto& b : r.built) std::cout << "  built   " << b << "\n";
        for (const auto& b : r.removed) std::cout << "  removed " << b << "\n";
    }
    for (const auto& e : r.errors) std::cerr << "vkcontent: error: " << e << "\n";
    std::printf("vkcontent: %zu built, %zu up to date, %zu removed, %zu errors (%.2f s)\n",
                r.built.size(), r.skipped.size(), r.removed.size(), r.errors.size(), secs);
    return r.ok() ? 0 : 1;
}

int runCheck(const Args& a) {
    const vkc::CheckReport r =
        vkc::checkAssets(a.get("--assets"), a.get("--key"), a.get("--manifest"));
    // The findings go to standard error and only the summary line to standard output, so the two
    // can be separated.
    for (const auto& m : r.missing) std::cerr << "missing: " << m << "\n";
    for (const auto& p : r.problems) std::cerr << "problem: " << p << "\n";
    std::printf("content check: %zu names, %zu missing, %zu problems\n", r.namesChecked,
                r.missing.size(), r.problems.size());
    return r.ok() ? 0 : 1;
}

int runUnscramble(const Args& a) {
    if (a.positional.size() != 1) throw std::invalid_argument("unscramble takes one file");
    vkc::Bytes data = vkc::readFile(a.positional[0]);
    // XOR undoes itself, so the scrambling routine also restores the file. It throws
    // std::invalid_argument for a key of the wrong length, before anything is written.
    vkc::scramble(data, a.get("--key"));
    if (a.has("-o")) {
        vkc::writeFileAtomic(a.get("-o"), data);
    } else if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) {
        throw std::runtime_error("writing to standard output failed");
    }
    return 0;
}

} // namespace

// Dispatches on the first argument and maps outcomes to exit codes: 0 for success or requested
// help, 1 when the work fails or its report is not ok, 2 when the command line is wrong.
// Exceptions from the commands end here.
int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    const std::string cmd = argv[1];
    try {
        // Each command passes its own lists of accepted names, so an option of another command is
        // refused as unknown.
        if (cmd == "build")
            return runBuild(parseArgs(argc, argv, 2, {"--verbose"},
                                      {"--content", "--out", "--key", "--state", "--vksfx", "--font", "--jobs"}));
        if (cmd == "check")
            return runCheck(parseArgs(argc, argv, 2, {}, {"--assets", "--key", "--manifest"}));
        if (cmd == "unscramble") return runUnscramble(parseArgs(argc, argv, 2, {}, {"--key", "-o"}));
        if (cmd == "-h" || cmd == "--help") {
            usage();
            return 0;
        }
        std::cerr << "vkcontent: unknown command " << cmd << "\n";
        usage();
        return 2;
    } catch (const std::invalid_argument& e) {
        // This handler has to come before the one for std::exception, the base class, which would
        // otherwise take these too and return 1 without the usage text.
        std::cerr << "vkcontent: " << e.what() << "\n";
        usage();
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vkcontent: error: " << e.what() << "\n";
        return 1;
    }
}
