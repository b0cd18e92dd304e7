/*
 * Turns a content folder into scrambled asset files and rebuilds only what changed. buildContent
 * scans the folder into Jobs, gives each a signature hashed from its inputs and settings, and
 * compares that with the state file of the previous build. Stale jobs run on worker threads in two
 * phases: single files and sheet frames first, then the packing of whole sheets. Finished assets
 * go through writeAsset, and afterwards abandoned outputs are deleted and the new state is saved.
 * Problems with single assets are collected in the BuildReport, while a bad key or a missing
 * content folder throws.
 */
#include "Build.h"

#include "FileUtil.h"
#include "Image.h"
#include "Packer.h"
#include "Plist.h"
#include "Scramble.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; runVksfx passes it on so the child inherits the
// environment.
extern char** environ;

namespace vkc {

namespace {

// Bumped when the output of an unchanged input changes for reasons the tool hash cannot see.
constexpr const char* kFormatVersion = "vkcontent-1";
constexpr const char* kFontAssetName = "fonts/YAFont.ttf";

// The numeric value is hashed into each job's signature, so reordering these makes the affected
// jobs rebuild.
enum class Kind { Copy, SvgImage, Sheet, Audio };

// Settings of one sheet, with the defaults used when there is no sheet.json. describe() feeds the
// signature, as "linear/2/1/4096" for the defaults; an option left out of it could change without
// the sheet being rebuilt.
struct SheetOptions {
    std::string filter = "linear";
    int padding = 2;
    int extrude = 1;
    int maxSize = 4096;
    std::string describe() const {
        return filter + "/" + std::to_string(padding) + "/" + std::to_string(extrude) + "/" +
               std::to_string(maxSize);
    }
};

// One unit of work with its sources, its outputs and its result. It is filled by the scan, then
// changed by worker threads, which need no lock because each one writes to its own job or its own
// frame slot.
struct Job {
    Kind kind = Kind::Copy;
    std::vector<std::string> outputs;   // asset names
    std::vector<fs::path> inputs;       // source files (frames in frame-name order for sheets)
    std::vector<std::string> frameNames; // sheets only, parallel to inputs
    fs::path sheetConfig;               // sheets only; may be empty
    // Hash of what the outputs depend on; if it equals the stored one, the outputs are current.
    std::string signature;

    // Filled while building.
    std::vector<Image> frames;
    // One slot per frame, empty on success, so that threads working on the same sheet never write
    // to the same string.
    std::vector<std::string> frameErrors;
    SheetOptions sheetOptions;
    std::string error;
};

bool isHidden(const fs::path& p) {
    const std::string n = p.filename().string();
    return !n.empty() && n[0] == '.';
}

std::string lower(std::string s) {
    // The parameter is unsigned char because tolower is undefined for negative values, which plain
    // char can give for non-ASCII bytes.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Sorted list of regular files under dir (recursive), relative to dir, skipping dot files.
std::vector<fs::path> listFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    // A missing folder counts as empty, which makes the art and audio folders optional.
    if (!fs::is_directory(dir, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::follow_directory_symlink, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(dir);
        if (isHidden(it->path())) {
            // Keeps the walk out of a hidden folder; skipping the entry alone would still list the
            // files inside it.
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) out.push_back(rel);
    }
    // A failed step ends the loop early. Returning the partial list would make the unlisted
    // sources look deleted, and the cleanup in buildContent would remove their outputs.
    if (ec) throw std::runtime_error(dir.string() + ": " + ec.message());
    // Directory order varies between systems; sorting keeps the job order, and which source wins a
    // name collision, the same everywhere.
    std::sort(out.begin(), out.end());
    return out;
}

// Starts from the defaults and overrides what the file names. Unknown keys and values out of range
// throw, so a misspelt option is not silently dropped; the signature step stores the message in
// the job.
SheetOptions parseSheetOptions(const fs::path& file) {
    SheetOptions o;
    const std::string text = readTextFile(file);
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    if (d.HasParseError())
        throw std::runtime_error(file.string() + ": invalid JSON at offset " +
                                 std::to_string(d.GetErrorOffset()) + ": " +
                                 rapidjson::GetParseError_En(d.GetParseError()));
    if (!d.IsObject()) throw std::runtime_error(file.string() + ": expected a JSON object");
    for (auto it = d.MemberBegin(); it != d.MemberEnd(); ++it) {
        const std::string k = it->name.GetString();
        const auto& v = it->value;
        // Reads the current member as an integer and accepts both limits, so padding may be 0 or
        // 64.
        auto intValue = [&](int lo, int hi) {
            if (!v.IsInt() || v.GetInt() < lo || v.GetInt() > hi)
                throw std::runtime_error(file.string() + ": \"" + k + "\" must be an integer from " +
                                         std::to_string(lo) + " to " + std::to_string(hi));
            return v.GetInt();
        };
        if (k == "filter") {
            if (!v.IsString() || (std::string(v.GetString()) != "linear" &&
                                  std::string(v.GetString()) != "nearest"))
                throw std::runtime_error(file.string() + ": \"filter\" must be \"linear\" or \"nearest\"");
            o.filter = v.GetString();
        } else if (k == "padding") {
            o.padding = intValue(0, 64);
        } else if (k == "extrude") {
            o.extrude = intValue(0, 32);
        } else if (k == "maxSize") {
            o.maxSize = intValue(16, 4096);
        } else {
            throw std::runtime_error(file.string() + ": unknown option \"" + k +
                                     "\" (known: filter, padding, extrude, maxSize)");
        }
    }
    // Two neighbours both extrude into the gap between them, so each may use half of it. Checked
    // after the loop because members come in no fixed order. Padding 3 allows an extrude of 1;
    // padding 1 allows 0, so setting only padding to 1 fails against the default extrude of 1.
    if (o.extrude > o.padding / 2)
        throw std::runtime_error(file.string() + ": \"extrude\" may be at most half the padding");
    return o;
}

// Runs fn(i) for i in [0, n) on up to `threads` threads.
void parallelFor(size_t n, int threads, const std::function<void(size_t)>& fn) {
    if (n == 0) return;
    // At least one thread and no more than there are items: 3 items with 8 threads allowed use 3.
    const size_t t = std::min<size_t>(n, static_cast<size_t>(std::max(1, threads)));
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // The atomic counter hands out each index once, so long and short items balance
        // themselves. fn must catch its own exceptions, since one that leaves a std::thread ends
        // the program.
        for (size_t i = next++; i < n; i = next++) fn(i);
    };
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too.
    for (size_t i = 1; i < t; ++i) pool.emplace_back(worker);
    worker();
    // Returning only after the joins lets the caller read the results without locks and start a
    // phase that depends on them.
    for (auto& th : pool) th.join();
}

// Takes the data by value because scramble changes it in place. Called from several threads at
// once, which works because claim gives each output name to one job.
void writeAsset(const BuildOptions& opt, const std::string& name, Bytes data) {
    scramble(data, opt.key);
    writeFileAtomic(opt.outDir / name, data);
}

Image composeSheet(const Job& job, const PackResult& pack) {
    Image sheet(pack.width, pack.height);
    const int e = job.sheetOptions.extrude;
    for (size_t i = 0; i < pack.frames.size(); ++i) {
        const PackedFrame& f = pack.frames[i];
        const Image& src = job.frames[i];
        for (int y = 0; y < f.height; ++y)
            std::copy_n(&src.pixels[static_cast<size_t>(y) * src.width], f.width,
                        &sheet.at(f.x, f.y + y));
        // Repeat the edge pixels outwards so linear filtering at a frame's border samples the
        // frame itself instead of its neighbour or transparent padding.
        for (int y = 0; y < f.height; ++y)
            for (int k = 1; k <= e; ++k) {
                // For a 64 wide frame at x 1 and an extrude of 1, columns 0 and 65 become copies
                // of columns 1 and 64.
                sheet.at(f.x - k, f.y + y) = sheet.at(f.x, f.y + y);
                sheet.at(f.x + f.width - 1 + k, f.y + y) = sheet.at(f.x + f.width - 1, f.y + y);
            }
        for (int k = 1; k <= e; ++k)
            for (int x = f.x - e; x < f.x + f.width + e; ++x) {
                // Runs over the extruded columns as well, which fills the corners, so it has to
                // come after the loop above. The extrude limit of half the padding keeps these
                // writes within the frame's own share of the gap.
                sheet.at(x, f.y - k) = sheet.at(x, f.y);
                sheet.at(x, f.y + f.height - 1 + k) = sheet.at(x, f.y + f.height - 1);
            }
    }
    return sheet;
}

// For messages only: it adds the quotes but does not escape quotes inside s.
std::string shellQuoteForLog(const std::string& s) { return "'" + s + "'"; }

// Runs the synthesiser without a shell: the recipe path never reaches a command line parser.
void runVksfx(const fs::path& vksfx, const fs::path& recipe, const fs::path& out) {
    // argv holds pointers into these strings, so they must live until the spawn call has returned.
    const std::string a0 = vksfx.string(), a1 = recipe.string(), a2 = out.string();
    std::vector<char*> argv{const_cast<char*>(a0.c_str()), const_cast<char*>(a1.c_str()),
                            const_cast<char*>(a2.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn takes the path as it is, without searching PATH, and returns the error number
    // instead of setting errno, hence strerror(rc) below.
    const int rc = posix_spawn(&pid, a0.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        throw std::runtime_error(recipe.string() + ": cannot start " + shellQuoteForLog(a0) + ": " +
                                 std::strerror(rc));
    int status = 0;
    // A signal can interrupt the wait with EINTR; trying again avoids leaving the child unreaped
    // and its status unread.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error(recipe.string() + ": waiting for vksfx failed: " +
                                     std::strerror(errno));
    }
    // The exit status has a meaning only if the process exited normally, so WIFEXITED is tested
    // first here and in the message.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(recipe.string() + ": vksfx failed (" +
                                 (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                                    : std::string("killed by a signal")) +
                                 ")");
}

// Maps output name to signature. With no state file the map is empty, so every job counts as
// stale.
std::map<std::string, std::string> readState(const fs::path& file) {
    std::map<std::string, std::string> state;
    std::error_code ec;
    if (!fs::exists(file, ec)) return state;
    std::istringstream in(readTextFile(file));
    std::string line;
    while (std::getline(in, line)) {
        const size_t sp = line.find(' ');
        // Splits at the first space, so a name may contain spaces: "00ff ui/a b.png" gives the
        // name "ui/a b.png". Lines without a signature or a name are skipped, and such an output
        // is simply rebuilt.
        if (sp == std::string::npos || sp == 0 || sp + 1 >= line.size()) continue;
        state[line.substr(sp + 1)] = line.substr(0, sp);
    }
    return state;
}

void writeState(const fs::path& file, const std::map<std::string, std::string>& state) {
    std::string text;
    // The map is sorted by name, so an unchanged state gives an identical file.
    for (const auto& [name, sig] : state) text += sig + " " + name + "\n";
    writeFileAtomic(file, text);
}

} // namespace

// Runs the whole build in a fixed order: scan, sign, compare, build, clean up, save the state. The
// order of the scan sections decides who keeps a disputed output name, and the cleanup relies on
// the scan having claimed its names.
BuildReport buildContent(const BuildOptions& opt) {
    BuildReport report;
    validateKey(opt.key);
    const fs::path content = opt.contentDir;
    std::error_code ec;
    if (!fs::is_directory(content, ec))
        throw std::runtime_error(content.string() + ": content folder not found");
    // hardware_concurrency may return 0 when the count is unknown, so the clamp gives 1 thread
    // then and at most 8 otherwise.
    const int threads = opt.jobs > 0 ? opt.jobs
                                     : static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));

    std::vector<Job> jobs;
    std::map<std::string, std::string> producedBy; // output name -> source, for collisions
    // Reserves an output name for a source. The first claim wins; a later one is reported and gets
    // no job, so two threads never write the same file. Claimed names are also spared by the
    // cleanup, even if their job fails.
    auto claim = [&](const std::string& out, const std::string& source) {
        auto [it, fresh] = producedBy.emplace(out, source);
        if (!fresh) {
            report.errors.push_back(out + ": produced by both " + it->second + " and " + source);
            return false;
        }
        return true;
    };

    // Sprite sheets: every folder under art/sheets that holds frame files directly.
    const fs::path sheetsDir = content / "art" / "sheets";
    std::map<fs::path, std::vector<fs::path>> sheetFiles;
    // Groups files by their folder: ui/a/ok.svg goes to the sheet "ui/a", whose outputs are
    // ui/a.png and ui/a.plist.
    for (const fs::path& rel : listFiles(sheetsDir)) sheetFiles[rel.parent_path()].push_back(rel);
    for (auto& [sheetRel, files] : sheetFiles) {
        const std::string src = "art/sheets/" + sheetRel.generic_string();
        if (sheetRel.empty()) {
            for (const auto& f : files)
                report.errors.push_back("art/sheets/" + f.generic_string() +
                                        ": frames must be inside <folder>/<sheet>/");
            continue;
        }
        Job job;
        job.kind = Kind::Sheet;
        std::map<std::string, fs::path> frames;
        bool bad = false;
        for (const fs::path& f : files) {
            const std::string ext = lower(f.extension().string());
            if (f.filename() == "sheet.json") {
                job.sheetConfig = sheetsDir / f;
            } else if (ext == ".svg" || ext == ".png") {
                // Frames are named .png whatever their source, so ok.svg and ok.png in one folder
                // clash.
                const std::string frame = f.stem().string() + ".png";
                if (!frames.emplace(frame, sheetsDir / f).second) {
                    report.errors.push_back(src + ": two sources for frame " + frame);
                    bad = true;
                }
            } else if (f.filename() != "README.md") {
                report.warnings.push_back("art/sheets/" + f.generic_string() + ": ignored (not .svg or .png)");
            }
        }
        if (frames.empty()) {
            if (!job.sheetConfig.empty())
                report.warnings.push_back(src + ": sheet.json without any frames; ignored");
            continue;
        }
        if (bad) continue;
        // The map yields the frames sorted by name, which keeps the inputs and frameNames parallel
        // and the signature stable.
        for (auto& [name, path] : frames) {
            job.frameNames.push_back(name);
            job.inputs.push_back(path);
        }
        const std::string base = sheetRel.generic_string();
        if (!claim(base + ".png", src) || !claim(base + ".plist", src)) continue;
        job.outputs = {base + ".png", base + ".plist"};
        jobs.push_back(std::move(job));
    }

    // Direct images.
    const fs::path imagesDir = content / "art" / "images";
    for (const fs::path& rel : listFiles(imagesDir)) {
        const std::string ext = lower(rel.extension().string());
        const std::string src = "art/images/" + rel.generic_string();
        if (ext != ".svg" && ext != ".png") {
            if (rel.filename() != "README.md")
                report.warnings.push_back(src + ": ignored (not .svg or .png)");
            continue;
        }
        fs::path out = rel;
        // bg/a.svg and bg/a.png both become bg/a.png, and claim reports the second.
        out.replace_extension(".png");
        if (!claim(out.generic_string(), src)) continue;
        Job job;
        // A PNG is passed on byte for byte without being decoded; only an SVG needs rasterising.
        job.kind = ext == ".svg" ? Kind::SvgImage : Kind::Copy;
        job.inputs = {imagesDir / rel};
        job.outputs = {out.generic_string()};
        jobs.push_back(std::move(job));
    }

    // Sounds.
    const fs::path audioDir = content / "audio";
    bool audioWithoutTool = false;
    for (const fs::path& rel : listFiles(audioDir)) {
        const std::string src = "audio/" + rel.generic_string();
        if (lower(rel.extension().string()) != ".recipe") {
            if (rel.filename() != "README.md")
                report.warnings.push_back(src + ": ignored (not a .recipe)");
            continue;
        }
        if (opt.vksfx.empty()) {
            // One message is enough for a whole folder of recipes.
            if (!audioWithoutTool)
                report.errors.push_back(src + ": sound recipes present but no vksfx synthesiser given");
            audioWithoutTool = true;
            continue;
        }
        // Sounds keep their folder in the asset name, so audio/hit.recipe becomes audio/hit.mp3,
        // while sheets and images drop their art prefix.
        fs::path out = fs::path("audio") / rel;
        out.replace_extension(".mp3");
        if (!claim(out.generic_string(), src)) continue;
        Job job;
        job.kind = Kind::Audio;
        job.inputs = {audioDir / rel};
        job.outputs = {out.generic_string()};
        jobs.push_back(std::move(job));
    }

    // The font.
    if (!opt.font.empty()) {
        if (!fs::is_regular_file(opt.font, ec)) {
            report.errors.push_back(opt.font.string() +
                                    ": CJK font not found (Debian package fonts-wqy-microhei)");
        } else if (claim(kFontAssetName, opt.font.string())) {
            Job job;
            job.kind = Kind::Copy;
            job.inputs = {opt.font};
            // The asset name is fixed, whichever font file was given.
            job.outputs = {kFontAssetName};
            jobs.push_back(std::move(job));
        }
    }

    // Everything else is copied as it is.
    for (const fs::path& rel : listFiles(content)) {
        const std::string top = rel.begin()->string();
        // art and audio were handled above, and manifest is left out of the output.
        if (top == "art" || top == "audio" || top == "manifest") continue;
        if (rel.filename() == "README.md") continue;
        const std::string name = rel.generic_string();
        // A plain file can also collide with a generated one; the generated one claimed the name
        // earlier and keeps it.
        if (!claim(name, name)) continue;
        Job job;
        job.kind = Kind::Copy;
        job.inputs = {content / rel};
        job.outputs = {name};
        jobs.push_back(std::move(job));
    }

    // Signatures: what the output depends on, including the key and the tool itself.
    uint64_t vksfxHash = 0;
    if (!opt.vksfx.empty()) {
        try {
            // Hashing the program itself makes a changed synthesiser rebuild the sounds. It is
            // read once here, and the worker threads below only read the result.
            vksfxHash = hashBytes(readFile(opt.vksfx));
        } catch (const std::exception& e) {
            report.errors.push_back(std::string(e.what()) + " (vksfx)");
        }
    }
    parallelFor(jobs.size(), threads, [&](size_t i) {
        Job& job = jobs[i];
        try {
            // Each call takes the previous hash as its start, so the final value depends on every
            // part and on their order. A different key therefore rebuilds everything.
            uint64_t h = hashString(kFormatVersion);
            h = hashString(opt.toolSignature, h);
            h = hashString(opt.key, h);
            h = hashString(std::to_string(static_cast<int>(job.kind)), h);
            for (size_t k = 0; k < job.inputs.size(); ++k) {
                const Bytes data = readFile(job.inputs[k]);
                // Sheets hash the frame name because that is what ends up in the plist; other jobs
                // hash the file name.
                h = hashString(job.frameNames.empty() ? job.inputs[k].filename().string()
                                                      : job.frameNames[k], h);
                h = hashString(hex64(hashBytes(data)), h);
            }
            if (job.kind == Kind::Sheet) {
                // The parsed options stay in the job, and phase 2 packs and composes with them.
                if (!job.sheetConfig.empty()) job.sheetOptions = parseSheetOptions(job.sheetConfig);
                h = hashString(job.sheetOptions.describe(), h);
            }
            if (job.kind == Kind::Audio) h = hashString(hex64(vksfxHash), h);
            job.signature = hex64(h);
        } catch (const std::exception& e) {
            job.error = e.what();
        }
    });

    const std::map<std::string, std::string> oldState = readState(opt.stateFile);
    std::map<std::string, std::string> newState;
    // Holds pointers into jobs, so that vector must not grow or be reordered from here on.
    std::vector<Job*> todo;
    for (Job& job : jobs) {
        if (!job.error.empty()) {
            // The job gets no state entry either, so the next build tries it again.
            report.errors.push_back(job.error);
            continue;
        }
        // All outputs must match and exist. A sheet's picture and plist are thus rebuilt together,
        // which matters because the coordinates in one describe the other, and an output deleted
        // by hand comes back.
        bool fresh = true;
        for (const std::string& out : job.outputs) {
            auto it = oldState.find(out);
            if (it == oldState.end() || it->second != job.signature ||
                !fs::is_regular_file(opt.outDir / out, ec))
                fresh = false;
        }
        if (fresh) {
            for (const std::string& out : job.outputs) {
                report.skipped.push_back(out);
                // The new state replaces the old file completely, so skipped outputs have to be
                // carried over.
                newState[out] = job.signature;
            }
        } else {
            todo.push_back(&job);
        }
    }

    // Phase 1: everything that stands alone, plus the rasterising of each sheet frame.
    struct Task {
        Job* job;
        size_t frame; // SIZE_MAX: the whole job
    };
    std::vector<Task> tasks;
    for (Job* job : todo) {
        if (job->kind == Kind::Sheet) {
            // Sized before the threads start, so each task can write its own element without the
            // vectors reallocating.
            job->frames.resize(job->inputs.size());
            job->frameErrors.resize(job->inputs.size());
            for (size_t k = 0; k < job->inputs.size(); ++k) tasks.push_back({job, k});
        } else {
            tasks.push_back({job, SIZE_MAX});
        }
    }
    // Lies beside the state file and holds the unscrambled sounds for the time between synthesis
    // and writeAsset.
    const fs::path workDir = opt.stateFile.parent_path() / "vkcontent-work";
    parallelFor(tasks.size(), threads, [&](size_t i) {
        Task& t = tasks[i];
        Job& job = *t.job;
        try {
            if (job.kind == Kind::Sheet) {
                const fs::path& in = job.inputs[t.frame];
                job.frames[t.frame] = lower(in.extension().string()) == ".png"
                                          ? loadPng(readFile(in), in.string())
                                          : rasterizeSvg(in);
                return;
            }
            switch (job.kind) {
            case Kind::Copy:
                writeAsset(opt, job.outputs[0], readFile(job.inputs[0]));
                break;
            case Kind::SvgImage:
                writeAsset(opt, job.outputs[0], encodePng(rasterizeSvg(job.inputs[0])));
                break;
            case Kind::Audio: {
                // The path follows the output name, which is unique, so parallel sounds do not
                // overwrite each other's temporary file.
                const fs::path tmp = workDir / job.outputs[0];
                fs::create_directories(tmp.parent_path());
                runVksfx(opt.vksfx, job.inputs[0], tmp);
                Bytes mp3 = readFile(tmp);
                std::error_code rmEc;
                // A failure to delete the temporary file is ignored, because the sound has already
                // been read.
                fs::remove(tmp, rmEc);
                if (mp3.empty()) throw std::runtime_error(job.inputs[0].string() + ": vksfx wrote an empty file");
                writeAsset(opt, job.outputs[0], std::move(mp3));
                break;
            }
            case Kind::Sheet:
                break;
            }
        } catch (const std::exception& e) {
            // Frames of one sheet run on different threads, so each error goes to its own slot;
            // phase 2 joins them.
            if (job.kind == Kind::Sheet) job.frameErrors[t.frame] = e.what();
            else job.error = e.what();
        }
    });

    // Phase 2: pack, compose and write each sheet.
    std::vector<Job*> sheets;
    for (Job* job : todo)
        if (job->kind == Kind::Sheet) sheets.push_back(job);
    parallelFor(sheets.size(), threads, [&](size_t i) {
        Job& job = *sheets[i];
        // Joins the errors of all frames, so one build shows every broken frame of the sheet, and
        // then gives up on it before packing.
        for (const std::string& fe : job.frameErrors)
            if (!fe.empty()) {
                job.error += (job.error.empty() ? "" : "\n") + fe;
            }
        if (!job.error.empty()) return;
        try {
            std::vector<PackInput> in;
            for (size_t k = 0; k < job.frames.size(); ++k)
                in.push_back({job.frameNames[k], job.frames[k].width, job.frames[k].height});
            PackResult pack;
            try {
                pack = packFrames(in, {job.sheetOptions.padding, job.sheetOptions.maxSize});
            } catch (const std::exception& e) {
                // Prefixes the plist name, because the packer is given only frames and limits.
                throw std::runtime_error(job.outputs[1] + ": " + e.what());
            }
            const Image sheet = composeSheet(job, pack);
            SheetMeta meta;
            // Only the file name, without folders: ui/a.png is entered as a.png, next to its
            // plist.
            meta.textureFileName = fs::path(job.outputs[0]).filename().string();
            meta.width = pack.width;
            meta.height = pack.height;
            meta.filter = job.sheetOptions.filter;
            const std::string plist = writeSheetPlist(pack.frames, meta);
            // If writing either file fails, the job counts as failed and both are written again
            // next time.
            writeAsset(opt, job.outputs[0], encodePng(sheet));
            writeAsset(opt, job.outputs[1], Bytes(plist.begin(), plist.end()));
        } catch (const std::exception& e) {
            job.error = e.what();
        }
        // Frees the pixels of a finished sheet while others are still being composed.
        job.frames.clear();
        job.frames.shrink_to_fit();
    });

    // Back on a single thread, so the report and the new state need no locking.
    for (Job* job : todo) {
        if (!job->error.empty()) {
            report.errors.push_back(job->error);
            continue;
        }
        for (const std::string& out : job->outputs) {
            report.built.push_back(out);
            newState[out] = job->signature;
        }
    }

    // Duplicate frame names across sheets make the frame cache ambiguous; say so.
    std::map<std::string, std::vector<std::string>> frameSheets;
    // Goes over all jobs, not just the rebuilt ones, so the warning returns until the names are
    // changed.
    for (const Job& job : jobs)
        if (job.kind == Kind::Sheet)
            for (const std::string& f : job.frameNames) frameSheets[f].push_back(job.outputs[1]);
    for (const auto& [frame, where] : frameSheets)
        if (where.size() > 1) {
            std::string list;
            for (const auto& w : where) list += (list.empty() ? "" : ", ") + w;
            report.warnings.push_back("frame " + frame + " is in several sheets: " + list);
        }

    // Delete what an earlier build wrote and nothing produces now. Failed outputs keep their
    // old file but lose their state entry, so the next build tries them again.
    for (const auto& [name, sig] : oldState) {
        if (producedBy.count(name)) continue;
        const fs::path rel(name);
        // The names come from a text file. An absolute path would replace outDir when joined, and
        // ".." could lead out of it, so neither is deleted.
        if (rel.is_absolute() || std::find(rel.begin(), rel.end(), fs::path("..")) != rel.end())
            continue;
        const fs::path p = opt.outDir / name;
        // Returns false if the file was already gone, so only real deletions are reported.
        if (fs::remove(p, ec)) report.removed.push_back(name);
    }

    // Written after the assets: if the build stops earlier, the old signatures remain and the
    // changed jobs still count as stale.
    writeState(opt.stateFile, newState);
    std::sort(report.built.begin(), report.built.end());
    return report;
}

} // namespace vkc
