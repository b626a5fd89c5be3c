/*
 * Turns a PNG file into RGBA bytes for comparison with what the bitmap reader draws. ReadPng walks
 * the chunks, gathers the header, palette, transparency and compressed data, inflates the joined
 * data with TInflater, undoes the row filters, and then expands each pixel to four bytes. The
 * inflater works through one bit reader and one growing output, which its block methods share, so
 * they must consume their input strictly in stream order. Errors leave through Fail as exceptions,
 * so a picture is returned only when each stage has finished.
 */
#pragma once
// A small PNG reader for the bitmap tests: it reads the corpus's reference
// pictures (non-interlaced; grey, RGB, palette, grey+alpha and RGBA; 1 to 16
// bits; tRNS) into RGBA bytes. It carries its own inflate, since the Windows
// build has no zlib. Any malformed input throws std::runtime_error.

#include "TestFiles.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct TPngPicture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgba;  // Width * Height * 4, rows top-down
};

namespace png_detail {

// Being noreturn, it can end a function such as Decode that has no value to return on that path.
[[noreturn]] inline void Fail(const char* what)
{
    throw std::runtime_error(std::string("PNG: ") + what);
}

// Inflate (RFC 1951), after the canonical-Huffman decoder of zlib's puff.c.
class TInflater {
public:
    // Keeps only the pointer, so the data must outlive the inflater.
    TInflater(const std::uint8_t* data, std::size_t size) : in_(data), size_(size) {}

    // Decodes blocks until one carries the last-block flag. The output is moved out at the end, so
    // an inflater serves for one Run.
    std::vector<std::uint8_t> Run()
    {
        int last;
        do {
            last = Bits(1);
            switch (Bits(2)) {
            case 0: Stored(); break;
            case 1: Fixed(); break;
            case 2: Dynamic(); break;
            default: Fail("bad block type");
            }
        } while (!last);
        return std::move(out_);
    }

private:
    // A canonical Huffman code without stored code words: Count[n] is the number of symbols whose
    // code has n bits, and Symbol lists the symbols by code length, then by value. Decode can
    // rebuild each code from these two.
    struct THuffman {
        short Count[16] = {};
        short Symbol[320] = {};
    };

    // Takes the next bits of the stream, lowest bit of each byte first. Bytes are fetched only
    // when needed, so fewer than 8 bits stay in bitBuffer_ between calls. Bits(0) reads nothing
    // and gives 0, which the tables of extra bits rely on.
    int Bits(int need)
    {
        long value = bitBuffer_;
        while (bitCount_ < need) {
            if (position_ >= size_)
                Fail("data ends early");
            value |= static_cast<long>(in_[position_++]) << bitCount_;
            bitCount_ += 8;
        }
        bitBuffer_ = static_cast<int>(value >> need);
        bitCount_ -= need;
        return static_cast<int>(value & ((1L << need) - 1));
    }

    void Stored()
    {
        // A stored block starts on a byte boundary. The buffer holds only the rest of the byte
        // already fetched, so clearing it drops the padding and no whole byte.
        bitBuffer_ = 0;
        bitCount_ = 0;
        if (position_ + 4 > size_)
            Fail("stored block ends early");
        const unsigned length = in_[position_] | in_[position_ + 1] << 8;
        const unsigned check = in_[position_ + 2] | in_[position_ + 3] << 8;
        position_ += 4;
        // The length is followed by its one's complement: a length of 5 must come with 0xFFFA.
        if (length != (~check & 0xFFFF) || position_ + length > size_)
            Fail("bad stored block");
        out_.insert(out_.end(), in_ + position_, in_ + position_ + length);
        position_ += length;
    }

    // Reads a code bit by bit, highest bit first. Codes of one length are consecutive numbers, so
    // `first` follows the lowest code of the current length and `index` the place of its symbol.
    // With code lengths 1, 2, 2 for symbols 0, 1, 2, the bits 1, 0 pass length 1 (code 1, first 0,
    // count 1), then give code 2 with first 2 and index 1: Symbol[1], which is 1.
    int Decode(const THuffman& h)
    {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length < 16; ++length) {
            code |= Bits(1);
            const int count = h.Count[length];
            if (code - count < first)
                return h.Symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        Fail("bad code");
    }

    static void Build(THuffman& h, const short* lengths, int n)
    {
        for (short& c : h.Count)
            c = 0;
        // Unused symbols, of length 0, are counted in Count[0], which Decode never looks at
        // because it starts at length 1.
        for (int s = 0; s < n; ++s)
            h.Count[lengths[s]]++;
        short offsets[16];
        offsets[1] = 0;
        for (int len = 1; len < 15; ++len)
            offsets[len + 1] = static_cast<short>(offsets[len] + h.Count[len]);
        // Going through the symbols in rising order keeps them sorted within each length, as a
        // canonical code requires.
        for (int s = 0; s < n; ++s)
            if (lengths[s])
                h.Symbol[offsets[lengths[s]]++] = static_cast<short>(s);
    }

    // Decodes literals and back-references up to the end-of-block symbol 256. The extra bits of
    // the length come before the distance code in the stream, so the order of these reads matters.
    void Codes(const THuffman& lengthCodes, const THuffman& distanceCodes)
    {
        static const short kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                              31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const short kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const short kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static const short kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = Decode(lengthCodes);
            if (symbol < 256) {
                out_.push_back(static_cast<std::uint8_t>(symbol));
            } else if (symbol == 256) {
                return;
            } else {
                symbol -= 257;
                if (symbol >= 29)
                    Fail("bad length");
                // Symbol 266, for example, is entry 9: base 13 and one extra bit, so a length of
                // 13 or 14.
                const int length = kLengthBase[symbol] + Bits(kLengthExtra[symbol]);
                const int d = Decode(distanceCodes);
                if (d >= 30)
                    Fail("bad distance");
                const std::size_t distance = static_cast<std::size_t>(kDistanceBase[d] + Bits(kDistanceExtra[d]));
                if (distance > out_.size())
                    Fail("distance too far back");
                // Copies byte by byte because the source may overlap what is being written:
                // distance 1 and length 5 repeat the last byte five times. The output grows with
                // each step, so the same distance moves the source along.
                for (int i = 0; i < length; ++i)
                    out_.push_back(out_[out_.size() - distance]);
            }
        }
    }

    void Fixed()
    {
        THuffman lengthCodes, distanceCodes;
        short lengths[288];
        int s = 0;
        for (; s < 144; ++s)
            lengths[s] = 8;
        for (; s < 256; ++s)
            lengths[s] = 9;
        for (; s < 280; ++s)
            lengths[s] = 7;
        // Symbols 286 and 287 take part so that the other codes get their right values, though
        // Codes refuses them as lengths.
        for (; s < 288; ++s)
            lengths[s] = 8;
        Build(lengthCodes, lengths, 288);
        for (s = 0; s < 30; ++s)
            lengths[s] = 5;
        Build(distanceCodes, lengths, 30);
        Codes(lengthCodes, distanceCodes);
    }

    // Reads a block that brings its own codes: first a small code for code lengths, then, written
    // with it, the lengths of the literal/length and distance codes.
    void Dynamic()
    {
        static const short kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        const int nlen = Bits(5) + 257;
        const int ndist = Bits(5) + 1;
        const int ncode = Bits(4) + 4;
        if (nlen > 286 || ndist > 30)
            Fail("bad code counts");
        // Lengths that the block does not send stay 0, meaning unused. The array holds the 19
        // small lengths first, and once Build has used them it is filled again from the start.
        short lengths[320] = {};
        for (int i = 0; i < ncode; ++i)
            lengths[kOrder[i]] = static_cast<short>(Bits(3));
        THuffman lencode, distcode;
        Build(lencode, lengths, 19);
        int index = 0;
        // Both sets of lengths form one sequence, so a repeat may run from the first set into the
        // second; only their joint end is a limit.
        while (index < nlen + ndist) {
            int symbol = Decode(lencode);
            if (symbol < 16) {
                lengths[index++] = static_cast<short>(symbol);
                continue;
            }
            short repeat = 0;
            int times;
            if (symbol == 16) {
                if (index == 0)
                    Fail("repeat with no length");
                repeat = lengths[index - 1];
                times = 3 + Bits(2);
            } else if (symbol == 17) {
                times = 3 + Bits(3);
            } else {
                times = 11 + Bits(7);
            }
            if (index + times > nlen + ndist)
                Fail("too many lengths");
            while (times--)
                lengths[index++] = repeat;
        }
        // The small code is no longer needed, so its table is reused; Build resets the counts.
        Build(lencode, lengths, nlen);
        Build(distcode, lengths + nlen, ndist);
        Codes(lencode, distcode);
    }

    const std::uint8_t* in_;
    std::size_t size_;
    std::size_t position_ = 0;
    int bitBuffer_ = 0;
    int bitCount_ = 0;
    std::vector<std::uint8_t> out_;
};

inline std::uint32_t Big32(const std::uint8_t* p)
{
    // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
    // bit.
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Predicts from left (a), above (b) and upper left (c): whichever is nearest to a + b - c, with
// ties going to a, then b. For 10, 20 and 12 the estimate is 18, so 20 is chosen.
inline int Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace png_detail

inline TPngPicture ReadPng(const std::string& path)
{
    using namespace png_detail;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin()))
        Fail("no PNG signature");
    TPngPicture picture;
    int depth = 0, colorType = 0;
    // Filled with 255 so that palette entries without a tRNS value stay opaque.
    std::vector<std::uint8_t> palette(256 * 4, 255), compressed;
    std::vector<int> transparent;  // grey or RGB sample values with alpha 0
    // A chunk has 12 bytes besides its data: length, type and checksum. Types not handled below
    // are stepped over.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = Big32(&bytes[at]);
        const std::string type(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at) + 8);
        const std::uint8_t* data = &bytes[at + 8];
        if (at + 12 + length > bytes.size())
            Fail("chunk past the end");
        if (type == "IHDR") {
            // A side too large for an int turns negative and is refused after the loop, as is the
            // 0 left when there is no header chunk.
            picture.Width = static_cast<int>(Big32(data));
            picture.Height = static_cast<int>(Big32(data + 4));
            depth = data[8];
            colorType = data[9];
            if (data[12] != 0)
                Fail("interlaced");
        } else if (type == "PLTE") {
            for (std::uint32_t i = 0; i < length / 3 && i < 256; ++i)
                for (int c = 0; c < 3; ++c)
                    palette[i * 4 + static_cast<std::uint32_t>(c)] = data[i * 3 + static_cast<std::uint32_t>(c)];
        } else if (type == "tRNS") {
            // Depends on the colour type, so the header chunk must have been read by now. A
            // palette picture gets one alpha per entry, the others 16-bit sample values.
            if (colorType == 3) {
                for (std::uint32_t i = 0; i < length && i < 256; ++i)
                    palette[i * 4 + 3] = data[i];
            } else {
                for (std::uint32_t i = 0; i + 1 < length; i += 2)
                    transparent.push_back(data[i] << 8 | data[i + 1]);
            }
        } else if (type == "IDAT") {
            // The chunks hold pieces of a single compressed stream, cut at arbitrary places, so
            // they are joined before inflating.
            compressed.insert(compressed.end(), data, data + length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (compressed.size() < 2 || picture.Width <= 0 || picture.Height <= 0)
        Fail("no picture");
    // The first two bytes are the zlib header, which the inflater does not expect.
    const std::vector<std::uint8_t> raw = TInflater(compressed.data() + 2, compressed.size() - 2).Run();

    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 3 ? 1 : colorType == 4 ? 2 : 4;
    // Rows start on whole bytes: 10 one-bit pixels take 2 bytes.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(channels * depth) + 7) / 8;
    // Filters work on bytes, not pixels, so pixels smaller than a byte use the byte before as
    // their left neighbour.
    const std::size_t pixelBytes = std::max<std::size_t>(1, static_cast<std::size_t>(channels * depth) / 8);
    if (raw.size() < (rowBytes + 1) * static_cast<std::size_t>(picture.Height))
        Fail("too little data");
    std::vector<std::uint8_t> rows(rowBytes * static_cast<std::size_t>(picture.Height));
    for (int y = 0; y < picture.Height; ++y) {
        // Each inflated row is preceded by one byte naming its filter, hence rowBytes + 1 here.
        const std::uint8_t* in = &raw[static_cast<std::size_t>(y) * (rowBytes + 1)];
        std::uint8_t* out = &rows[static_cast<std::size_t>(y) * rowBytes];
        const std::uint8_t* above = y ? out - rowBytes : nullptr;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The neighbours come from the output, already unfiltered, so rows must go top-down
            // and bytes left to right. Those outside the picture count as 0.
            const int a = i >= pixelBytes ? out[i - pixelBytes] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
            int value = in[1 + i];
            switch (in[0]) {
            case 0: break;
            case 1: value += a; break;
            case 2: value += b; break;
            case 3: value += (a + b) / 2; break;
            case 4: value += Paeth(a, b, c); break;
            default: Fail("bad filter");
            }
            // The sum wraps modulo 256, as the filters require: 200 + 100 gives 44.
            out[i] = static_cast<std::uint8_t>(value);
        }
    }

    auto sample = [&](const std::uint8_t* row, int index) {  // sample number index of a row, at full depth
        if (depth == 16)
            return row[2 * index] << 8 | row[2 * index + 1];
        if (depth == 8)
            return static_cast<int>(row[index]);
        const int perByte = 8 / depth;
        // Small samples are packed from the highest bit down. At 2 bits, sample 5 is in byte 1
        // with a shift of 8 - 2 * 2 = 4.
        const int shift = 8 - depth * (index % perByte + 1);
        return (row[index / perByte] >> shift) & ((1 << depth) - 1);
    };
    // Scales to 0..255: a 4-bit 9 becomes 9 * 255 / 15 = 153, and 16 bits keep their high byte.
    // Palette indices must not pass through it.
    auto toByte = [&](int value) {
        return depth == 16 ? value >> 8 : depth == 8 ? value : value * 255 / ((1 << depth) - 1);
    };
    picture.Rgba.resize(static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height) * 4);
    for (int y = 0; y < picture.Height; ++y) {
        const std::uint8_t* row = &rows[static_cast<std::size_t>(y) * rowBytes];
        for (int x = 0; x < picture.Width; ++x) {
            std::uint8_t* out = &picture.Rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width) +
                                               static_cast<std::size_t>(x)) *
                                              4];
            int r, g, b, alpha = 255;
            if (colorType == 3) {
                const int index = sample(row, x);
                r = palette[static_cast<std::size_t>(index) * 4];
                g = palette[static_cast<std::size_t>(index) * 4 + 1];
                b = palette[static_cast<std::size_t>(index) * 4 + 2];
                alpha = palette[static_cast<std::size_t>(index) * 4 + 3];
            } else if (colorType == 0 || colorType == 4) {
                // Compared with the transparent value before scaling, so 16-bit greys that share a
                // high byte stay distinct.
                const int grey = sample(row, x * channels);
                r = g = b = toByte(grey);
                if (colorType == 4)
                    alpha = toByte(sample(row, x * channels + 1));
                else if (transparent.size() == 1 && transparent[0] == grey)
                    alpha = 0;
            } else {
                // The transparent colour needs all three samples to match at full depth, so they
                // are kept unscaled for the test below.
                const int rr = sample(row, x * channels), gg = sample(row, x * channels + 1),
                          bb = sample(row, x * channels + 2);
                r = toByte(rr);
                g = toByte(gg);
                b = toByte(bb);
                if (colorType == 6)
                    alpha = toByte(sample(row, x * channels + 3));
                else if (transparent.size() == 3 && transparent[0] == rr && transparent[1] == gg &&
                         transparent[2] == bb)
                    alpha = 0;
            }
            out[0] = static_cast<std::uint8_t>(r);
            out[1] = static_cast<std::uint8_t>(g);
            out[2] = static_cast<std::uint8_t>(b);
            out[3] = static_cast<std::uint8_t>(alpha);
        }
    }
    return picture;
}
