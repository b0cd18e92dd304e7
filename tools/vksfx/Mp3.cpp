/*
 * Encodes 16-bit samples to MP3 in memory and writes byte buffers to disk. encodeMp3 configures
 * LAME, feeds it the samples in blocks, flushes what the encoder still holds, and last overwrites
 * the reserved first frame with the finished tag. That order matters, because the tag can only be
 * completed after the flush. writeFile is independent of the encoder and replaces its target by
 * renaming a finished temporary file.
 */
#include "Mp3.h"

#include <lame.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vksfx {

std::vector<unsigned char> encodeMp3(const Pcm& pcm, int bitrateKbps) {
    if (pcm.channels != 1 && pcm.channels != 2) throw std::runtime_error("MP3 needs 1 or 2 channels");
    // The deleter closes the encoder on each exit, including the throws below.
    std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
    if (!gf) throw std::runtime_error("lame_init failed");
    lame_set_in_samplerate(gf.get(), kSampleRate);
    // Setting the output rate explicitly stops LAME from choosing a lower one and resampling at
    // low bitrates.
    lame_set_out_samplerate(gf.get(), kSampleRate);
    lame_set_num_channels(gf.get(), pcm.channels);
    lame_set_mode(gf.get(), pcm.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(gf.get(), vbr_off);
    lame_set_brate(gf.get(), bitrateKbps);
    lame_set_quality(gf.get(), 2);
    lame_set_bWriteVbrTag(gf.get(), 1);
    // Without automatic ID3 tags the stream begins with the reserved frame, which is why the tag
    // can be copied to the start of out at the end.
    lame_set_write_id3tag_automatic(gf.get(), 0);
    if (lame_init_params(gf.get()) < 0) throw std::runtime_error("lame_init_params rejected the settings");

    const size_t frames = pcm.frames();
    std::vector<unsigned char> out;
    std::vector<unsigned char> chunk;
    const size_t block = 4608;
    std::vector<short> l(block), r(block);
    for (size_t at = 0; at < frames; at += block) {
        size_t n = std::min(block, frames - at);
        for (size_t i = 0; i < n; ++i) {
            // Samples are interleaved: in stereo, frame 10 is read from indexes 20 and 21.
            l[i] = pcm.samples[(at + i) * static_cast<size_t>(pcm.channels)];
            r[i] = pcm.channels == 2 ? pcm.samples[(at + i) * 2 + 1] : l[i];
        }
        // LAME's worst case is 1.25 times the sample count plus 7200 bytes; a full block gets 5760
        // + 7200 = 12960.
        chunk.resize(n * 5 / 4 + 7200);
        int got = lame_encode_buffer(gf.get(), l.data(), pcm.channels == 2 ? r.data() : nullptr, static_cast<int>(n),
                                     chunk.data(), static_cast<int>(chunk.size()));
        if (got < 0) throw std::runtime_error("lame_encode_buffer failed (" + std::to_string(got) + ")");
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    chunk.resize(7200 * 2);
    int got = lame_encode_flush(gf.get(), chunk.data(), static_cast<int>(chunk.size()));
    if (got < 0) throw std::runtime_error("lame_encode_flush failed (" + std::to_string(got) + ")");
    out.insert(out.end(), chunk.begin(), chunk.begin() + got);

    // LAME leaves an empty first frame for the tag; fill it in now that the
    // totals (frames, delay, padding) are known.
    unsigned char tag[8192];
    size_t tagSize = lame_get_lametag_frame(gf.get(), tag, sizeof tag);
    // A size above the buffer's means the tag did not fit and was not written; the last test keeps
    // the copy inside out.
    if (tagSize == 0 || tagSize > sizeof tag || tagSize > out.size())
        throw std::runtime_error("LAME did not produce its Info tag");
    std::memcpy(out.data(), tag, tagSize);
    return out;
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write '" + tmp + "': " + std::strerror(errno));
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a failed write.
    // Its result counts because it flushes buffered bytes.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw std::runtime_error("cannot write '" + path + "'");
    }
}

}  // namespace vksfx
