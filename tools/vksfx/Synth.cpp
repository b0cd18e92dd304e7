/*
 * Renders a Recipe to 16-bit PCM, one instrument at a time. Each event becomes a voice that is
 * added to the instrument's scratch buffers; the instrument's delay runs on that sum, which then
 * goes to the mix and, scaled, to a mono reverb bus. Reverb, DC removal, peak measurement,
 * trimming, scaling and fading follow on the finished mix. Buffers hold doubles, so levels may
 * exceed full scale until the final scaling. The right-hand buffers are empty in mono and must not
 * be indexed unless stereo is set.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vksfx {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kC4 = 261.6255653005986;
constexpr int kControlStep = 16;  // samples between control-rate updates

// Small deterministic generator for noise; one per voice, seeded from the
// recipe seed and the event index so loop copies of a note sound the same.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0xD1B54A32D192ED03ull) {
        // A xorshift state of zero would stay zero forever, so it is replaced. The discarded
        // outputs mix the seed further.
        if (s == 0) s = 1;
        for (int i = 0; i < 4; ++i) next();
    }
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // The top 53 bits fit a double exactly; scaled by 2/2^53 and shifted, they span -1 up to but
    // not including 1.
    double bipolar() { return static_cast<double>(next() >> 11) * (2.0 / 9007199254740992.0) - 1.0; }
};

// Second-order filter whose state z1 and z2 survives set(), so the cutoff can move during a note
// without restarting the filter. The default coefficients pass the input through.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    void set(FilterType type, double freq, double q) {
        // Keeps the cutoff below half the sample rate, where w would reach pi, even after key
        // follow and sweeps.
        freq = std::clamp(freq, 10.0, kSampleRate * 0.45);
        double w = kTwoPi * freq / kSampleRate;
        double cw = std::cos(w), sw = std::sin(w);
        double alpha = sw / (2.0 * q);
        double a0 = 1.0 + alpha;
        switch (type) {
            case FilterType::HighPass:
                b0 = (1 + cw) / 2; b1 = -(1 + cw); b2 = (1 + cw) / 2;
                break;
            case FilterType::BandPass:  // 0 dB peak gain
                b0 = alpha; b1 = 0; b2 = -alpha;
                break;
            // Serves LowPass; FilterState sends the first-order types to OnePole.
            default:
                b0 = (1 - cw) / 2; b1 = 1 - cw; b2 = (1 - cw) / 2;
                break;
        }
        b0 /= a0; b1 /= a0; b2 /= a0;
        a1 = -2 * cw / a0;
        a2 = (1 - alpha) / a0;
    }
    double run(double x) {
        // Transposed direct form II.
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// First-order filter: y is the low-passed signal, and the high-pass output is the input minus y,
// so both types share one state.
struct OnePole {
    double a = 0, y = 0;
    bool high = false;
    void set(bool hp, double freq) {
        high = hp;
        freq = std::clamp(freq, 10.0, kSampleRate * 0.45);
        a = 1.0 - std::exp(-kTwoPi * freq / kSampleRate);
    }
    double run(double x) {
        y += a * (x - y);
        return high ? x - y : y;
    }
};

// Running state of one recipe filter in one voice. f and base must be set before update(), and
// update() must load the coefficients before the first run().
struct FilterState {
    const Filter* f = nullptr;
    Biquad bq;
    OnePole op;
    double base = 0;
    void update(double t) {
        double c = base;
        if (f->toFreq > 0 && f->sweepTime > 0) {
            double u = std::min(t / f->sweepTime, 1.0);
            // The ratio is applied to base, so key follow shifts start and target alike. From 1000
            // to 4000 Hz, halfway gives 1000 * 4^0.5 = 2000; after sweepTime u stays at 1.
            c = base * std::pow(f->toFreq / f->freq, u);
        }
        if (f->type == FilterType::LowPass1 || f->type == FilterType::HighPass1)
            op.set(f->type == FilterType::HighPass1, c);
        else
            bq.set(f->type, c, f->q);
    }
    double run(double x) {
        return (f->type == FilterType::LowPass1 || f->type == FilterType::HighPass1) ? op.run(x) : bq.run(x);
    }
};

// Formant frequencies and relative levels (a bright, youthful voice).
struct Vowel {
    double f[3];
    double amp[3];
};
Vowel vowelOf(char c) {
    switch (c) {
        case 'e': return {{550, 1900, 2700}, {1.0, 0.55, 0.3}};
        case 'i': return {{320, 2450, 3150}, {1.0, 0.45, 0.3}};
        case 'o': return {{520, 920, 2700}, {1.0, 0.6, 0.15}};
        case 'u': return {{350, 780, 2600}, {1.0, 0.35, 0.1}};
        case 'n': return {{280, 1650, 2650}, {1.0, 0.12, 0.06}};
        default: return {{880, 1300, 2900}, {1.0, 0.6, 0.25}};  // 'a'
    }
}

// Smooths a waveform's jump over one sample on either side to reduce aliasing. t is the phase in
// 0..1 and dt its advance per sample. At t = 0 the result is -1, which lifts the saw from -1 to 0,
// the middle of its jump.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Envelope value at time t for a note whose gate closes at `gate`.
// Decay and release are exponential, shaped to reach their end exactly.
double envelopeAt(const Envelope& e, double t, double gate) {
    constexpr double k = 5.0;
    const double tail = std::exp(-k);
    // Level while the gate is open. Subtracting tail makes d run from exactly 1 to exactly 0, so
    // there is no step where the decay meets sustain.
    auto held = [&](double u) {
        if (u < e.attack) return e.attack > 0 ? u / e.attack : 1.0;
        u -= e.attack;
        if (e.decay <= 0 || u >= e.decay) return e.sustain;
        double d = (std::exp(-k * u / e.decay) - tail) / (1.0 - tail);
        return e.sustain + (1.0 - e.sustain) * d;
    };
    if (t < gate) return held(t);
    // Release starts from the level reached at the gate, so a note let go halfway through its
    // attack falls from 0.5 instead of jumping to sustain.
    double level = held(gate);
    double u = t - gate;
    if (e.release <= 0 || u >= e.release) return 0.0;
    return level * (std::exp(-k * u / e.release) - tail) / (1.0 - tail);
}

// Adds one note to the buffers without clearing them, so voices overlap by summing; a voice
// running past the end is cut there. The oscillator sum passes through formants, filters, drive,
// tremolo and envelope in that order. The envelope comes after drive, so the distortion does not
// change as the note fades.
void renderVoice(const Instrument& ins, const Event& ev, uint64_t seed, size_t start,
                 std::vector<double>& left, std::vector<double>& right, bool stereo) {
    const double sr = kSampleRate;
    const double total = ev.dur + ins.env.release;
    const size_t n = static_cast<size_t>(std::ceil(total * sr));
    if (start >= left.size()) return;
    const size_t count = std::min(n, left.size() - start);

    Rng rng(seed);
    std::vector<double> phase(ins.oscs.size(), 0.0);
    std::vector<double> brown(ins.oscs.size(), 0.0);
    double fmPhase = 0.0;
    std::vector<double> ratio(ins.oscs.size());
    for (size_t k = 0; k < ins.oscs.size(); ++k)
        ratio[k] = std::pow(2.0, ins.oscs[k].octave + ins.oscs[k].detuneCents / 1200.0);
    std::vector<FilterState> filters(ins.filters.size());
    const double follow0 = ev.freq / kC4;
    for (size_t i = 0; i < filters.size(); ++i) {
        filters[i].f = &ins.filters[i];
        // With follow 1, a note one octave above C4 doubles the cutoff.
        filters[i].base = ins.filters[i].freq * std::pow(follow0, ins.filters[i].follow);
    }
    Biquad formant[3];
    double formantAmp[3] = {1, 0, 0};
    std::vector<char> vowels = ev.vowels.empty() ? std::vector<char>{'a'} : ev.vowels;

    double pan = std::clamp(ins.pan + (ev.hasPan ? ev.pan : 0.0), -1.0, 1.0);
    // Equal-power panning: the centre gives about 0.707 on both sides, and the squares of the two
    // gains add up to 1.
    double gl = std::cos((pan + 1.0) * kPi / 4.0), gr = std::sin((pan + 1.0) * kPi / 4.0);
    const double amp = ev.vel * ins.gain;
    const double glideSemis = ev.glideTo > 0 ? 12.0 * std::log2(ev.glideTo / ev.freq) : 0.0;
    // Scales tanh so that an input of 1 still comes out as 1.
    const double driveNorm = ins.drive > 0 ? 1.0 / std::tanh(ins.drive) : 1.0;

    double freq = ev.freq;
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / sr;
        // Pitch, filters and formants change only at control steps, which saves costly math per
        // sample. The pass at i = 0 also loads the coefficients before anything is filtered.
        if (i % kControlStep == 0) {
            double semis = 0.0;
            // The linear form reaches the note's pitch at sweepTime; the exponential one still has
            // exp(-4.6), about 1%, of the offset left.
            if (ins.sweepTime > 0 && ins.sweepSemis != 0) {
                if (ins.sweepLinear) semis += ins.sweepSemis * std::max(0.0, 1.0 - t / ins.sweepTime);
                else semis += ins.sweepSemis * std::exp(-4.6 * t / ins.sweepTime);
            }
            if (glideSemis != 0 && ev.dur > 0) semis += glideSemis * std::min(t / ev.dur, 1.0);
            if (ins.vibratoRate > 0 && t > ins.vibratoDelay) {
                // Fades the vibrato in over 0.15 s once its delay has passed.
                double ramp = std::min((t - ins.vibratoDelay) / 0.15, 1.0);
                semis += ramp * ins.vibratoCents / 100.0 * std::sin(kTwoPi * ins.vibratoRate * t);
            }
            freq = ev.freq * std::pow(2.0, semis / 12.0);
            for (auto& f : filters) f.update(t);
            if (ins.formant) {
                // Position along the vowel path: with a>e>i, a quarter of the gate gives u = 0.5,
                // midway between a and e. At the end both indices rest on the last vowel.
                double u = ev.dur > 0 ? std::clamp(t / ev.dur, 0.0, 1.0) * static_cast<double>(vowels.size() - 1) : 0.0;
                size_t a = std::min(static_cast<size_t>(u), vowels.size() - 1);
                size_t b = std::min(a + 1, vowels.size() - 1);
                double w = u - static_cast<double>(a);
                Vowel va = vowelOf(vowels[a]), vb = vowelOf(vowels[b]);
                for (int k = 0; k < 3; ++k) {
                    double f = va.f[k] + (vb.f[k] - va.f[k]) * w;
                    formantAmp[k] = va.amp[k] + (vb.amp[k] - va.amp[k]) * w;
                    // Q is centre frequency over bandwidth, so the three bands keep widths of 70,
                    // 100 and 130 Hz while their centres move.
                    formant[k].set(FilterType::BandPass, f, f / (70.0 + 30.0 * k));
                }
            }
        }

        double mod = 0.0;
        if (ins.fmRatio > 0) {
            double index = ins.fmIndex;
            if (ins.fmDecay > 0) index *= std::exp(-t / ins.fmDecay);
            // One modulator serves all oscillators. mod is in radians, hence the division by 2 pi
            // where it is added to the phase.
            mod = index * std::sin(kTwoPi * fmPhase);
            fmPhase += ins.fmRatio * freq / sr;
            fmPhase -= std::floor(fmPhase);
        }

        double x = 0.0;
        for (size_t k = 0; k < ins.oscs.size(); ++k) {
            const Oscillator& o = ins.oscs[k];
            double f = freq * ratio[k];
            // Capped at half a cycle per sample, so the two regions of polyBlep cannot overlap.
            double dt = std::min(f / sr, 0.5);
            double p = phase[k] + mod / kTwoPi;
            p -= std::floor(p);
            double v = 0.0;
            switch (o.wave) {
                case Wave::Sine: v = std::sin(kTwoPi * p); break;
                case Wave::Saw: v = 2.0 * p - 1.0 - polyBlep(p, dt); break;
                case Wave::Square: {
                    v = p < o.width ? 1.0 : -1.0;
                    v += polyBlep(p, dt);
                    // Shifts the phase so that the falling edge at p = width lands on q = 0, where
                    // polyBlep can smooth it too.
                    double q = p + (1.0 - o.width);
                    q -= std::floor(q);
                    v -= polyBlep(q, dt);
                    break;
                }
                case Wave::Triangle: v = 1.0 - 4.0 * std::fabs(p - 0.5); break;
                case Wave::Noise: v = rng.bipolar(); break;
                case Wave::Brown:
                    // Leaky sum of white noise: the factor below 1 pulls the value back toward
                    // zero, so it cannot drift away.
                    brown[k] = brown[k] * 0.995 + rng.bipolar() * 0.1;
                    v = brown[k] * 2.5;
                    break;
            }
            x += o.level * v;
            phase[k] += dt;
            phase[k] -= std::floor(phase[k]);
        }

        if (ins.formant) {
            double y = 0.0;
            for (int k = 0; k < 3; ++k) y += formantAmp[k] * formant[k].run(x);
            x = y * 2.0;
        }
        for (auto& f : filters) x = f.run(x);
        if (ins.drive > 0) x = std::tanh(ins.drive * x) * driveNorm;
        if (ins.tremoloRate > 0)
            x *= 1.0 - ins.tremoloDepth * 0.5 * (1.0 + std::sin(kTwoPi * ins.tremoloRate * t));
        x *= envelopeAt(ins.env, t, ev.dur) * amp;

        if (stereo) {
            left[start + i] += x * gl;
            right[start + i] += x * gr;
        } else {
            left[start + i] += x;
        }
    }
}

// Feedback delay with a darkening loop; stereo channels cross-feed.
void applyDelay(const Instrument& ins, std::vector<double>& left, std::vector<double>& right, bool stereo) {
    if (ins.delayTime <= 0 || ins.delayMix <= 0) return;
    // At least one sample, since pos wraps modulo d.
    const size_t d = std::max<size_t>(1, static_cast<size_t>(std::lround(ins.delayTime * kSampleRate)));
    std::vector<double> bl(d, 0.0), br(d, 0.0);
    double lpL = 0, lpR = 0;
    size_t pos = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        double dl = bl[pos], dr = br[pos];
        // The low-pass sits only in the feedback path: the first echo is an exact copy and later
        // ones grow duller.
        lpL += 0.35 * (dl - lpL);
        lpR += 0.35 * (dr - lpR);
        if (stereo) {
            // The input has to be stored before the echo is added to left[i], or the echo would
            // enter the loop a second time, unfiltered.
            bl[pos] = left[i] + ins.delayFeedback * lpR;
            br[pos] = right[i] + ins.delayFeedback * lpL;
            left[i] += ins.delayMix * dl;
            right[i] += ins.delayMix * dr;
        } else {
            bl[pos] = left[i] + ins.delayFeedback * lpL;
            left[i] += ins.delayMix * dl;
        }
        pos = (pos + 1) % d;
    }
}

// Freeverb-style room: parallel damped combs into series allpasses.
class Reverb {
public:
    Reverb(double size, double damp, int spread) {
        static const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        static const int allpasses[] = {556, 441, 341, 225};
        // spread lengthens each buffer, so instances with different values give left and right
        // unlike reflections.
        for (int c : combs) comb_.push_back({std::vector<double>(static_cast<size_t>(c + spread), 0.0), 0, 0.0});
        for (int a : allpasses) ap_.push_back({std::vector<double>(static_cast<size_t>(a + spread), 0.0), 0, 0.0});
        // Sizes from 0 to 1 map to 0.7 to 0.98, below 1, so the combs decay.
        feedback_ = 0.7 + 0.28 * size;
        damp_ = damp * 0.4;
    }
    double run(double x) {
        double in = x * 0.015;
        double out = 0.0;
        for (auto& c : comb_) {
            double y = c.buf[c.pos];
            c.store = y * (1.0 - damp_) + c.store * damp_;
            c.buf[c.pos] = in + c.store * feedback_;
            if (++c.pos == c.buf.size()) c.pos = 0;
            out += y;
        }
        for (auto& a : ap_) {
            double b = a.buf[a.pos];
            a.buf[a.pos] = out + b * 0.5;
            out = b - out;
            if (++a.pos == a.buf.size()) a.pos = 0;
        }
        return out * 3.0;
    }

private:
    struct Line {
        std::vector<double> buf;
        size_t pos;
        double store;
    };
    std::vector<Line> comb_, ap_;
    double feedback_, damp_;
};

// Seconds to allow after the last release. Echoes count until they fall to 0.001: 0.25 s with
// feedback 0.5 needs 0.25 * ln 0.001 / ln 0.5, about 2.5 s, with a cap of 8 s. Zero feedback is a
// case of its own, because its logarithm is not finite.
double tailSeconds(const Recipe& r) {
    double tail = 0.0;
    for (const Instrument& ins : r.instruments) {
        if (ins.delayTime > 0 && ins.delayMix > 0 && ins.delayFeedback > 0)
            tail = std::max(tail, std::min(8.0, ins.delayTime * std::log(0.001) / std::log(ins.delayFeedback)));
        else if (ins.delayTime > 0 && ins.delayMix > 0)
            tail = std::max(tail, ins.delayTime);
    }
    if (r.reverbSize > 0) tail = std::max(tail, 1.0 + 4.0 * r.reverbSize);
    return tail;
}

}  // namespace

Pcm render(const Recipe& r) {
    const bool stereo = r.channels == 2;
    size_t frames = 0;   // frames delivered
    size_t offset = 0;   // first delivered frame of the internal buffer
    size_t internal = 0;
    bool autoLength = false;
    // The pointers lead into r.events; their distance from its start is the event index used for
    // the seed.
    std::vector<std::pair<const Event*, size_t>> voices;  // event, start frame
    voices.reserve(r.events.size() * 2);

    auto startOf = [](double seconds) { return static_cast<size_t>(std::lround(seconds * kSampleRate)); };
    if (r.loop) {
        // Render the loop twice and keep the second copy: its start already
        // holds the tails (notes, delay, reverb) that spill over from the end.
        frames = startOf(r.length);
        offset = frames;
        internal = 2 * frames;
        for (const Event& e : r.events) {
            voices.push_back({&e, startOf(e.time)});
            voices.push_back({&e, startOf(e.time) + frames});
        }
    } else {
        double end = 0.0;
        for (const Event& e : r.events) {
            voices.push_back({&e, startOf(e.time)});
            end = std::max(end, e.time + e.dur + r.instruments[static_cast<size_t>(e.instrument)].env.release);
        }
        if (r.length > 0) {
            frames = startOf(r.length);
        } else {
            autoLength = true;
            frames = startOf(end + tailSeconds(r)) + 1;
        }
        internal = frames;
    }

    std::vector<double> mixL(internal, 0.0), mixR(stereo ? internal : 0, 0.0);
    std::vector<double> sendBus(r.reverbSize > 0 ? internal : 0, 0.0);
    std::vector<double> insL(internal), insR(stereo ? internal : 0);
    for (size_t idx = 0; idx < r.instruments.size(); ++idx) {
        const Instrument& ins = r.instruments[idx];
        bool any = false;
        std::fill(insL.begin(), insL.end(), 0.0);
        std::fill(insR.begin(), insR.end(), 0.0);
        for (const auto& [e, start] : voices) {
            if (static_cast<size_t>(e->instrument) != idx) continue;
            any = true;
            uint64_t seed = (static_cast<uint64_t>(r.seed) << 32) ^ static_cast<uint64_t>(e - r.events.data());
            renderVoice(ins, *e, seed, start, insL, insR, stereo);
        }
        if (!any) continue;
        // Runs before the reverb send, so the echoes reach the reverb as well.
        applyDelay(ins, insL, insR, stereo);
        for (size_t i = 0; i < internal; ++i) {
            mixL[i] += insL[i];
            if (stereo) mixR[i] += insR[i];
            if (!sendBus.empty()) sendBus[i] += ins.send * (stereo ? 0.5 * (insL[i] + insR[i]) : insL[i]);
        }
    }

    if (!sendBus.empty()) {
        Reverb revL(r.reverbSize, r.reverbDamp, 0), revR(r.reverbSize, r.reverbDamp, 23);
        for (size_t i = 0; i < internal; ++i) {
            mixL[i] += revL.run(sendBus[i]);
            if (stereo) mixR[i] += revR.run(sendBus[i]);
        }
    }

    // DC blocker: pitch sweeps and asymmetric waves leave an offset.
    auto dcBlock = [](std::vector<double>& v) {
        double x1 = 0, y1 = 0;
        for (double& s : v) {
            double y = s - x1 + 0.9995 * y1;
            // Must be taken before s is overwritten, because the filter needs the raw input of the
            // previous sample.
            x1 = s;
            y1 = y;
            s = y;
        }
    };
    dcBlock(mixL);
    if (stereo) dcBlock(mixR);

    double peak = 0.0;
    // Only delivered frames count, so the discarded first copy of a loop cannot affect the level.
    for (size_t i = offset; i < offset + frames; ++i) {
        peak = std::max(peak, std::fabs(mixL[i]));
        if (stereo) peak = std::max(peak, std::fabs(mixR[i]));
    }

    if (autoLength && peak > 0) {
        // Trim the tail once the sound has fallen 54 dB below its peak.
        const double floor = peak * 0.002;
        // autoLength excludes loops, so offset is 0 and i indexes the mix directly.
        size_t last = 0;
        for (size_t i = 0; i < frames; ++i)
            if (std::fabs(mixL[i]) > floor || (stereo && std::fabs(mixR[i]) > floor)) last = i;
        frames = std::min(frames, last + 1);
    }

    const double target = std::pow(10.0, r.peakDb / 20.0);
    // A silent mix gets 0 instead of a division by zero.
    const double scale = peak > 0 ? target / peak : 0.0;
    const int ch = stereo ? 2 : 1;
    Pcm pcm;
    pcm.channels = ch;
    pcm.samples.resize(frames * static_cast<size_t>(ch));
    // A sound cut at its end gets a short fade so it stops without a click;
    // a loop runs on into its start instead.
    const double fadeSeconds = autoLength ? 0.03 : std::min(0.05, 0.1 * static_cast<double>(frames) / kSampleRate);
    // With a fixed length of 0.2 s the fade takes a tenth, 0.02 s; from 0.5 s on it stays at 0.05
    // s.
    const size_t fade = r.loop ? 0 : std::min<size_t>(frames, static_cast<size_t>(fadeSeconds * kSampleRate));
    for (size_t i = 0; i < frames; ++i) {
        double g = scale;
        // Falls linearly and reaches exactly 0 on the last frame.
        if (fade > 0 && i + fade >= frames) g *= static_cast<double>(frames - 1 - i) / static_cast<double>(fade);
        for (int c = 0; c < ch; ++c) {
            double v = (c == 0 ? mixL[offset + i] : mixR[offset + i]) * g * 32767.0;
            v = std::clamp(std::round(v), -32767.0, 32767.0);
            pcm.samples[i * static_cast<size_t>(ch) + static_cast<size_t>(c)] = static_cast<int16_t>(v);
        }
    }
    return pcm;
}

// Widening to int first lets abs handle -32768, which has no positive int16_t counterpart. Silence
// gives minus infinity.
double peakDbfs(const Pcm& pcm) {
    int peak = 0;
    for (int16_t s : pcm.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    if (peak == 0) return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(peak / 32767.0);
}

}  // namespace vksfx
