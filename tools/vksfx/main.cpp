// vksfx: renders a sound recipe to an MP3 (or WAV) file.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "Mp3.h"
#include "Recipe.h"
#include "Synth.h"
#include "Wav.h"

namespace {

// Returns the exit status so that main can end with "return usage()". 2 marks a command line that
// was not run, 1 a recipe or output that failed.
int usage() {
    std::fprintf(stderr,
                 "usage: vksfx [--info] <recipe-file> <out.mp3|out.wav>\n"
                 "  Renders the recipe at 44.1 kHz / 16 bit. The output format follows the\n"
                 "  extension. --info prints the length and the peak.\n");
    return 2;
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // The length test comes first because s.size() - n would wrap around for a name shorter than
    // the suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool info = false;
    std::string in, out;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--info") info = true;
        else if (a == "-h" || a == "--help") return usage();
        else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "vksfx: unknown option '%s'\n", a.c_str());
            return usage();
        } else if (in.empty()) in = a;
        else if (out.empty()) out = a;
        else return usage();
    }
    if (in.empty() || out.empty()) return usage();
    try {
        vksfx::Recipe recipe = vksfx::loadRecipe(in);
        vksfx::Pcm pcm = vksfx::render(recipe);
        if (endsWith(out, ".wav")) {
            vksfx::writeFile(out, vksfx::encodeWav(pcm));
        } else {
            // A positive bitrate in the recipe wins; otherwise the channel count decides, 160 for
            // stereo and 96 for mono.
            int bitrate = recipe.bitrate > 0 ? recipe.bitrate : (pcm.channels == 2 ? 160 : 96);
            vksfx::writeFile(out, vksfx::encodeMp3(pcm, bitrate));
        }
        // Reached only after the output was written, so a failed write prints no summary.
        if (info)
            std::printf("%s: %.3f s, %d ch, peak %.2f dBFS%s\n", in.c_str(), pcm.seconds(), pcm.channels,
                        vksfx::peakDbfs(pcm), recipe.loop ? ", loop" : "");
    } catch (const vksfx::RecipeError& e) {
        std::fprintf(stderr, "%s:%s%s\n", in.c_str(), e.line() > 0 ? (std::to_string(e.line()) + ": ").c_str() : " ",
                     e.message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vksfx: %s: %s\n", in.c_str(), e.what());
        return 1;
    }
    return 0;
}
