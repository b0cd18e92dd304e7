/*
 * Unpacks DEFLATE data, either bare or inside a zlib or gzip wrapper. The wrapper functions check
 * the header, pass the body to inflateRaw(), and use the number of bytes it consumed to find the
 * checksum that follows. Inflater walks the blocks: stored() copies bytes, while fixed() and
 * dynamic() prepare two Huffman tables and leave the decoding to codes(). Output is appended to
 * the caller's vector, so start offsets separate new bytes from those already there. After a
 * failure the bytes unpacked so far remain in the vector.
 */
#include "engine/tilemap/Inflate.h"

#include <algorithm>
#include <array>

namespace eng {

namespace {

constexpr int kMaxBits = 15;

// Canonical Huffman table: how many codes of each length, and the symbols ordered by code.
struct Huffman {
    // count[n] is the number of codes n bits long; count[0] holds the unused symbols. 320 entries
    // leave room for the largest alphabet built here, the 288 symbols of fixed().
    std::array<uint16_t, kMaxBits + 1> count{};
    std::array<uint16_t, 320> symbol{};
};

class Inflater {
public:
    Inflater(const uint8_t* d, size_t n, std::vector<uint8_t>& out, size_t limit)
        : data_(d), size_(n), out_(out), start_(out.size()), limit_(limit) {}

    bool run(std::string& err) {
        bool last = false;
        while (!last) {
            // A block opens with one bit that marks the last block, then two bits for its kind.
            // Reading them in the other order would misread the stream.
            uint32_t v;
            if (!bits(1, v)) return fail(err);
            last = v != 0;
            uint32_t kind;
            if (!bits(2, kind)) return fail(err);
            bool ok = false;
            switch (kind) {
            case 0: ok = stored(); break;
            case 1: ok = fixed(); break;
            case 2: ok = dynamic(); break;
            default: error_ = "invalid block type 3"; break;
            }
            if (!ok) return fail(err);
        }
        return true;
    }
    // Bytes consumed, counting a partly used last byte as consumed.
    size_t consumed() const { return pos_; }

private:
    bool fail(std::string& err) {
        err = error_.empty() ? "truncated stream" : error_;
        return false;
    }

    // Takes n bits, lowest first, and loads a byte just when the buffer runs short. Fewer than 8
    // bits are therefore left over after a call, which consumed() and stored() rely on. With n = 0
    // nothing is loaded and v becomes 0, as codes with no extra bits need.
    bool bits(int n, uint32_t& v) {
        while (bitCount_ < n) {
            if (pos_ >= size_) {
                error_ = "truncated stream";
                return false;
            }
            bitBuf_ |= uint64_t(data_[pos_++]) << bitCount_;
            bitCount_ += 8;
        }
        v = uint32_t(bitBuf_ & ((1ULL << n) - 1));
        bitBuf_ >>= n;
        bitCount_ -= n;
        return true;
    }

    bool emit(uint8_t b) {
        // Tested before the byte is added, so a stream adds at most limit_ bytes, whatever out_
        // held before.
        if (out_.size() - start_ >= limit_) {
            error_ = "output exceeds the size limit";
            return false;
        }
        out_.push_back(b);
        return true;
    }

    bool stored() {
        // Stored blocks start on a byte boundary.
        bitBuf_ = 0;
        bitCount_ = 0;
        // pos_ does not pass size_, so this subtraction cannot wrap. Comparing the remainder also
        // avoids an overflow that pos_ + 4 could have.
        if (size_ - pos_ < 4) {
            error_ = "truncated stored block";
            return false;
        }
        unsigned len = data_[pos_] | (data_[pos_ + 1] << 8);
        unsigned nlen = data_[pos_ + 2] | (data_[pos_ + 3] << 8);
        pos_ += 4;
        // The length is followed by its complement: a length of 5 is stored as 05 00 FA FF.
        if (len != (~nlen & 0xffffu)) {
            error_ = "stored block length check failed";
            return false;
        }
        if (size_ - pos_ < len) {
            error_ = "truncated stored block";
            return false;
        }
        for (unsigned i = 0; i < len; ++i)
            if (!emit(data_[pos_ + i])) return false;
        pos_ += len;
        return true;
    }

    // Turns a list of code lengths into a canonical table; a length of 0 means the symbol is
    // unused. Lengths must not exceed kMaxBits, as they index count directly.
    bool build(Huffman& h, const uint8_t* lengths, int n) {
        h.count.fill(0);
        for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
        if (h.count[0] == n) return true; // no codes: decoding with it fails later
        int left = 1;
        for (int len = 1; len <= kMaxBits; ++len) {
            // left is the number of codes still free at this length. It doubles with each added
            // bit: 30 codes of 5 bits leave 32 - 30 = 2. Leftover codes are accepted here and fail
            // in decode() if the stream uses one.
            left <<= 1;
            left -= h.count[len];
            if (left < 0) {
                error_ = "over-subscribed Huffman code";
                return false;
            }
        }
        std::array<uint16_t, kMaxBits + 2> offs{};
        // offs[n] is where the symbols with n-bit codes begin. The last round writes offs[16],
        // hence two entries more than kMaxBits.
        for (int len = 1; len <= kMaxBits; ++len) offs[len + 1] = uint16_t(offs[len] + h.count[len]);
        for (int s = 0; s < n; ++s)
            if (lengths[s]) h.symbol[offs[lengths[s]]++] = uint16_t(s);
        return true;
    }

    // Reads a code one bit at a time, highest bit first. first is the lowest code of the current
    // length and index the place of its symbol. With lengths 1, 2, 2 the codes are 0, 10 and 11:
    // for the bits 1, 0 the first round moves index to 1 and first to 2, then code 2 matches and
    // gives symbol[1].
    bool decode(const Huffman& h, int& sym) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= kMaxBits; ++len) {
            uint32_t b;
            if (!bits(1, b)) return false;
            code |= int(b);
            int count = h.count[len];
            if (code - count < first) {
                sym = h.symbol[index + (code - first)];
                return true;
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        error_ = "invalid Huffman code";
        return false;
    }

    // Decodes one block's symbols up to the end mark. Below 256 a symbol is a literal byte, 256
    // ends the block, and higher ones start a copy of earlier output. Symbol 266 becomes index 9:
    // base 13 plus one extra bit, so a length of 13 or 14.
    bool codes(const Huffman& lit, const Huffman& dist) {
        static constexpr uint16_t lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr uint16_t dbase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                               33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                               1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr uint8_t dext[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int sym;
            if (!decode(lit, sym)) return false;
            if (sym < 256) {
                if (!emit(uint8_t(sym))) return false;
                continue;
            }
            if (sym == 256) return true;
            sym -= 257;
            // The fixed table can yield 286 and 287, which have no entry in the length tables.
            if (sym >= 29) {
                error_ = "invalid length symbol";
                return false;
            }
            uint32_t extra;
            if (!bits(lext[sym], extra)) return false;
            size_t len = lbase[sym] + extra;
            int dsym;
            if (!decode(dist, dsym)) return false;
            if (dsym >= 30) {
                error_ = "invalid distance symbol";
                return false;
            }
            if (!bits(dext[dsym], extra)) return false;
            size_t d = dbase[dsym] + extra;
            // Measured from start_, so a copy cannot reach bytes the caller already had in the
            // vector.
            if (d > out_.size() - start_) {
                error_ = "distance reaches before the start of the output";
                return false;
            }
            // Copied byte by byte because source and target may overlap: distance 1 with length 5
            // repeats the last byte five times. The source index is worked out afresh as the
            // output grows.
            for (size_t i = 0; i < len; ++i)
                if (!emit(out_[out_.size() - d])) return false;
        }
    }

    bool fixed() {
        // The tables do not depend on the stream, so one build serves later fixed blocks too. 24
        // codes of 7 bits, 152 of 8 and 112 of 9 fill the code space exactly.
        if (!fixedBuilt_) {
            uint8_t l[288];
            int s = 0;
            for (; s < 144; ++s) l[s] = 8;
            for (; s < 256; ++s) l[s] = 9;
            for (; s < 280; ++s) l[s] = 7;
            for (; s < 288; ++s) l[s] = 8;
            build(fixedLit_, l, 288);
            uint8_t d[30];
            for (auto& x : d) x = 5;
            build(fixedDist_, d, 30);
            fixedBuilt_ = true;
        }
        return codes(fixedLit_, fixedDist_);
    }

    // Reads the block's own tables, which are themselves Huffman coded: first short lengths for a
    // 19-symbol helper code, then with it the lengths of the real codes.
    bool dynamic() {
        static constexpr uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        uint32_t hlit, hdist, hclen;
        if (!bits(5, hlit) || !bits(5, hdist) || !bits(4, hclen)) return false;
        int nlen = int(hlit) + 257, ndist = int(hdist) + 1, ncode = int(hclen) + 4;
        if (nlen > 286 || ndist > 30) {
            error_ = "too many length or distance codes";
            return false;
        }
        uint8_t lengths[320] = {};
        for (int i = 0; i < ncode; ++i) {
            uint32_t v;
            if (!bits(3, v)) return false;
            // The lengths arrive in the sequence given by order. Those beyond ncode stay 0 from
            // the initialiser and so count as unused.
            lengths[order[i]] = uint8_t(v);
        }
        Huffman lencode;
        if (!build(lencode, lengths, 19)) return false;
        // lencode has taken what it needs, so the array is reused for the real lengths.
        for (auto& x : lengths) x = 0;
        int index = 0;
        // Literal and distance lengths form one run, and a repeat may cross from the first into
        // the second. Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros
        // and 18 writes 11 to 138.
        while (index < nlen + ndist) {
            int sym;
            if (!decode(lencode, sym)) return false;
            if (sym < 16) {
                lengths[index++] = uint8_t(sym);
                continue;
            }
            uint8_t len = 0;
            uint32_t rep;
            if (sym == 16) {
                if (index == 0) {
                    error_ = "repeat with no previous length";
                    return false;
                }
                len = lengths[index - 1];
                if (!bits(2, rep)) return false;
                rep += 3;
            } else if (sym == 17) {
                if (!bits(3, rep)) return false;
                rep += 3;
            } else {
                if (!bits(7, rep)) return false;
                rep += 11;
            }
            // This check keeps the run within nlen + ndist, at most 316, and so inside the array.
            if (index + int(rep) > nlen + ndist) {
                error_ = "code lengths overflow";
                return false;
            }
            while (rep--) lengths[index++] = len;
        }
        // Without a code for 256 the block could not be ended.
        if (lengths[256] == 0) {
            error_ = "no end-of-block code";
            return false;
        }
        Huffman lit, dist;
        if (!build(lit, lengths, nlen) || !build(dist, lengths + nlen, ndist)) return false;
        return codes(lit, dist);
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t bitBuf_ = 0;
    int bitCount_ = 0;
    std::vector<uint8_t>& out_;
    size_t start_;
    size_t limit_;
    std::string error_;
    bool fixedBuilt_ = false;
    Huffman fixedLit_, fixedDist_;
};

// Taking the remainder at each step keeps both sums below 65521, so neither can overflow. A single
// byte of 97 gives a = b = 98, and empty input gives 1.
uint32_t adler32(const uint8_t* d, size_t n) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < n; ++i) {
        a = (a + d[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return (b << 16) | a;
}

uint32_t crc32(const uint8_t* d, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Table entry i is the result of shifting byte i through eight steps, which lets the
            // loop below handle a byte per lookup.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) c = table[(c ^ d[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

} // namespace

bool inflateRaw(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error, size_t limit,
                size_t* consumed) {
    Inflater inf(data, size, out, limit);
    bool ok = inf.run(error);
    // Set on failure as well, where it tells how far the reading got.
    if (consumed) *consumed = inf.consumed();
    return ok;
}

bool isGzip(const uint8_t* d, size_t n) { return n >= 2 && d[0] == 0x1f && d[1] == 0x8b; }

bool isZlib(const uint8_t* d, size_t n) {
    // Low four bits 8 mean DEFLATE and the high four give the window size, at most 7. The two
    // bytes read as one number must divide by 31: 0x789C is 30876 = 31 * 996.
    return n >= 2 && (d[0] & 0x0f) == 8 && (d[0] >> 4) <= 7 && ((d[0] << 8) | d[1]) % 31 == 0;
}

bool zlibDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error, size_t limit) {
    if (!isZlib(data, size)) {
        error = "not a zlib stream";
        return false;
    }
    if (data[1] & 0x20) {
        error = "zlib preset dictionaries are not supported";
        return false;
    }
    size_t start = out.size(), used = 0;
    // isZlib() has already ensured two bytes, so size - 2 cannot wrap.
    if (!inflateRaw(data + 2, size - 2, out, error, limit, &used)) return false;
    size_t p = 2 + used;
    if (size - p < 4) {
        error = "zlib checksum missing";
        return false;
    }
    // zlib stores its checksum with the high byte first, unlike the gzip trailer below. Bytes
    // after it are ignored.
    uint32_t want = uint32_t(data[p]) << 24 | uint32_t(data[p + 1]) << 16 | uint32_t(data[p + 2]) << 8 | data[p + 3];
    if (adler32(out.data() + start, out.size() - start) != want) {
        error = "zlib checksum mismatch";
        return false;
    }
    return true;
}

bool gzipDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, std::string& error, size_t limit) {
    size_t p = 0;
    bool first = true;
    // A gzip file may hold several members one after the other.
    while (first || (size - p >= 2 && isGzip(data + p, size - p))) {
        // The first round runs whatever the data holds, so that a wrong signature is reported.
        // After a complete member, bytes that do not start another one are ignored.
        first = false;
        if (size - p < 10 || !isGzip(data + p, size - p)) {
            error = "not a gzip stream";
            return false;
        }
        if (data[p + 2] != 8) {
            error = "unknown gzip compression method";
            return false;
        }
        uint8_t flags = data[p + 3];
        p += 10;
        if (flags & 4) { // extra field
            if (size - p < 2) { error = "truncated gzip header"; return false; }
            size_t xlen = data[p] | (data[p + 1] << 8);
            p += 2;
            if (size - p < xlen) { error = "truncated gzip header"; return false; }
            p += xlen;
        }
        // Optional header fields follow a fixed order: extra field, name, comment, header
        // checksum. Each must be stepped over in turn to find the compressed data.
        for (uint8_t bit : {uint8_t(8), uint8_t(16)}) { // file name, comment: zero-terminated
            if (!(flags & bit)) continue;
            while (p < size && data[p] != 0) ++p;
            if (p >= size) { error = "truncated gzip header"; return false; }
            ++p;
        }
        if (flags & 2) {
            if (size - p < 2) { error = "truncated gzip header"; return false; }
            p += 2;
        }
        size_t start = out.size(), used = 0;
        // The limit covers the members together: with a limit of 100 and 60 bytes in out, the next
        // one may add 40.
        if (!inflateRaw(data + p, size - p, out, error, limit - std::min(limit, start), &used)) return false;
        p += used;
        if (size - p < 8) {
            error = "gzip trailer missing";
            return false;
        }
        uint32_t crc = data[p] | data[p + 1] << 8 | data[p + 2] << 16 | uint32_t(data[p + 3]) << 24;
        uint32_t isize = data[p + 4] | data[p + 5] << 8 | data[p + 6] << 16 | uint32_t(data[p + 7]) << 24;
        p += 8;
        // The trailer describes its own member, so both checks start at that member's first byte.
        // The stored length is the size modulo 2^32, hence the cast.
        if (crc32(out.data() + start, out.size() - start) != crc || uint32_t(out.size() - start) != isize) {
            error = "gzip checksum mismatch";
            return false;
        }
    }
    return true;
}

} // namespace eng
