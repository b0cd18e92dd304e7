/*
 * Takes recipe text through the whole tool: parsing and its errors, the timing and pitch of
 * events, rendering, and MP3 encoding checked by decoding the result again. The recipes are inline
 * strings, often a shared instrument joined with the few lines a case needs, so the expected times
 * and levels can be worked out by hand. Tests that need a decoded file write it to the temporary
 * directory under the case's name and remove it before asserting on the result, so case names must
 * stay distinct within a suite.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Decode.h"
#include "Mp3.h"
#include "Recipe.h"
#include "Synth.h"

using namespace vksfx;

namespace {

// Starts and ends with a newline, so directives can be put directly before it and notes directly
// after it. It sets no tempo, which leaves the default bar of 2 s.
const char* kTone = R"(
instrument tone
  osc sine
  env 0.01 0.1 0.7 0.1
end
)";

// Lines count from 1, with blank and comment lines included; 0 means the error belongs to no
// single line. The fragment need only occur somewhere in the message.
struct ErrorCase {
    const char* text;
    int line;
    const char* fragment;
};

class RecipeErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RecipeErrors, ReportLineAndCause) {
    const ErrorCase& c = GetParam();
    try {
        parseRecipe(c.text);
        // Reached only when parseRecipe accepted the text, which is itself the failure.
        FAIL() << "no error for:\n" << c.text;
    } catch (const RecipeError& e) {
        EXPECT_EQ(e.line(), c.line) << e.what();
        EXPECT_NE(e.message().find(c.fragment), std::string::npos) << e.what();
    }
}

// An instrument that lacks its 'end' or 'osc' is reported at the line that opens it, while a bad
// note inside a play block is reported at its own line. The limits follow from the default 2 s
// bar: 200 repeats of one bar make 400 s, beyond the 180 s allowed, and a loop of 2 bars ends at 4
// s, before the note at 9 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecipeErrors,
    ::testing::Values(
        ErrorCase{"channels 1\nwobble 3\n", 2, "unknown directive 'wobble'"},
        ErrorCase{"instrument a\n  osc sine\nend\nat 0 b C4 0.1\n", 4, "unknown instrument 'b'"},
        ErrorCase{"instrument a\n  osc sine\nend\nat 0 a H4 0.1\n", 4, "'H4' is not a note"},
        ErrorCase{"instrument a\n  osc sine\n  env 0.1 x 1 0.1\nend\n", 3, "'x' is not a time"},
        ErrorCase{"# comment\n\ninstrument a\n  osc sine\n", 3, "has no 'end'"},
        ErrorCase{"instrument a\n  osc wobble\nend\n", 2, "unknown wave 'wobble'"},
        ErrorCase{"instrument a\nend\n", 1, "has no 'osc'"},
        ErrorCase{"peak 3\n", 1, "out of range"},
        ErrorCase{"tempo 120\ntempo 90\n", 2, "tempo given twice"},
        ErrorCase{"instrument a\n  osc sine\nend\nplay a bar 0 : | C4 E4 | Q9 |\n", 4, "'Q9' is not a note"},
        ErrorCase{"instrument a\n  osc sine\nend\nplay a bar 0 : @nope\n", 4, "unknown pattern 'nope'"},
        ErrorCase{"instrument a\n  osc sine\nend\nplay a bar 0\n  | C4 |\n  | C4^blah |\nend\n", 6,
                  "unknown chord 'blah'"},
        ErrorCase{"instrument a\n  osc sine\nend\nat 0 a C4 0.1 vowel a>e\n", 4, "needs an instrument with 'formant'"},
        ErrorCase{"bars 2\nloop\ninstrument a\n  osc sine\nend\nat 9 a C4 0.1\n", 6, "after the end of the loop"},
        ErrorCase{"end\n", 1, "'end' without a block"},
        ErrorCase{"instrument a\n  osc sine\nend\nplay a bar 0 times 200 : | C4 |\n", 4, "runs past 180 s"},
        ErrorCase{"instrument a\n  osc sine\nend\n", 0, "plays no note"}));

// Four steps share a bar, so each lasts 0.5 s. A "-" lengthens the note before it, a "." is
// silent, and a chord becomes one event per note. Bar 1 starts at 2 s because bars count from 0.
TEST(RecipeSequences, StepsTiesRestsChordsAndRepeats) {
    // 120 bpm, 4/4: a bar is 2 s.
    Recipe r = parseRecipe(std::string(kTone) + R"(
pattern riff
  | C4 - E4 . |
end
play tone bar 1 times 2 gate 1 : @riff | G3^maj - - - | %
)");
    // Per repeat: C4 (1 s), E4 (0.5 s), then a G major triad held for a bar, twice.
    ASSERT_EQ(r.events.size(), 2u * (2 + 3 + 3));
    const Event& c4 = r.events[0];
    EXPECT_DOUBLE_EQ(c4.time, 2.0);
    EXPECT_DOUBLE_EQ(c4.dur, 1.0);
    // C4 lies 9 semitones below A4: 440 * 2^(-9/12) = 261.626 Hz.
    EXPECT_NEAR(c4.freq, 261.626, 0.01);
    EXPECT_DOUBLE_EQ(r.events[1].time, 3.0);
    EXPECT_DOUBLE_EQ(r.events[1].dur, 0.5);
    EXPECT_NEAR(r.events[2].freq, 196.0, 0.01);  // G3
    EXPECT_NEAR(r.events[3].freq, 246.94, 0.01); // B3
    EXPECT_NEAR(r.events[4].freq, 293.66, 0.01); // D4
    EXPECT_DOUBLE_EQ(r.events[2].time, 4.0);
    EXPECT_DOUBLE_EQ(r.events[2].dur, 2.0);
    EXPECT_DOUBLE_EQ(r.events[5].time, 6.0);     // "%" repeated the chord bar
    // Index 8 is the first event of the second pass, since one pass yields 2 + 3 + 3 events.
    EXPECT_DOUBLE_EQ(r.events[8].time, 2.0 + 3 * 2.0);  // the second repeat follows the 3 bars
}

// The tied note spans four steps of 0.5 s. A gate of 0.5 takes half of the last step only, giving
// 1.75 s; applied to the whole note it would give 1 s.
TEST(RecipeSequences, GateShortensOnlyTheLastStep) {
    Recipe r = parseRecipe(std::string(kTone) + "play tone bar 0 gate 0.5 : | C4 - - - |\n");
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_DOUBLE_EQ(r.events[0].dur, 2.0 - 0.5 * 0.5);
}

// The noise oscillator is what makes the output depend on the seed. There is no peak line, so the
// default of -3 dBFS applies, which the "effect" case below counts on.
const char* kNoisy = R"(
seed 7
instrument hiss
  osc noise
  filter bandpass 3000 q 2 to 500 0.2
  env 0.001 0.05 0.3 0.1
end
instrument boom
  osc sine
  sweep 24 0.1
  env 0.001 0.2 0 0.1
end
at 0 hiss C4 0.2
at 0.05 boom C2 0.2
)";

// Compares whole sample and byte vectors, so state carried over from one render or encode to the
// next would show up as a difference.
TEST(Rendering, IsDeterministicAndSeeded) {
    Recipe r = parseRecipe(kNoisy);
    Pcm a = render(r), b = render(r);
    ASSERT_FALSE(a.samples.empty());
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(encodeMp3(a, 96), encodeMp3(b, 96));

    // Only the seed changes, so a difference in the samples can come from nothing else.
    Recipe other = r;
    other.seed = 8;
    EXPECT_NE(render(other).samples, a.samples);
}

// The peak is the target in dBFS and must agree with the recipe's peak line, or with the default
// when there is none.
struct PeakCase {
    const char* name;
    std::string text;
    double peak;
};

class PeakHeadroom : public ::testing::TestWithParam<PeakCase> {};

TEST_P(PeakHeadroom, HitsTargetWithoutExceedingIt) {
    const PeakCase& c = GetParam();
    Pcm pcm = render(parseRecipe(c.text));
    double peak = peakDbfs(pcm);
    // Rounding to 16 bit may add half a step at most.
    EXPECT_LE(peak, c.peak + 0.001);
    EXPECT_GE(peak, c.peak - 0.05);
    // The encoded file must not clip either.
    const std::string path = (std::filesystem::temp_directory_path() / (std::string("vksfx_peak_") + c.name + ".mp3")).string();
    writeFile(path, encodeMp3(pcm, pcm.channels == 2 ? 160 : 96));
    Decoded d = decodeMp3File(path);
    std::remove(path.c_str());
    ASSERT_TRUE(d.ok) << d.error;
    int maxAbs = 0;
    for (int16_t s : d.samples) maxAbs = std::max(maxAbs, std::abs(static_cast<int>(s)));
    // Decoders saturate at full scale, so a sample that reaches 32767 counts as clipped.
    EXPECT_LT(maxAbs, 32767);
    // Lossy coding can overshoot the rendered peak; 1.5 dB is allowed for that. For a target of -3
    // dBFS the decoded peak must stay below about 27570.
    EXPECT_LT(20 * std::log10(maxAbs / 32767.0), c.peak + 1.5);
}

std::string dense() {
    // Many loud detuned saws on top of one another, driven hard.
    std::string t = "channels 2\npeak -8\ninstrument wall\n  osc saw\n  osc saw detune 9\n  drive 4\n  gain 8\n"
                    "  env 0.001 0.1 1 0.05\nend\n";
    // Notes start 0.01 s apart and last 0.5 s, so all 24 sound together from 0.23 s to 0.5 s,
    // spread over A1 to A5.
    for (int i = 0; i < 24; ++i) t += "at " + std::to_string(i * 0.01) + " wall A" + std::to_string(1 + i % 5) + " 0.5\n";
    return t;
}

// Normalising has to work in both directions: "quiet" plays a single note at velocity 0.01, while
// "dense" piles up driven saws.
INSTANTIATE_TEST_SUITE_P(
    Cases, PeakHeadroom,
    ::testing::Values(PeakCase{"effect", kNoisy, -3.0},
                      PeakCase{"quiet", std::string("peak -12\n") + kTone + "at 0 tone A4 0.2 vel 0.01\n", -12.0},
                      PeakCase{"dense", dense(), -8.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The loop point is clean when the sample after the last one (the first
// sample again) continues the waveform: it matches a linear extrapolation
// as closely as neighbouring samples do.
double seamError(const Pcm& pcm, int channel) {
    const size_t n = pcm.frames();
    auto at = [&](size_t i) { return static_cast<double>(pcm.samples[i * pcm.channels + channel]); };
    // If the last two samples are 100 and 130, the line through them predicts 160; a first sample
    // of 158 gives an error of 2. Needs at least two frames.
    return std::fabs(at(0) - (2 * at(n - 1) - at(n - 2)));
}

// Returns the largest deviation in the channel, not an average. It uses the same formula as
// seamError, so the two can be compared directly, and starts at 2 because each value needs two
// predecessors.
double typicalSecondDifference(const Pcm& pcm, int channel) {
    const size_t n = pcm.frames();
    auto at = [&](size_t i) { return static_cast<double>(pcm.samples[i * pcm.channels + channel]); };
    double worst = 0;
    for (size_t i = 2; i < n; ++i) worst = std::max(worst, std::fabs(at(i) - (2 * at(i - 1) - at(i - 2))));
    return worst;
}

// The bar lasts 2.4 s, so the A3 that runs from 1.8 s to 2.6 s crosses the loop point by 0.2 s,
// before its release and effects are counted.
TEST(Looping, EndJoinsStartAcrossASustainedNote) {
    // A long tone straddles the loop point, with an echo and reverb spilling over.
    const std::string text = std::string("tempo 100\nbars 1\nloop\nchannels 2\nreverb 0.6\n") + R"(
instrument pad
  osc sine
  osc triangle octave 1 level 0.3
  env 0.05 0.2 0.8 0.4
  delay 0.3 0.4 0.3
  send 0.3
end
at 1.8 pad A3 0.8
at 0.6 pad E4 0.3
)";
    Recipe r = parseRecipe(text);
    Pcm pcm = render(r);
    // One 4/4 bar at 100 bpm, to the sample.
    EXPECT_EQ(pcm.frames(), static_cast<size_t>(std::lround(2.4 * kSampleRate)));
    for (int ch = 0; ch < 2; ++ch) {
        // The earliest note starts at 0.6 s, so sound in the very first frame can only have come
        // around from the end.
        EXPECT_GT(std::abs(pcm.samples[static_cast<size_t>(ch)]), 1000) << "the note's tail must wrap into the start";
        // Each sample is rounded by up to 0.5, and the formula weights its three samples 1, 2 and
        // 1, so rounding alone can add 2.
        EXPECT_LE(seamError(pcm, ch), typicalSecondDifference(pcm, ch) + 2.0);
    }

    // The loop must equal the steady state of the piece played over and over:
    // the middle of three back-to-back copies, up to the overall gain.
    std::string thrice = "tempo 100\nbars 3\nchannels 2\nreverb 0.6\n" + text.substr(text.find("instrument"));
    // The text taken over from "instrument" onwards already holds the first copy's notes. These
    // shifts of one and two bars add the other two.
    for (double shift : {2.4, 4.8}) {
        thrice += "at " + std::to_string(1.8 + shift) + " pad A3 0.8\n";
        thrice += "at " + std::to_string(0.6 + shift) + " pad E4 0.3\n";
    }
    Pcm three = render(parseRecipe(thrice));
    const size_t n = pcm.frames();
    // Two bars of stereo are 4 * n samples, the furthest the comparison below reads.
    ASSERT_GE(three.frames(), 2 * n);
    double ab = 0, bb = 0;
    for (size_t i = 0; i < 2 * n; ++i) {
        // With two channels a bar takes 2 * n samples, so this offset starts at the second bar,
        // which already carries the first bar's tail just as the loop carries its own.
        double a = pcm.samples[i], b = three.samples[2 * n + i];
        ab += a * b;
        bb += b * b;
    }
    // Each render is normalised to its own peak, so their gains differ. This is the least-squares
    // factor that best maps the second bar onto the loop.
    const double s = ab / bb;
    double worst = 0;
    for (size_t i = 0; i < 2 * n; ++i) worst = std::max(worst, std::fabs(pcm.samples[i] - s * three.samples[2 * n + i]));
    // One percent of full scale, about 328 steps.
    EXPECT_LT(worst, 0.01 * 32767);
}

struct DurationCase {
    const char* name;
    std::string text;
};

class Mp3Output : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Mp3Output, DecodesToTheRenderedLength) {
    const DurationCase& c = GetParam();
    Pcm pcm = render(parseRecipe(c.text));
    const std::string path = (std::filesystem::temp_directory_path() / (std::string("vksfx_len_") + c.name + ".mp3")).string();
    writeFile(path, encodeMp3(pcm, pcm.channels == 2 ? 160 : 96));
    Decoded d = decodeMp3File(path);
    std::remove(path.c_str());
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.rate, kSampleRate);
    EXPECT_EQ(d.channels, pcm.channels);
    // Signed on purpose: a decode that comes out short gives a negative difference instead of
    // wrapping around.
    const long diff = static_cast<long>(d.frames()) - static_cast<long>(pcm.frames());
    // 1152 samples are one MP3 frame at this rate, about 26 ms.
    EXPECT_LE(std::labs(diff), 1152) << "decoded " << d.frames() << " frames, rendered " << pcm.frames();
}

// The looped case lasts 4 bars at 140 bpm, or 302400 frames. That is 262.5 MP3 frames, so its end
// falls in the middle of one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mp3Output,
    ::testing::Values(DurationCase{"short_mono", std::string(kTone) + "at 0 tone C5 0.03\n"},
                      DurationCase{"mono", kNoisy},
                      DurationCase{"stereo_loop", std::string("channels 2\ntempo 140\nbars 4\nloop\n") + kTone +
                                                      "play tone bar 0 times 4 : | C4 E4 G4 C5 |\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The directory does not exist, so the file cannot be opened. The exception matters because main
// turns it into exit status 1.
TEST(Mp3Output, WriteFailureIsReported) {
    Pcm pcm = render(parseRecipe(std::string(kTone) + "at 0 tone C5 0.03\n"));
    EXPECT_THROW(writeFile("/nonexistent-dir/x.mp3", encodeMp3(pcm, 96)), std::runtime_error);
}

}  // namespace
