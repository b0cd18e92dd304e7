/*
 * Runs a parsed script against the live game through the director's input hook, which calls tick()
 * to do one frame's work. In a tick the standing "when" handlers go first and may take the whole
 * frame; otherwise steps run one after another until one returns false, meaning it needs another
 * frame or has failed. Steps keep their place between frames in shared counters (stepFrames_,
 * waitedFrames_, phase_, seenFrames_), which tick() clears on moving to the next step. A script
 * must be loaded before start(), and a step's failure goes through fail() to finish(), which
 * unhooks the player. The free functions at the end build the player and recorder from the options
 * and turn the outcome into an exit code.
 */
#include "app/ScriptPlayer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>

#include "app/ScreenQuery.h"
#include "app/ScriptRecorder.h"
#include "battle/Autopilot.h"
#include "battle/GameLayer.h"
#include "controls/GameControls.h"
#include "audio/SoundManager.h"
#include "actors/Bullet.h"
#include "actors/PlayerPlane.h"
#include "data/BaseGameData.h"
#include "data/PetData.h"
#include "data/BulletData.h"
#include "data/PlaneData.h"
#include "engine/base/Files.h"
#include "engine/base/Utf8.h"
#include "engine/base/Log.h"
#include "engine/core/Application.h"
#include "engine/core/Director.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/Node.h"
#include "engine/ui/FocusWalk.h"
#include "engine/ui/Text.h"
#include "platform/HttpClient.h"

using namespace eng;

namespace {

// Owns the player for the rest of the run. It is not emptied when the script ends, so
// scriptExitCode() can still read the result and the error.
std::unique_ptr<ScriptPlayer>& playerSlot() {
    static std::unique_ptr<ScriptPlayer> p;
    return p;
}

std::unique_ptr<ScriptRecorder>& recorderSlot() {
    static std::unique_ptr<ScriptRecorder> r;
    return r;
}

// The profile values a script can check, by name.
struct ProfileField {
    const char* name;
    // A plain function pointer, so an entry in the table below must be a lambda without captures.
    int (*read)(BaseGameData*);
};
// Searched from the top for an exact name. Yes/no values become 1 or 0 and a missing partner or
// heroine becomes 0, so that every entry can be compared with a number. The error text in
// readProfile() lists these names by hand, so a new entry has to be added there too.
const ProfileField kProfileFields[] = {
    {"gold", [](BaseGameData* d) { return d->getGoldNum(); }},
    {"diamonds", [](BaseGameData* d) { return d->getDiamondNum(); }},
    {"bombs", [](BaseGameData* d) { return d->getBoomNum(); }},
    {"relays", [](BaseGameData* d) { return d->getjieliNum(); }},
    {"sprints", [](BaseGameData* d) { return d->getchongciNum(); }},
    {"planes", [](BaseGameData* d) { return int(d->getAllPlanes().size()); }},
    {"free-revive", [](BaseGameData* d) { return d->getFreeRelife() ? 1 : 0; }},
    {"next-mission", [](BaseGameData* d) { return d->getNextMission(); }},
    {"difficulty", [](BaseGameData* d) { return d->getCurDifficult(); }},
    {"stars", [](BaseGameData* d) { return d->getCurMissionHaveStars(); }},
    {"signed-in-today", [](BaseGameData* d) { return d->getlastTime() == d->getDayData() ? 1 : 0; }},
    {"partners", [](BaseGameData* d) { return int(d->getAllPets().size()); }},
    {"left-partner", [](BaseGameData* d) { return d->getLeftPet() ? d->getLeftPet()->id : 0; }},
    {"right-partner", [](BaseGameData* d) { return d->getRightPet() ? d->getRightPet()->id : 0; }},
    {"shields", [](BaseGameData* d) { return d->gethudunNum(); }},
    {"music", [](BaseGameData* d) { return d->getIsPlayBGM() ? 1 : 0; }},
    {"effects", [](BaseGameData* d) { return d->getIsPlayEffect() ? 1 : 0; }},
    {"balls-left", [](BaseGameData* d) { return d->getIsPlayWithLeft() ? 1 : 0; }},
    {"heroine", [](BaseGameData* d) { return d->getCurPlane() ? d->getCurPlane()->base.id : 0; }},
    {"upgrades", [](BaseGameData* d) { return d->getupdataPlaneNum(); }},
    // Tutorial flags (1 while the tutorial is still to come).
    {"guide-slot", [](BaseGameData* d) { return d->getGuideSlot() ? 1 : 0; }},
    {"guide-free-slot", [](BaseGameData* d) { return d->getGuideFreeSlot() ? 1 : 0; }},
    {"guide-play", [](BaseGameData* d) { return d->getGuidePlay() ? 1 : 0; }},
    {"guide-strong", [](BaseGameData* d) { return d->getGuideStrong() ? 1 : 0; }},
    {"guide-infinite", [](BaseGameData* d) { return d->getGuideInfinite() ? 1 : 0; }},
    {"guide-boom", [](BaseGameData* d) { return d->getGuideBoom() ? 1 : 0; }},
    {"guide-item", [](BaseGameData* d) { return d->getGuideItem() ? 1 : 0; }},
    {"guide-drop-item", [](BaseGameData* d) { return d->getGuideDropItem() ? 1 : 0; }},
    {"guide-ball", [](BaseGameData* d) { return d->getGuideBall() ? 1 : 0; }},
    {"guide-ball-full", [](BaseGameData* d) { return d->getGuideBallFull() ? 1 : 0; }},
    {"guide-ball-boss", [](BaseGameData* d) { return d->getGuideBallBoss() ? 1 : 0; }},
};
// The prefixes of fields that carry an argument after the colon. readProfile() skips "stars:" and
// "level:" with a literal 6, their length, so renaming either one means changing that offset as
// well.
constexpr const char* kMissionStarsField = "stars:"; // stars:11001, current difficulty
constexpr const char* kFinishedField = "finished:"; // finished:50026, 1 when the id is in the finished list
constexpr const char* kHeroineLevelField = "level:"; // level:10002, 0 when she is not owned
constexpr const char* kSavedField = "saved:"; // saved:m_guideplay, the save file's value on disk

// Looks the field up in the table first and tries the prefixed forms afterwards, so "stars" gives
// the current mission's value while "stars:11001" falls through to the mission list.
bool readProfile(const std::string& field, int& value, std::string& error) {
    BaseGameData* d = BaseGameData::getInstance();
    // Checked before any getter runs, so a script that asks too early fails with a clear message.
    if (!d->isInitialised()) {
        error = "the profile is not loaded yet";
        return false;
    }
    for (const auto& f : kProfileFields)
        if (field == f.name) {
            value = f.read(d);
            return true;
        }
    // rfind with position 0 can match only at the start, which makes it a "starts with" test.
    if (field.rfind(kFinishedField, 0) == 0) {
        const int id = std::atoi(field.c_str() + std::strlen(kFinishedField));
        // Held in a local so that begin() and end() below belong to the same vector, whatever the
        // getter returns.
        const std::vector<int> finished = d->getfinishi();
        value = std::find(finished.begin(), finished.end(), id) != finished.end() ? 1 : 0;
        return id > 0;
    }
    if (field.rfind(kMissionStarsField, 0) == 0) {
        int id = std::atoi(field.c_str() + 6);
        std::vector<int> stars = d->getCurMissionStars();
        // Mission ids are consecutive from kFirstMissionId, so the id two above it reads stars[2].
        // The subtraction is signed: an id below the first gives a negative index, which the next
        // line turns into 0, as it does an index past the end of the list.
        long i = long(id) - BaseGameData::kFirstMissionId;
        value = i >= 0 && i < long(stars.size()) ? stars[size_t(i)] : 0;
        return id > 0;
    }
    if (field.rfind(kHeroineLevelField, 0) == 0) {
        int id = std::atoi(field.c_str() + 6);
        value = 0;
        for (PLANE_DATA* p : d->getAllPlanes())
            if (p && p->base.id == id) value = p->level;
        return id > 0;
    }
    if (field.rfind(kSavedField, 0) == 0) {
        const std::string key = field.substr(std::strlen(kSavedField));
        if (d->readSavedValue(key, value)) return true;
        error = "the save file holds no boolean or number \"" + key + "\"";
        return false;
    }
    error = "no profile field \"" + field + "\" (gold, diamonds, bombs, relays, sprints, shields, planes, free-revive, "
            "next-mission, difficulty, stars, stars:ID, signed-in-today, partners, left-partner, right-partner, music, "
            "effects, balls-left, finished:ID, heroine, upgrades, level:ID, guide-slot, guide-free-slot, guide-play, "
            "guide-strong, guide-infinite, guide-boom, guide-item, guide-drop-item, guide-ball, guide-ball-full, "
            "guide-ball-boss, saved:KEY)";
    return false;
}

// Kinds of shot (bullet records) among the heroine's bullets in the air: her fire set at a glance.
int heroineShotKinds() {
    PlayerPlane* p = PlayerPlane::peekInstance();
    if (!p) return 0;
    // Collects the distinct record ids of visible bullets that have data: visible bullets with ids
    // 3, 3 and 7 count as 2 kinds. The linear search is enough for so short a list.
    std::vector<int> kinds;
    for (Bullet* b : p->getAllBullet())
        if (b->isVisible() && b->getBulletdata() &&
            std::find(kinds.begin(), kinds.end(), b->getBulletdata()->id) == kinds.end())
            kinds.push_back(b->getBulletdata()->id);
    return int(kinds.size());
}

// What a script can check of the running battle; "type" is -1 while there is none.
struct BattleField {
    const char* name;
    // Called only with a battle that exists; readBattle() deals with the null case before it gets
    // here.
    int (*read)(GameLayer*);
};
const BattleField kBattleFields[] = {
    {"type", [](GameLayer* b) { return b->getStageType(); }},
    {"paused", [](GameLayer* b) { return b->getIsPause() ? 1 : 0; }},
    {"ended", [](GameLayer* b) { return b->isEnded() ? 1 : 0; }},
    {"revives", [](GameLayer* b) { return b->getRelifeTime(); }},
    {"distance", [](GameLayer* b) { return int(b->getDistance()); }},
    {"stars", [](GameLayer* b) { return b->getStars(); }},
    {"bombs", [](GameLayer* b) { return b->getBombNum(); }},
    {"segment", [](GameLayer* b) { return b->getCurMission(); }},
    {"heroine", [](GameLayer*) {
         // The heroine comes from the plane itself and not from the layer; 0 means there is no
         // plane or it has no data yet.
         PlayerPlane* p = PlayerPlane::peekInstance();
         return p && p->getData() ? p->getData()->base.id : 0;
     }},
    {"heroine-shots", [](GameLayer*) { return heroineShotKinds(); }},
};

// The name is matched before the battle is looked up, so a misspelt field is reported as such even
// when no battle runs.
bool readBattle(const std::string& field, int& value, std::string& error) {
    for (const auto& f : kBattleFields)
        if (field == f.name) {
            GameLayer* b = GameLayer::getInstance();
            if (!b) {
                // "type" is the one field that can be read without a battle, so a script can test
                // for the absence of one with -1.
                if (field == "type") {
                    value = -1;
                    return true;
                }
                error = "there is no battle";
                return false;
            }
            value = f.read(b);
            return true;
        }
    error = "no battle field \"" + field + "\" (type, paused, ended, revives, distance, stars, bombs, segment, heroine, "
            "heroine-shots)";
    return false;
}

// What a script can check of the sound: "music" is 1 while the music channel plays.
bool readSound(const std::string& field, int& value, std::string& error) {
    if (field == "music") {
        value = SoundManager::getInstance()->isBGMPlaying() ? 1 : 0;
        return true;
    }
    error = "no sound field \"" + field + "\" (music)";
    return false;
}

// The operator arrives as text from the step. Whatever is not one of the five spelled out here is
// treated as ">=", so a new operator needs its own line above the last return.
bool compare(int a, const std::string& op, int b) {
    if (op == "=") return a == b;
    if (op == "!=") return a != b;
    if (op == "<") return a < b;
    if (op == "<=") return a <= b;
    if (op == ">") return a > b;
    return a >= b;
}

// Gives each segment an equal share of t whatever its length. With three points and t = 0.75, seg
// is 1.5, so i = 1 and f = 0.5: halfway between the second and third points. The list must not be
// empty, and the early return at t >= 1 keeps i + 1 inside it.
Vec2 alongPath(const std::vector<Vec2>& pts, float t) {
    if (t <= 0) return pts.front();
    if (t >= 1) return pts.back();
    const float seg = t * float(pts.size() - 1);
    size_t i = size_t(seg);
    float f = seg - float(i);
    return pts[i] + (pts[i + 1] - pts[i]) * f;
}

} // namespace

ScriptPlayer::ScriptPlayer() = default;

ScriptPlayer::~ScriptPlayer() {
    // The hook holds a bare pointer to this object, so it must be gone before the object is. In
    // the other states there is none to remove: either start() has not set it or finish() has
    // cleared it.
    if (state_ == State::Running) Director::getInstance()->setInputHook(nullptr);
    if (pilot_) pilot_->detach();
}

bool ScriptPlayer::load(const std::string& file) {
    eng::Bytes bytes;
    if (!eng::readRawFile(file, bytes)) {
        error_ = file + ": cannot read the script";
        return false;
    }
    // The path doubles as the script's name, which is what lets expand() find included files
    // beside it.
    return loadText(std::string(bytes.begin(), bytes.end()), file);
}

bool ScriptPlayer::loadText(const std::string& text, const std::string& name) {
    name_ = name;
    // Expanded into a local list first, so a script with a problem anywhere, even in an included
    // file, leaves steps_ as it was.
    std::vector<ScriptStep> steps;
    if (!expand(text, name, 0, steps)) return false;
    steps_ = std::move(steps);
    return true;
}

// Flattens the script depth first: an include is replaced by the steps of its file at that very
// place, so the rest of the player sees one list. Steps may already be in `out` when this returns
// false, so the caller has to discard it.
bool ScriptPlayer::expand(const std::string& text, const std::string& name, int depth, std::vector<ScriptStep>& out) {
    std::vector<ScriptStep> steps;
    std::string problem;
    if (!parseScript(text, steps, problem)) {
        error_ = name + ": " + problem;
        return false;
    }
    for (ScriptStep& s : steps) {
        // Marks each step with the file it came from, since after flattening the line number alone
        // would not say where a failure happened.
        s.file = name;
        if (s.kind != ScriptStep::INCLUDE) {
            out.push_back(std::move(s));
            continue;
        }
        const std::string where = name + ":" + std::to_string(s.line) + ": " + s.source + ": ";
        // The main script has depth 0, so with a limit of 8 the deepest file allowed has depth 7.
        // This is also what stops a file that includes itself.
        if (depth + 1 >= kMaxIncludeDepth) {
            error_ = where + "includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " files";
            return false;
        }
        std::filesystem::path path(s.name);
        // Relative to the including file and not to the working folder: "b.txt" included from
        // "scripts/a.txt" is read as "scripts/b.txt". An absolute path is used as it stands.
        if (path.is_relative()) path = std::filesystem::path(name).parent_path() / path;
        eng::Bytes bytes;
        if (!eng::readRawFile(path.string(), bytes)) {
            error_ = where + "cannot read " + path.string();
            return false;
        }
        if (!expand(std::string(bytes.begin(), bytes.end()), path.string(), depth + 1, out)) return false;
    }
    return true;
}

void ScriptPlayer::start() {
    // The state has to be Running before the hook fires, because tick() ignores calls in any other
    // state.
    state_ = State::Running;
    pc_ = 0;
    stepFrames_ = waitedFrames_ = phase_ = seenFrames_ = 0;
    log("script %s: %zu steps", name_.c_str(), steps_.size());
    // Captures `this`, so the player must stay at the same address and alive until finish() or the
    // destructor takes the hook away.
    Director::getInstance()->setInputHook([this] { tick(); });
}

// 0 once the last step is done, or when there are no steps.
int ScriptPlayer::currentLine() const { return pc_ < steps_.size() ? steps_[pc_].line : 0; }

void ScriptPlayer::tick() {
    if (state_ != State::Running) return;
    ++frames_;
    // A frame used by a handler does not count for the step: neither stepFrames_ nor waitedFrames_
    // moves, so time-outs and holds stand still meanwhile.
    if (runHandlers()) return;
    // Steps that finish at once, such as checks, run in the same frame as the step after them. An
    // empty script drops straight through and passes on its first tick.
    while (state_ == State::Running && pc_ < steps_.size()) {
        const ScriptStep& s = steps_[pc_];
        // True only on a step's first try, so a long wait is logged once and not every frame.
        if (stepFrames_ == 0 && phase_ == 0)
            log("script %s:%d: %s (frame %ld)", s.file.c_str(), s.line, s.source.c_str(), frames_);
        if (!runStep(s)) {
            ++stepFrames_;
            // Two clocks: stepFrames_ counts each unfinished frame and times waits, drags and held
            // keys, while this one pauses during network requests so that a slow answer does not
            // use up the time-out.
            if (platform::HttpClient::requestsInFlight() == 0) ++waitedFrames_;
            return;
        }
        ++pc_;
        stepFrames_ = waitedFrames_ = phase_ = seenFrames_ = 0;
        // Forgets the last widget, so that the next press has to see its own target stand still.
        candidate_ = nullptr;
    }
    if (state_ == State::Running) finish(State::Passed);
}

// A false result covers both "not done yet" and "failed"; what tells them apart is state_, which
// fail() has already changed.
bool ScriptPlayer::runStep(const ScriptStep& s) {
    switch (s.kind) {
    case ScriptStep::PRESS:
    case ScriptStep::PRESS_TAG: return runPress(s);
    case ScriptStep::TAP:
    case ScriptStep::DRAG:
    case ScriptStep::BACK: return runTouch(s);
    // stepFrames_ is 0 on the first try, so "wait 3" returns false on three frames and lets the
    // next step run on the fourth.
    case ScriptStep::WAIT: return stepFrames_ >= s.number;
    case ScriptStep::WAIT_FOR: return runWaitFor(s, true);
    case ScriptStep::WAIT_GONE: return runWaitFor(s, false);
    case ScriptStep::WAIT_TEXT: return runWaitText(s);
    case ScriptStep::EXPECT:
    case ScriptStep::EXPECT_NOT: {
        // Looks once and never waits. The comparison below serves both kinds: "seen" must be true
        // for EXPECT and false for EXPECT_NOT.
        bool seen = !screenquery::findOnScreen([&](const Node* n) { return screenquery::matchesName(n, s.name); }).empty();
        if (seen == (s.kind == ScriptStep::EXPECT)) return true;
        return fail(s, seen ? "\"" + s.name + "\" is on screen" : "nothing visible is named \"" + s.name + "\"");
    }
    case ScriptStep::SHOT: return runShot(s);
    case ScriptStep::AUTOPILOT: setAutopilot(s.on); return true;
    // Stays in force for the steps that follow until another timeout step changes it.
    case ScriptStep::TIMEOUT: timeout_ = s.number; return true;
    case ScriptStep::BACKGROUND: sendWindowEvent(false); return true;
    case ScriptStep::FOREGROUND: sendWindowEvent(true); return true;
    case ScriptStep::PROFILE:
    case ScriptStep::BATTLE:
    case ScriptStep::SOUND: return runCheck(s);
    case ScriptStep::WHEN: setHandler(s); return true;
    case ScriptStep::INCLUDE: return true; // expanded when the script was loaded
    case ScriptStep::TYPE:
    case ScriptStep::PASTE: return runTyping(s);
    case ScriptStep::KEY:
    case ScriptStep::KEY_DOWN:
    case ScriptStep::KEY_UP: return runKey(s);
    case ScriptStep::PAD:
    case ScriptStep::PAD_DOWN:
    case ScriptStep::PAD_UP:
    case ScriptStep::STICK: return runPad(s);
    case ScriptStep::FOCUS: {
        GameControls* c = GameControls::get();
        // Null both when there are no controls and when nothing is focused; the two cases share
        // one message.
        const Node* f = c ? c->focus().focused() : nullptr;
        if (f && screenquery::matchesName(f, s.name)) return true;
        return fail(s, f ? "the focus is on " + (f->getName().empty() ? screenquery::pictureOf(f) : f->getName())
                         : std::string("nothing has the focus"));
    }
    }
    return fail(s, "unknown step");
}

std::string ScriptPlayer::waitedTooLong(const std::string& what) const {
    // Gives the limit and not the frames that really passed, which can be more when requests were
    // outstanding. With a time-out of 300 the text ends like: within 300 frames; touchable on
    // screen: play, back.
    std::string msg = what + " within " + std::to_string(timeout_) + " frames";
    auto names = screenquery::touchableNames(16);
    msg += "; touchable on screen:";
    if (names.empty()) msg += " nothing";
    for (size_t i = 0; i < names.size(); ++i) msg += (i ? ", " : " ") + names[i];
    return msg;
}

// Works in two phases. Phase 0 looks for the widget each frame, waits for it to settle and puts
// the finger down; phase 1 lifts it on the next frame.
bool ScriptPlayer::runPress(const ScriptStep& s) {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    if (phase_ == 1) {
        // Lifts at the remembered point without searching again, because the touch may already
        // have moved or removed the widget.
        ed->dispatchTouchEnded(kTouchId, touchAt_);
        return true;
    }
    const bool byTag = s.kind == ScriptStep::PRESS_TAG;
    auto hits = screenquery::findOnScreen([&](const Node* n) {
        bool named = byTag ? n->getTag() == s.number : screenquery::matchesName(n, s.name);
        return named && screenquery::isTouchable(n) && screenquery::pageAcceptsTaps(n);
    });
    if (hits.empty()) {
        // When the widget is missing, settling starts over, so one that vanishes and returns must
        // stand still again before it is pressed.
        candidate_ = nullptr;
        seenFrames_ = 0;
        if (waitedFrames_ >= timeout_) {
            std::string what = byTag ? "tag " + std::to_string(s.number) : "\"" + s.name + "\"";
            return fail(s, waitedTooLong("no visible, touchable widget with " + what + " appeared"));
        }
        return false;
    }
    // With several matches the last hit is the one pressed; runHandlers() picks its target the
    // same way.
    const screenquery::Hit& top = hits.back();
    Vec2 at = top.centre();
    // A widget that is still moving in (a pop-up growing, a list scrolling) is tapped once it
    // stands still, or where it is after a while.
    bool still = candidate_.get() == top.node && std::fabs(at.x - candidateAt_.x) < 0.5f &&
                 std::fabs(at.y - candidateAt_.y) < 0.5f;
    // The first sighting never counts as still, because there is no earlier position to compare. A
    // widget at rest is therefore pressed on its second sighting, and one that keeps moving on its
    // 30th (kSettleLimit).
    ++seenFrames_;
    if (!still && seenFrames_ < kSettleLimit) {
        candidate_ = top.node;
        candidateAt_ = at;
        return false;
    }
    touchAt_ = at;
    log("script: press at (%.0f, %.0f)", double(at.x), double(at.y));
    ed->dispatchTouchBegan(kTouchId, at);
    // From here until the release, a phase_ other than 0 also keeps runHandlers() from starting a
    // touch with the same finger.
    phase_ = 1;
    return false;
}

// Back, tap and drag use stepFrames_ as their progress: 0 means press, later frames mean move or
// release. phase_ stays 0 throughout, which is why runHandlers() checks these kinds separately.
bool ScriptPlayer::runTouch(const ScriptStep& s) {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    if (s.kind == ScriptStep::BACK) {
        if (stepFrames_ == 0) {
            ed->dispatchKeyPressed(KeyCode::KEY_BACK);
            return false;
        }
        ed->dispatchKeyReleased(KeyCode::KEY_BACK);
        return true;
    }
    if (s.kind == ScriptStep::TAP) {
        if (stepFrames_ == 0) {
            ed->dispatchTouchBegan(kTouchId, s.points[0]);
            return false;
        }
        ed->dispatchTouchEnded(kTouchId, s.points[0]);
        return true;
    }
    // drag: down on the first point, through the others in equal times, up on the last.
    if (stepFrames_ == 0) {
        ed->dispatchTouchBegan(kTouchId, s.points.front());
        return false;
    }
    // With s.number = 4, frame 0 touches down, frames 1 to 3 move to 1/4, 1/2 and 3/4 of the path,
    // and frame 4 moves to the last point and lifts there.
    Vec2 p = alongPath(s.points, float(stepFrames_) / float(s.number));
    ed->dispatchTouchMoved(kTouchId, p);
    if (stepFrames_ < s.number) return false;
    ed->dispatchTouchEnded(kTouchId, s.points.back());
    return true;
}

bool ScriptPlayer::runTyping(const ScriptStep& s) {
    // The same hooks the desktop loop feeds the keyboard, the input method and the clipboard to.
    if (!ui::TextField::focused()) return fail(s, "no text field has the keyboard (press the field first)");
    if (s.kind == ScriptStep::PASTE) return ui::TextField::handlePaste(s.text);
    // One character a frame, as keys are struck; phase_ is the byte offset reached.
    std::vector<eng::utf8::Char> chars;
    // Decoded afresh each frame, as phase_ is the only thing kept. For "aé" the first frame sends
    // the byte at offset 0 and sets phase_ to 1; the second sends the two bytes at offset 1,
    // reaches 3 and finishes. While phase_ is above 0, handlers stay out of the typing.
    eng::utf8::decode(s.text, chars);
    for (const auto& c : chars)
        if (c.offset == size_t(phase_)) {
            ui::TextField::handleTextInput(s.text.substr(c.offset, c.length).c_str());
            phase_ = int(c.offset + c.length);
            return size_t(phase_) >= s.text.size();
        }
    // Reached when no character starts at phase_, as with an empty text: nothing is left to type.
    return true;
}

bool ScriptPlayer::runKey(const ScriptStep& s) {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    const KeyCode key = keyFromName(s.name);
    // As on the desktop: while a text field has the keyboard, Backspace and Return edit it.
    if (s.kind == ScriptStep::KEY && stepFrames_ == 0 && ui::TextField::focused()) {
        if (key == KeyCode::KEY_BACKSPACE) return ui::TextField::handleBackspace();
        if (key == KeyCode::KEY_ENTER) return ui::TextField::handleReturn();
    }
    // Each half is a step of its own, so a key can be held across other steps; it stays down until
    // a matching key-up step.
    if (s.kind == ScriptStep::KEY_DOWN || s.kind == ScriptStep::KEY_UP) {
        const bool down = s.kind == ScriptStep::KEY_DOWN;
        if (down) ed->dispatchKeyPressed(key);
        else ed->dispatchKeyReleased(key);
        return true;
    }
    if (stepFrames_ == 0) {
        ed->dispatchKeyPressed(key);
        return false;
    }
    // The key is held for s.number frames: with 5 it goes down on frame 0 and up when stepFrames_
    // reaches 5.
    if (stepFrames_ < s.number) return false;
    ed->dispatchKeyReleased(key);
    return true;
}

bool ScriptPlayer::runPad(const ScriptStep& s) {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    if (!padConnected_) {
        // The script's pad is plugged in before its first use, as a real one would be.
        ed->dispatchPadConnection(kPadId, true);
        // Remembered for the player's lifetime, so later pad steps do not announce the pad again.
        padConnected_ = true;
    }
    if (s.kind == ScriptStep::STICK) {
        // Only the left stick is driven, and the step ends at once. No release follows, so
        // returning the stick to the centre takes another stick step.
        ed->dispatchPadAxis(kPadId, PadAxis::LEFT_X, s.points[0].x);
        ed->dispatchPadAxis(kPadId, PadAxis::LEFT_Y, -s.points[0].y); // the pad's y grows downwards
        return true;
    }
    const PadButton b = padButtonFromName(s.name);
    if (s.kind != ScriptStep::PAD) {
        ed->dispatchPadButton(kPadId, b, s.kind == ScriptStep::PAD_DOWN);
        return true;
    }
    if (stepFrames_ == 0) {
        ed->dispatchPadButton(kPadId, b, true);
        return false;
    }
    // Same timing as a held key in runKey().
    if (stepFrames_ < s.number) return false;
    ed->dispatchPadButton(kPadId, b, false);
    return true;
}

// Serves both wait-for and wait-gone through `present`. The screen is checked before the clock, so
// a change that arrives on the very last frame still passes.
bool ScriptPlayer::runWaitFor(const ScriptStep& s, bool present) {
    bool seen = !screenquery::findOnScreen([&](const Node* n) { return screenquery::matchesName(n, s.name); }).empty();
    if (seen == present) return true;
    if (waitedFrames_ >= timeout_)
        return fail(s, waitedTooLong(present ? "nothing visible named \"" + s.name + "\" appeared"
                                                : "\"" + s.name + "\" did not go away"));
    return false;
}

bool ScriptPlayer::runWaitText(const ScriptStep& s) {
    // One matching node with exactly this text is enough. `last` is kept only for the time-out
    // message, where it shows the text of the last match, or nothing if there was no match.
    std::string last;
    bool seen = false;
    for (const auto& h : screenquery::findOnScreen([&](const Node* n) { return screenquery::matchesName(n, s.name); })) {
        last = screenquery::textOf(h.node);
        seen = seen || last == s.text;
    }
    if (seen) return true;
    if (waitedFrames_ >= timeout_)
        return fail(s, waitedTooLong("\"" + s.name + "\" did not show \"" + s.text + "\" (it shows \"" + last + "\")"));
    return false;
}

bool ScriptPlayer::runShot(const ScriptStep& s) {
    Director* d = Director::getInstance();
    if (!d->getRenderer()) return fail(s, "no renderer to take a picture with");
    std::filesystem::path path(s.name);
    if (path.is_relative() && !shotFolder_.empty()) path = std::filesystem::path(shotFolder_) / path;
    // With an error code, create_directories does not throw. Its result is not looked at; the step
    // fails only if captureFrame() reports a failure.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    if (!d->captureFrame(path.string())) return fail(s, "cannot write " + path.string());
    log("script: wrote %s", path.string().c_str());
    return true;
}

// Here s.name is the field, s.text the operator and s.number the value to compare with. The check
// is made once, without waiting, and a mismatch reads like: profile gold is 50, not >= 100.
bool ScriptPlayer::runCheck(const ScriptStep& s) {
    int value = 0;
    std::string problem;
    const bool read = s.kind == ScriptStep::PROFILE ? readProfile(s.name, value, problem)
                      : s.kind == ScriptStep::BATTLE ? readBattle(s.name, value, problem)
                                                     : readSound(s.name, value, problem);
    if (!read) return fail(s, problem);
    if (compare(value, s.text, s.number)) return true;
    const char* what = s.kind == ScriptStep::PROFILE ? "profile " : s.kind == ScriptStep::BATTLE ? "battle " : "sound ";
    return fail(s, std::string(what) + s.name + " is " + std::to_string(value) + ", not " + s.text + " " + std::to_string(s.number));
}

// Keeps at most one handler for a watched name. Setting it again replaces the old one and moves it
// to the end of the order; an empty target just removes it.
void ScriptPlayer::setHandler(const ScriptStep& s) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
        if (it->when == s.name) {
            // The loop has to stop here, because erasing invalidates the iterator.
            handlers_.erase(it);
            break;
        }
    if (!s.text.empty()) handlers_.push_back(Handler{s.name, s.text, s.number == 1});
}

// A handler's press takes two frames, down and then up, and returns true on both so that the step
// stands still. It uses the same finger as the steps, so the two must never overlap.
bool ScriptPlayer::runHandlers() {
    EventDispatcher* ed = Director::getInstance()->getEventDispatcher();
    // Comes before the other checks: a finger that is down must be lifted even if the screen has
    // changed since.
    if (handlerPhase_ == 1) {
        ed->dispatchTouchEnded(kTouchId, handlerAt_);
        handlerPhase_ = 0;
        return true;
    }
    // Never in the middle of a step's own touch.
    if (phase_ != 0 || handlers_.empty()) return false;
    if (pc_ < steps_.size()) {
        // These kinds leave phase_ at 0 while a touch, key or button is down, so stepFrames_ has
        // to show that they are under way.
        ScriptStep::Kind k = steps_[pc_].kind;
        if ((k == ScriptStep::TAP || k == ScriptStep::DRAG || k == ScriptStep::BACK || k == ScriptStep::KEY ||
             k == ScriptStep::PAD) &&
            stepFrames_ > 0)
            return false;
    }
    // The first handler, in the order they were set, whose watched name and target are both on
    // screen gets the frame. As long as both stay there it presses again after each release, and
    // the script does not move on.
    for (const Handler& h : handlers_) {
        auto seen = [&](const Node* n) { return screenquery::matchesName(n, h.when); };
        if (screenquery::findOnScreen(seen).empty()) continue;
        auto targets = screenquery::findOnScreen([&](const Node* n) {
            return screenquery::matchesName(n, h.press) &&
                   (h.tap || (screenquery::isTouchable(n) && screenquery::pageAcceptsTaps(n)));
        });
        // The watched name is showing but its target cannot be pressed yet; later handlers get
        // their chance and this one is tried again next time.
        if (targets.empty()) continue;
        handlerAt_ = targets.back().centre();
        log("script: \"%s\" is on screen: %s %s at (%.0f, %.0f)", h.when.c_str(), h.tap ? "tap" : "press", h.press.c_str(),
            double(handlerAt_.x),
            double(handlerAt_.y));
        ed->dispatchTouchBegan(kTouchId, handlerAt_);
        handlerPhase_ = 1;
        return true;
    }
    return false;
}

void ScriptPlayer::setAutopilot(bool on) {
    if (on) {
        // Made on first use and kept when switched off, so a later "on" attaches the same pilot
        // again.
        if (!pilot_) pilot_ = std::make_unique<Autopilot>();
        pilot_->attach();
    } else if (pilot_) {
        pilot_->detach();
    }
}

void ScriptPlayer::sendWindowEvent(bool focus) {
    Application* app = Application::getInstance();
    if (!app) return;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = focus ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    // Handed straight to the application and not put in SDL's queue, so the call is made before
    // the next step runs.
    app->handleEvent(e);
}

// Always returns false, so a step can end with "return fail(...)" and tick() stops there.
bool ScriptPlayer::fail(const ScriptStep& s, const std::string& message) {
    error_ = (s.file.empty() ? name_ : s.file) + ":" + std::to_string(s.line) + ": " + s.source + ": " + message;
    finish(State::Failed);
    return false;
}

void ScriptPlayer::failUnfinished() {
    // A script that has already passed or failed keeps its result, so calling this at every exit
    // changes nothing for it.
    if (state_ != State::Running) return;
    if (pc_ < steps_.size()) {
        const ScriptStep& s = steps_[pc_];
        error_ = (s.file.empty() ? name_ : s.file) + ":" + std::to_string(s.line) + ": " + s.source +
                 ": the game ended before this step was done";
    } else {
        error_ = name_ + ": the game ended before the script did";
    }
    finish(State::Failed);
}

void ScriptPlayer::finish(State st) {
    // Set before the callback runs, so that onFinish_ sees the final state and error.
    state_ = st;
    Director::getInstance()->setInputHook(nullptr);
    if (pilot_) pilot_->detach();
    if (st == State::Failed) log("script failed: %s", error_.c_str());
    else log("script %s: done after %ld frames", name_.c_str(), frames_);
    // A callback replaces the default: when one is set, the director is not told to end here.
    if (onFinish_) onFinish_();
    else Director::getInstance()->end();
}

// ---- the options ----

ScriptPlayer* startScriptFromOptions(const AppOptions& opts, std::string& error) {
    std::string script, record;
    for (size_t i = 0; i < opts.extra.size(); ++i) {
        const std::string& a = opts.extra[i];
        if (a != "--script" && a != "--record") continue;
        // A following word that starts with "--" counts as the next option, so "--script --record
        // x" reports that --script needs a file.
        if (i + 1 >= opts.extra.size() || opts.extra[i + 1].rfind("--", 0) == 0) {
            error = a + " needs a file";
            return nullptr;
        }
        (a == "--script" ? script : record) = opts.extra[++i];
    }
    // Handled before the script, so a run can be recorded without playing one.
    if (!record.empty()) {
        recorderSlot() = std::make_unique<ScriptRecorder>();
        if (!recorderSlot()->open(record, opts.hasSeed, opts.seed)) {
            error = record + ": cannot write the recording";
            recorderSlot().reset();
            return nullptr;
        }
    }
    // No script was asked for: null with `error` left untouched, which is how a caller can tell
    // this from a failure.
    if (script.empty()) return nullptr;
    auto p = std::make_unique<ScriptPlayer>();
    if (!p->load(script)) {
        error = p->error();
        return nullptr;
    }
    p->start();
    // Moving the unique_ptr does not move the player itself, so the pointer captured by the hook
    // in start() stays valid.
    playerSlot() = std::move(p);
    return playerSlot().get();
}

ScriptPlayer* runningScript() { return playerSlot().get(); }

int scriptExitCode() {
    // Closed first, so a recording is finished even in a run that has no script.
    if (recorderSlot()) recorderSlot()->close();
    ScriptPlayer* p = playerSlot().get();
    if (!p) return 0;
    // Turns a script that is still running into a failed one, so an early exit is not reported as
    // a pass.
    p->failUnfinished();
    if (p->state() == ScriptPlayer::State::Passed) {
        std::printf("script passed: %ld frames\n", p->framesRun());
        return 0;
    }
    std::fprintf(stderr, "script failed: %s\n", p->error().c_str());
    return 1;
}
