/*
 * Turns recipe text into a Recipe whose notes are resolved to seconds and hertz, or throws
 * RecipeError at the first problem. The text is split once into numbered lines of words; Parser
 * then walks them with one shared cursor, which block readers advance past their own 'end'. Tempo
 * and meter are read in a separate pass beforehand, because beat and bar units are converted as
 * soon as they are met. Instruments and patterns must be defined above the lines that use them.
 * Checks that need the whole recipe, such as the total duration, run last.
 */
#include "Recipe.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vksfx {

// what() gets the line prefix while message() keeps the bare text, so a caller can format the
// position itself.
RecipeError::RecipeError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message),
      line_(line),
      message_(message) {}

namespace {

// One source line cut at whitespace. splitLines drops lines without words, so words[0] exists in
// every Line and the parser reads it unchecked.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// One step of a note sequence, or a bar sign "|". The line is where the token is used, which for
// an expanded pattern is the referencing line.
struct Token {
    std::string text;
    int line = 0;
};

// Blank and comment lines are counted too, so the numbers match the source text. Splitting with >>
// also swallows a trailing carriage return, so CRLF files parse alike.
std::vector<Line> splitLines(const std::string& text) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        // "#" opens a comment at the start of a word, so "F#4" stays a note.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '#' && (i == 0 || raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
                raw.erase(i);
                break;
            }
        }
        Line line;
        line.number = number;
        std::istringstream words(raw);
        std::string w;
        while (words >> w) line.words.push_back(w);
        if (!line.words.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// Succeeds only when strtod consumes the whole string, so "12x" fails. isfinite refuses overflow,
// "inf" and "nan", so callers can compare ranges without meeting a NaN. out may be overwritten
// even when the result is false.
bool toNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size() && std::isfinite(out);
}

// The strict size comparison demands at least one character before the suffix, so a bare "db" is
// not taken as a unit.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Single-use parser: run() moves the finished recipe out. lines_ is not changed after
// construction, so references to its lines stay valid while nested readers move pos_.
class Parser {
public:
    explicit Parser(const std::string& text) : lines_(splitLines(text)) {}

    // prescanTiming must come first because barSeconds() is used during the main loop; finish must
    // come last because 'length' and 'loop' may stand below the notes they limit.
    Recipe run() {
        prescanTiming();
        while (pos_ < lines_.size()) {
            const Line& line = lines_[pos_++];
            topLevel(line);
        }
        finish();
        return std::move(recipe_);
    }

private:
    std::vector<Line> lines_;
    // Index of the next unread line. blockBody advances it too, which is how the main loop skips
    // the body of a block.
    size_t pos_ = 0;
    Recipe recipe_;
    // Name to position in recipe_.instruments. Events store that position, so instruments may only
    // be appended, not reordered.
    std::map<std::string, int> instrumentIndex_;
    // Token lists in which references to other patterns are already expanded.
    std::map<std::string, std::vector<Token>> patterns_;
    // Set by 'length' and 'bars'; finish() needs it to demand an explicit length for a loop.
    bool sawLength_ = false;

    [[noreturn]] void fail(int line, const std::string& msg) { throw RecipeError(line, msg); }

    // Tempo and meter are global, so resolve them first and let beat-based times
    // appear anywhere in the file.
    void prescanTiming() {
        bool tempo = false, meter = false;
        // Nesting is tracked so that a word inside a block is not mistaken for a directive. A play
        // line with a ":" word carries its notes inline and has no 'end', so it must not raise the
        // depth.
        int depth = 0;
        for (const Line& l : lines_) {
            const std::string& w = l.words[0];
            if (w == "instrument" || w == "pattern" || (w == "play" && !hasColon(l))) ++depth;
            else if (w == "end" && depth > 0) --depth;
            if (depth > 0) continue;
            if (w == "tempo") {
                if (tempo) fail(l.number, "tempo given twice");
                tempo = true;
                recipe_.tempo = number(l, 1, 20, 400);
                expectCount(l, 2);
            } else if (w == "meter") {
                if (meter) fail(l.number, "meter given twice");
                meter = true;
                recipe_.meter = static_cast<int>(number(l, 1, 1, 16));
                expectCount(l, 2);
            }
        }
    }

    // Only a ":" standing alone counts; the colon in "C4:0.5" belongs to the note and marks a
    // velocity.
    static bool hasColon(const Line& l) {
        for (const auto& w : l.words)
            if (w == ":") return true;
        return false;
    }

    // n counts the directive word itself, so expectCount(l, 2) means one value.
    void expectCount(const Line& l, size_t n) {
        if (l.words.size() != n)
            fail(l.number, "'" + l.words[0] + "' takes " + std::to_string(n - 1) + " value(s)");
    }

    // Option loops that step by two ask for word i + 1 here, so an option name at the end of a
    // line gives an error instead of a read past the vector. The returned reference points into l.
    const std::string& word(const Line& l, size_t i) {
        if (i >= l.words.size()) fail(l.number, "'" + l.words[0] + "' is missing a value");
        return l.words[i];
    }

    double number(const Line& l, size_t i, double lo, double hi) {
        const std::string& s = word(l, i);
        double v;
        if (!toNumber(s, v)) fail(l.number, "'" + s + "' is not a number");
        if (v < lo || v > hi) {
            std::ostringstream m;
            m << "'" << s << "' is out of range [" << lo << ", " << hi << "]";
            fail(l.number, m.str());
        }
        return v;
    }

    // Seconds, or with a unit: "ms", "s", "b" (beats) or "bar".
    double timeValue(int line, const std::string& s, double lo, double hi) {
        // "ms" is tried before "s", because "20ms" also ends in "s" and would leave "20m". At
        // tempo 120 and meter 4 a beat lasts 0.5 s, so "1.5b" gives 0.75 and "2bar" gives 4.
        double scale = 1.0;
        std::string num = s;
        if (endsWith(s, "ms")) { scale = 0.001; num = s.substr(0, s.size() - 2); }
        else if (endsWith(s, "bar")) { scale = recipe_.barSeconds(); num = s.substr(0, s.size() - 3); }
        else if (endsWith(s, "b")) { scale = recipe_.beatSeconds(); num = s.substr(0, s.size() - 1); }
        else if (endsWith(s, "s")) { num = s.substr(0, s.size() - 1); }
        double v;
        if (!toNumber(num, v)) fail(line, "'" + s + "' is not a time");
        // The limits are in seconds, so the range test has to follow the scaling.
        v *= scale;
        if (v < lo || v > hi) {
            std::ostringstream m;
            m << "time '" << s << "' is out of range [" << lo << " s, " << hi << " s]";
            fail(line, m.str());
        }
        return v;
    }
    double time(const Line& l, size_t i, double lo, double hi) { return timeValue(l.number, word(l, i), lo, hi); }

    // Returns a linear factor from either form: "-6db" becomes 10^(-6/20), about 0.501, while a
    // plain "0.5" is used as it is. The dB form stops at -96, so true silence needs a plain 0.
    double gainValue(const Line& l, size_t i) {
        const std::string& s = word(l, i);
        double v;
        if (endsWith(s, "db")) {
            if (!toNumber(s.substr(0, s.size() - 2), v) || v > 24 || v < -96)
                fail(l.number, "'" + s + "' is not a gain in dB");
            return std::pow(10.0, v / 20.0);
        }
        if (!toNumber(s, v) || v < 0 || v > 16) fail(l.number, "'" + s + "' is not a gain");
        return v;
    }

    double note(int line, const std::string& s) {
        double hz;
        if (!parseNote(s, hz)) fail(line, "'" + s + "' is not a note");
        return hz;
    }

    // Sees only instruments whose block has already been read, so a 'play' or 'at' line above the
    // definition fails as unknown.
    int instrumentOf(int line, const std::string& name) {
        auto it = instrumentIndex_.find(name);
        if (it == instrumentIndex_.end()) fail(line, "unknown instrument '" + name + "'");
        return it->second;
    }

    // Handles one line outside any block. Block handlers pull their lines through blockBody, 'end'
    // included, so an 'end' arriving here closes nothing.
    void topLevel(const Line& l) {
        const std::string& w = l.words[0];
        if (w == "tempo" || w == "meter") return;  // handled by prescanTiming
        if (w == "channels") {
            expectCount(l, 2);
            double c = number(l, 1, 1, 2);
            // Compared before the cast, so 1.5 is refused rather than truncated to 1.
            if (c != 1 && c != 2) fail(l.number, "channels must be 1 or 2");
            recipe_.channels = static_cast<int>(c);
        } else if (w == "peak") {
            expectCount(l, 2);
            recipe_.peakDb = number(l, 1, -40, -0.5);
        } else if (w == "bitrate") {
            expectCount(l, 2);
            // The range test below would admit a value such as 100, so this table makes the final
            // decision.
            static const int allowed[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
            int b = static_cast<int>(number(l, 1, 32, 320));
            bool ok = false;
            for (int a : allowed) ok = ok || a == b;
            if (!ok) fail(l.number, "bitrate must be a standard MP3 rate (32..320 kbit/s)");
            recipe_.bitrate = b;
        } else if (w == "seed") {
            expectCount(l, 2);
            // The upper limit is 2^32 - 1, the largest value a uint32_t can hold.
            recipe_.seed = static_cast<uint32_t>(number(l, 1, 0, 4294967295.0));
        } else if (w == "length") {
            expectCount(l, 2);
            recipe_.length = time(l, 1, 0.01, 600);
            sawLength_ = true;
        } else if (w == "bars") {
            expectCount(l, 2);
            // Stored in seconds: 8 bars at tempo 120 and meter 4 give 16. 'length' and 'bars'
            // write the same field, so the later line wins.
            recipe_.length = number(l, 1, 1, 512) * recipe_.barSeconds();
            sawLength_ = true;
        } else if (w == "loop") {
            expectCount(l, 1);
            recipe_.loop = true;
        } else if (w == "reverb") {
            // reverb SIZE [damp D]
            recipe_.reverbSize = number(l, 1, 0.01, 1.0);
            // Options are name and value pairs, hence the step of two; the instrument settings use
            // the same loop shape.
            for (size_t i = 2; i < l.words.size(); i += 2) {
                if (l.words[i] == "damp") recipe_.reverbDamp = number(l, i + 1, 0, 1);
                else fail(l.number, "unknown reverb option '" + l.words[i] + "'");
            }
        } else if (w == "instrument") {
            instrumentBlock(l);
        } else if (w == "pattern") {
            patternBlock(l);
        } else if (w == "at") {
            atEvent(l);
        } else if (w == "play") {
            playSequence(l);
        } else if (w == "end") {
            fail(l.number, "'end' without a block");
        } else {
            fail(l.number, "unknown directive '" + w + "'");
        }
    }

    // Collects the lines of a block up to its "end"; the block's own line is `open`.
    std::vector<Line> blockBody(const Line& open) {
        std::vector<Line> body;
        while (pos_ < lines_.size()) {
            const Line& l = lines_[pos_++];
            if (l.words[0] == "end") {
                if (l.words.size() != 1) fail(l.number, "'end' takes no value");
                return body;
            }
            // Catching these words reports a forgotten 'end' close to where it happened, instead
            // of swallowing the following blocks up to the next 'end'.
            static const char* starters[] = {"instrument", "pattern", "play", "at"};
            for (const char* s : starters)
                if (l.words[0] == s) fail(l.number, "'" + l.words[0] + "' inside a '" + open.words[0] + "' block (missing 'end'?)");
            body.push_back(l);
        }
        // Reported at the opening line, because the cursor has reached the end of the text by now.
        fail(open.number, "'" + open.words[0] + "' block has no 'end'");
    }

    // "pulse" is a second name for Square. w is left untouched when the name is unknown.
    static bool parseWave(const std::string& s, Wave& w) {
        static const std::map<std::string, Wave> waves = {
            {"sine", Wave::Sine}, {"square", Wave::Square}, {"pulse", Wave::Square}, {"saw", Wave::Saw},
            {"triangle", Wave::Triangle}, {"noise", Wave::Noise}, {"brown", Wave::Brown}};
        auto it = waves.find(s);
        if (it == waves.end()) return false;
        w = it->second;
        return true;
    }

    // Fills a default Instrument and registers it only after the whole body has passed, so the
    // index stored is the slot that push_back takes next. Repeating a setting such as 'gain'
    // overwrites the earlier value, while each 'osc' and 'filter' line adds an entry in order.
    void instrumentBlock(const Line& open) {
        expectCount(open, 2);
        Instrument ins;
        ins.name = open.words[1];
        ins.line = open.number;
        if (instrumentIndex_.count(ins.name)) fail(open.number, "instrument '" + ins.name + "' defined twice");
        for (const Line& l : blockBody(open)) {
            const std::string& w = l.words[0];
            if (w == "osc") {
                Oscillator o;
                if (!parseWave(word(l, 1), o.wave)) fail(l.number, "unknown wave '" + l.words[1] + "'");
                for (size_t i = 2; i < l.words.size(); i += 2) {
                    const std::string& k = l.words[i];
                    if (k == "level") o.level = gainValue(l, i + 1);
                    else if (k == "detune") o.detuneCents = number(l, i + 1, -2400, 2400);
                    else if (k == "octave") o.octave = static_cast<int>(number(l, i + 1, -4, 4));
                    else if (k == "width") o.width = number(l, i + 1, 0.05, 0.95);
                    else fail(l.number, "unknown osc option '" + k + "'");
                }
                ins.oscs.push_back(o);
            } else if (w == "env") {
                expectCount(l, 5);
                ins.env.attack = time(l, 1, 0, 30);
                ins.env.decay = time(l, 2, 0, 30);
                ins.env.sustain = number(l, 3, 0, 1);
                ins.env.release = time(l, 4, 0, 30);
            } else if (w == "filter") {
                Filter f;
                static const std::map<std::string, FilterType> types = {
                    {"lowpass", FilterType::LowPass}, {"highpass", FilterType::HighPass},
                    {"bandpass", FilterType::BandPass}, {"lowpass1", FilterType::LowPass1},
                    {"highpass1", FilterType::HighPass1}};
                auto it = types.find(word(l, 1));
                if (it == types.end()) fail(l.number, "unknown filter '" + l.words[1] + "'");
                f.type = it->second;
                f.freq = number(l, 2, 10, 20000);
                for (size_t i = 3; i < l.words.size(); i += 2) {
                    const std::string& k = l.words[i];
                    if (k == "q") f.q = number(l, i + 1, 0.1, 40);
                    else if (k == "to") {
                        // 'to' carries two values, a frequency and a time, so the extra ++i below
                        // moves the loop on by three words instead of two.
                        f.toFreq = number(l, i + 1, 10, 20000);
                        f.sweepTime = time(l, i + 2, 0.001, 60);
                        ++i;
                    } else if (k == "follow") f.follow = number(l, i + 1, -2, 2);
                    else fail(l.number, "unknown filter option '" + k + "'");
                }
                ins.filters.push_back(f);
            } else if (w == "fm") {
                // The renderer runs FM when the ratio is above zero, which the lower limit
                // guarantees once this line is present.
                ins.fmRatio = number(l, 1, 0.01, 32);
                ins.fmIndex = number(l, 2, 0, 50);
                for (size_t i = 3; i < l.words.size(); i += 2) {
                    if (l.words[i] == "decay") ins.fmDecay = time(l, i + 1, 0.001, 60);
                    else fail(l.number, "unknown fm option '" + l.words[i] + "'");
                }
            } else if (w == "sweep") {
                if (l.words.size() != 3 && l.words.size() != 4) fail(l.number, "'sweep' takes SEMITONES TIME [lin]");
                // The offset at note-on: a positive value starts above the note and falls to it,
                // as renderVoice fades the offset out.
                ins.sweepSemis = number(l, 1, -96, 96);
                ins.sweepTime = time(l, 2, 0.001, 60);
                if (l.words.size() == 4) {
                    if (l.words[3] != "lin") fail(l.number, "unknown sweep option '" + l.words[3] + "'");
                    ins.sweepLinear = true;
                }
            } else if (w == "vibrato") {
                ins.vibratoRate = number(l, 1, 0, 100);
                ins.vibratoCents = number(l, 2, 0, 2400);
                for (size_t i = 3; i < l.words.size(); i += 2) {
                    if (l.words[i] == "delay") ins.vibratoDelay = time(l, i + 1, 0, 60);
                    else fail(l.number, "unknown vibrato option '" + l.words[i] + "'");
                }
            } else if (w == "tremolo") {
                expectCount(l, 3);
                ins.tremoloRate = number(l, 1, 0, 100);
                ins.tremoloDepth = number(l, 2, 0, 1);
            } else if (w == "formant") {
                expectCount(l, 1);
                ins.formant = true;
            } else if (w == "drive") {
                expectCount(l, 2);
                ins.drive = number(l, 1, 0, 50);
            } else if (w == "gain") {
                expectCount(l, 2);
                ins.gain = gainValue(l, 1);
            } else if (w == "pan") {
                expectCount(l, 2);
                ins.pan = number(l, 1, -1, 1);
            } else if (w == "delay") {
                expectCount(l, 4);
                ins.delayTime = time(l, 1, 0.001, 4);
                // Feedback stays below 1, so each pass through the delay loses level and the
                // echoes die out.
                ins.delayFeedback = number(l, 2, 0, 0.95);
                ins.delayMix = number(l, 3, 0, 1);
            } else if (w == "send") {
                expectCount(l, 2);
                ins.send = number(l, 1, 0, 1);
            } else if (w == "key") {
                expectCount(l, 2);
                ins.key = note(l.number, l.words[1]);
            } else {
                fail(l.number, "unknown instrument setting '" + w + "'");
            }
        }
        if (ins.oscs.empty()) fail(open.number, "instrument '" + ins.name + "' has no 'osc'");
        instrumentIndex_[ins.name] = static_cast<int>(recipe_.instruments.size());
        recipe_.instruments.push_back(std::move(ins));
    }

    // The name becomes visible only after the body has been expanded, so a pattern cannot refer to
    // itself or to a later one, and expansion cannot recurse without end.
    void patternBlock(const Line& open) {
        expectCount(open, 2);
        const std::string& name = open.words[1];
        if (patterns_.count(name)) fail(open.number, "pattern '" + name + "' defined twice");
        std::vector<Token> tokens;
        for (const Line& l : blockBody(open)) appendTokens(l, 0, tokens);
        patterns_[name] = std::move(tokens);
    }

    // Adds tokens from word `from` on, expanding @pattern references.
    void appendTokens(const Line& l, size_t from, std::vector<Token>& out) {
        for (size_t i = from; i < l.words.size(); ++i) {
            const std::string& w = l.words[i];
            if (w[0] == '@') {
                auto it = patterns_.find(w.substr(1));
                if (it == patterns_.end()) fail(l.number, "unknown pattern '" + w.substr(1) + "'");
                // Pattern boundaries are bar boundaries.
                out.push_back({"|", l.number});
                // Copies take the line of the reference, so an error in a shared pattern points at
                // the place that uses it.
                for (const Token& t : it->second) out.push_back({t.text, l.number});
                out.push_back({"|", l.number});
            } else {
                out.push_back({w, l.number});
            }
        }
    }

    // Intervals are semitones above the root; 14 is the second an octave up. Returns null for an
    // unknown name, so the caller can quote the whole token in its error.
    static const std::vector<int>* chordIntervals(const std::string& q) {
        static const std::map<std::string, std::vector<int>> chords = {
            {"maj", {0, 4, 7}}, {"min", {0, 3, 7}}, {"7", {0, 4, 7, 10}}, {"maj7", {0, 4, 7, 11}},
            {"min7", {0, 3, 7, 10}}, {"sus2", {0, 2, 7}}, {"sus4", {0, 5, 7}}, {"dim", {0, 3, 6}},
            {"aug", {0, 4, 8}}, {"5", {0, 7}}, {"add9", {0, 4, 7, 14}}, {"min9", {0, 3, 7, 10, 14}}};
        auto it = chords.find(q);
        return it == chords.end() ? nullptr : &it->second;
    }

    // A note token: "C4", "x", "C4,E4,G4" or "C3^maj", with an optional ":velocity".
    void noteToken(const Token& t, const Instrument& ins, double transpose, std::vector<double>& freqs, double& vel) {
        // Velocity is cut off first, so the chord and list branches see only pitches: "C3^maj:0.5"
        // leaves "C3^maj" and a velocity of 0.5.
        std::string body = t.text;
        vel = 1.0;
        auto colon = body.find(':');
        if (colon != std::string::npos) {
            if (!toNumber(body.substr(colon + 1), vel) || vel < 0 || vel > 4)
                fail(t.line, "'" + t.text + "' has a bad velocity");
            body.erase(colon);
        }
        // Transposition is a frequency ratio, so it also moves "x" and "440hz"; 12 semitones
        // double the pitch.
        double shift = std::pow(2.0, transpose / 12.0);
        freqs.clear();
        if (body == "x") {
            freqs.push_back(ins.key * shift);
            return;
        }
        auto caret = body.find('^');
        if (caret != std::string::npos) {
            const std::vector<int>* iv = chordIntervals(body.substr(caret + 1));
            if (!iv) fail(t.line, "unknown chord '" + body.substr(caret + 1) + "' in '" + t.text + "'");
            double root = note(t.line, body.substr(0, caret)) * shift;
            // With root C3, about 130.81 Hz, the 7 of "maj" gives 130.81 * 2^(7/12), about 196 Hz.
            for (int i : *iv) freqs.push_back(root * std::pow(2.0, i / 12.0));
            return;
        }
        std::stringstream parts(body);
        std::string part;
        while (std::getline(parts, part, ',')) freqs.push_back(note(t.line, part) * shift);
        // A token with nothing before its velocity, such as ":0.5", yields no parts and ends here.
        if (freqs.empty()) fail(t.line, "'" + t.text + "' is not a note");
    }

    // Turns a grid of tokens into events. A bar is divided evenly among its tokens, so four tokens
    // in a 2 s bar take 0.5 s apiece. "-" extends the sounding note, "." ends it, and a note token
    // ends it and starts the next. Bars count from 0, which is the start of the sound.
    void playSequence(const Line& l) {
        int ins = instrumentOf(l.number, word(l, 1));
        // -1 marks 'bar' as not given; the option accepts only 0 and above, so the two cannot
        // clash.
        double bar = -1, times = 1, vel = 1.0, transpose = 0, gate = 0.9;
        size_t i = 2;
        bool inlineTokens = false;
        // Stops at a lone ":" and keeps i there, so inline notes start at i + 1. Without it the
        // notes come from the block that follows.
        for (; i < l.words.size(); i += 2) {
            const std::string& k = l.words[i];
            if (k == ":") { inlineTokens = true; break; }
            if (k == "bar") bar = number(l, i + 1, 0, 10000);
            else if (k == "times") times = number(l, i + 1, 1, 1000);
            else if (k == "vel") vel = number(l, i + 1, 0, 4);
            else if (k == "transpose") transpose = number(l, i + 1, -48, 48);
            else if (k == "gate") gate = number(l, i + 1, 0.05, 1);
            else fail(l.number, "unknown play option '" + k + "'");
        }
        if (bar < 0) fail(l.number, "'play' needs 'bar N'");
        std::vector<Token> tokens;
        if (inlineTokens) appendTokens(l, i + 1, tokens);
        else
            for (const Line& b : blockBody(l)) appendTokens(b, 0, tokens);

        // Split into bars; "%" repeats the previous bar.
        std::vector<std::vector<Token>> bars;
        std::vector<Token> cur;
        auto flush = [&](int line) {
            // Two bar signs in a row, as between adjacent pattern references, add no silent bar.
            if (cur.empty()) return;
            if (cur.size() == 1 && cur[0].text == "%") {
                if (bars.empty()) fail(line, "'%' with no bar before it");
                // A repeated bar is stored like any other and can be repeated again: "C4 E4 | % |
                // %" yields three equal bars.
                bars.push_back(bars.back());
            } else {
                for (const Token& t : cur)
                    if (t.text == "%") fail(t.line, "'%' must stand alone in its bar");
                bars.push_back(cur);
            }
            cur.clear();
        };
        for (const Token& t : tokens) {
            if (t.text == "|") flush(t.line);
            else cur.push_back(t);
        }
        // The last bar needs no closing "|"; this stores what is still pending.
        flush(l.number);
        if (bars.empty()) fail(l.number, "'play' has no notes");

        const Instrument& instrument = recipe_.instruments[ins];
        const double barLen = recipe_.barSeconds();
        // The note now sounding. step is the length of its latest slot, which changes when the
        // note is tied into a bar with another number of tokens.
        struct Open {
            std::vector<double> freqs;
            double start = 0, len = 0, step = 0, vel = 1;
            int line = 0;
            bool active = false;
        } open;
        auto close = [&]() {
            if (!open.active) return;
            // The gate shortens only the last slot, so ties stay connected. With slots of 0.5 s
            // and gate 0.9, a note held for two slots lasts 1.0 - 0.1 * 0.5 = 0.95 s.
            double dur = open.len - (1.0 - gate) * open.step;
            for (double f : open.freqs) {
                Event e;
                e.instrument = ins;
                e.time = open.start;
                e.dur = dur;
                e.freq = f;
                e.vel = open.vel;
                e.line = open.line;
                recipe_.events.push_back(e);
            }
            open.active = false;
        };
        const int reps = static_cast<int>(times);
        for (int r = 0; r < reps; ++r) {
            for (size_t b = 0; b < bars.size(); ++b) {
                // Positions run on through the repeats: with bar 4 and two stored bars, the second
                // round (r = 1) starts at bar 6.
                double barStart = (bar + static_cast<double>(r * bars.size() + b)) * barLen;
                double step = barLen / static_cast<double>(bars[b].size());
                for (size_t s = 0; s < bars[b].size(); ++s) {
                    const Token& t = bars[b][s];
                    double at = barStart + step * static_cast<double>(s);
                    if (t.text == "-") {
                        // With no note sounding there is nothing to extend, and "-" passes as a
                        // rest.
                        if (open.active) { open.len += step; open.step = step; }
                    } else if (t.text == ".") {
                        close();
                    } else {
                        // The previous note has to be emitted before noteToken refills open.freqs,
                        // or its pitches would be lost.
                        close();
                        double tv;
                        noteToken(t, instrument, transpose, open.freqs, tv);
                        open.start = at;
                        open.len = step;
                        open.step = step;
                        open.vel = vel * tv;
                        open.line = t.line;
                        open.active = true;
                    }
                }
            }
        }
        // A note may be tied across bars and repeats, so one held up to the final slot is emitted
        // only here.
        close();
    }

    // Builds one template event and copies it for each chord tone, so the options apply to the
    // whole chord. Time and duration are given directly; gate and transpose play no part.
    void atEvent(const Line& l) {
        // at TIME INSTR NOTE DUR [vel V] [pan P] [glide NOTE] [vowel a>e]
        if (l.words.size() < 5) fail(l.number, "'at' takes TIME INSTRUMENT NOTE DURATION [options]");
        Event e;
        e.line = l.number;
        e.time = time(l, 1, 0, 600);
        e.instrument = instrumentOf(l.number, l.words[2]);
        std::vector<double> freqs;
        double tokenVel;
        noteToken({l.words[3], l.number}, recipe_.instruments[e.instrument], 0, freqs, tokenVel);
        e.dur = time(l, 4, 0, 600);
        e.vel = tokenVel;
        double glideSemis = 0;
        bool glide = false;
        for (size_t i = 5; i < l.words.size(); i += 2) {
            const std::string& k = l.words[i];
            // Multiplies the velocity of the token, so "C4:0.5" with vel 0.5 plays at 0.25.
            if (k == "vel") e.vel *= number(l, i + 1, 0, 4);
            else if (k == "pan") { e.pan = number(l, i + 1, -1, 1); e.hasPan = true; }
            else if (k == "glide") {
                // A target note, or a signed interval in semitones ("+12", "-7").
                const std::string& g = word(l, i + 1);
                // The sign selects the interval form. It is only remembered here, because the
                // target depends on the pitch of each chord tone, while a note name gives one
                // target for all of them.
                if ((g[0] == '+' || g[0] == '-') && toNumber(g, glideSemis)) {
                    if (std::fabs(glideSemis) > 96) fail(l.number, "glide interval out of range");
                    glide = true;
                } else {
                    e.glideTo = note(l.number, g);
                }
            } else if (k == "vowel") {
                const std::string& v = word(l, i + 1);
                for (size_t c = 0; c < v.size(); ++c) {
                    char ch = v[c];
                    // Letters sit at even positions with '>' between them, so a complete path has
                    // odd length; the test after the loop refuses a trailing '>'.
                    if (c % 2 == 1) {
                        if (ch != '>') fail(l.number, "vowel path must look like 'a>e>i'");
                        continue;
                    }
                    if (std::string("aeioun").find(ch) == std::string::npos)
                        fail(l.number, std::string("unknown vowel '") + ch + "'");
                    e.vowels.push_back(ch);
                }
                if (v.size() % 2 == 0) fail(l.number, "vowel path must look like 'a>e>i'");
            } else {
                fail(l.number, "unknown 'at' option '" + k + "'");
            }
        }
        // The renderer uses vowels only when formant is set, so a path on another instrument would
        // have no effect.
        if (!e.vowels.empty() && !recipe_.instruments[e.instrument].formant)
            fail(l.number, "'vowel' needs an instrument with 'formant'");
        for (double f : freqs) {
            Event c = e;
            c.freq = f;
            // "+12" takes 220 Hz to 440 Hz, and each chord tone moves by the same interval.
            if (glide) c.glideTo = f * std::pow(2.0, glideSemis / 12.0);
            recipe_.events.push_back(c);
        }
    }

    void finish() {
        if (recipe_.instruments.empty()) fail(0, "recipe defines no instrument");
        if (recipe_.events.empty()) fail(0, "recipe plays no note");
        // Keeps the render buffers to a sane size.
        constexpr double kMaxSeconds = 180.0;
        if (recipe_.length > kMaxSeconds) fail(0, "sound is longer than 180 s");
        for (const Event& e : recipe_.events) {
            const Instrument& ins = recipe_.instruments[static_cast<size_t>(e.instrument)];
            if (e.time + e.dur + ins.env.release > kMaxSeconds) fail(e.line, "note runs past 180 s");
        }
        if (recipe_.loop) {
            if (!sawLength_) fail(0, "a 'loop' recipe needs 'length' or 'bars'");
            // A start equal to the length already lies outside the loop; the tolerance also
            // catches one that falls short of it only by rounding.
            for (const Event& e : recipe_.events)
                if (e.time >= recipe_.length - 1e-9) fail(e.line, "note starts after the end of the loop");
        }
    }
};

}  // namespace

// Note names go through MIDI numbers, with A4 = 69 = 440 Hz. "Bb2" has 11 - 1 = 10 semitones in
// octave 2, so 12 * 3 + 10 = 46, about 116.54 Hz. hz is written only on success.
bool parseNote(const std::string& text, double& hz) {
    if (text.size() > 2 && (endsWith(text, "hz") || endsWith(text, "Hz"))) {
        double v;
        if (!toNumber(text.substr(0, text.size() - 2), v) || v < 1 || v > 22000) return false;
        hz = v;
        return true;
    }
    if (text.size() < 2) return false;
    // Semitones above C, listed from A. The octave number changes at C, so A and B hold the
    // highest values.
    static const int semis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char letter = text[0];
    if (letter < 'A' || letter > 'G') return false;
    int semi = semis[letter - 'A'];
    size_t i = 1;
    // An accidental may cross the octave: "Cb4" gives 59, the same as "B3".
    if (text[i] == '#') { ++semi; ++i; }
    else if (text[i] == 'b') { --semi; ++i; }
    if (i >= text.size()) return false;
    double octave;
    if (!toNumber(text.substr(i), octave) || octave != std::floor(octave) || octave < 0 || octave > 9) return false;
    int midi = 12 * (static_cast<int>(octave) + 1) + semi;
    hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return true;
}

Recipe parseRecipe(const std::string& text) { return Parser(text).run(); }

// An empty file reads as empty text and is then refused by finish() for want of an instrument.
Recipe loadRecipe(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecipeError(0, "cannot open recipe '" + path + "'");
    std::ostringstream ss;
    ss << in.rdbuf();
    return parseRecipe(ss.str());
}

}  // namespace vksfx
