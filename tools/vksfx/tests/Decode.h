// Test helper: decodes MP3 bytes with libmpg123, gapless info honoured.
#pragma once

#include <mpg123.h>

#include <cstdint>
#include <string>
#include <vector>

// Check ok before using the rest: after an error, samples may still hold what was decoded up to
// that point.
struct Decoded {
    bool ok = false;
    std::string error;
    long rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Decodes through a file, the way the game reads its assets.
inline Decoded decodeMp3File(const std::string& path) {
    Decoded d;
    mpg123_init();
    int err = 0;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) {
        d.error = "mpg123_new failed";
        return d;
    }
    mpg123_param(h, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // Clearing the format table first leaves signed 16 bit as the only output encoding, which the
    // int16_t view of the buffer below relies on.
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(h, path.c_str()) != MPG123_OK) {
        d.error = mpg123_strerror(h);
        mpg123_delete(h);
        return d;
    }
    int enc = 0;
    // A failure here skips the read loop but still reaches the close and delete below.
    if (mpg123_getformat(h, &d.rate, &d.channels, &enc) != MPG123_OK) d.error = mpg123_strerror(h);
    std::vector<unsigned char> buf(1 << 16);
    while (d.error.empty()) {
        size_t done = 0;
        int ret = mpg123_read(h, buf.data(), buf.size(), &done);
        const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
        // done counts bytes, hence the halving. Appending before looking at ret keeps samples that
        // arrive together with the final status.
        d.samples.insert(d.samples.end(), s, s + done / 2);
        if (ret == MPG123_DONE) break;
        // MPG123_NEW_FORMAT only announces a format, so reading goes on; other codes set the
        // error, which ends the loop.
        if (ret != MPG123_OK && ret != MPG123_NEW_FORMAT) d.error = mpg123_strerror(h);
    }
    mpg123_close(h);
    mpg123_delete(h);
    d.ok = d.error.empty() && d.channels > 0;
    return d;
}
