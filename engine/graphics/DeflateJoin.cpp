/*
 * Finds where a raw deflate stream's last block starts and ends, and edits the stream so another
 * can follow it. FindStreamEnd walks block by block: stored blocks are jumped over by length,
 * while Huffman blocks are decoded symbol by symbol in SkipCodes, since only decoding reveals
 * where they end. No output is produced and match distances are not checked against a window.
 * MakeJoinable uses the two bit positions found to patch the buffer in place. Adler32Combine is
 * independent of the walk and merges the checksums of the joined parts.
 */
#include "engine/graphics/DeflateJoin.h"

#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace eng::deflate {
namespace {

// Least-significant-bit-first reader that reads zeros past the end; the walker checks its
// position against the size after every code, so a malformed stream cannot run away.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // At least 57 valid bits, starting at the current position.
    uint64_t Peek() const {
        // Eight bytes are gathered from the byte holding pos_, then up to 7 used bits are shifted
        // out, which leaves 57. Near the end, or on a big-endian machine, the loop collects them
        // singly and leaves absent bytes zero.
        const size_t byte = pos_ >> 3;
        uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            if (byte + 8 <= size_) {
                std::memcpy(&v, data_ + byte, 8);
                return v >> (pos_ & 7);
            }
        }
        for (size_t k = 0; k < 8 && byte + k < size_; ++k)
            v |= uint64_t{data_[byte + k]} << (8 * k);
        return v >> (pos_ & 7);
    }
    uint32_t Take(int count) {
        const uint32_t v = static_cast<uint32_t>(Peek() & ((uint64_t{1} << count) - 1));
        pos_ += count;
        return v;
    }
    void Skip(size_t bits) { pos_ += bits; }
    // 13 goes to 16, while 16 stays where it is.
    void AlignToByte() { pos_ = (pos_ + 7) & ~size_t{7}; }
    size_t pos() const { return pos_; }
    bool Overran() const { return pos_ > size_ * 8; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A canonical Huffman code as a direct table indexed by the next maxLength bits: each entry is
// (symbol << 4) | code length, 0 where no code starts.
struct HuffmanTable {
    std::vector<uint16_t> entries;
    int bits = 0;

    bool Build(const uint8_t* lengths, int count) {
        std::array<int, 16> lengthCount{};
        int maxLength = 0;
        for (int s = 0; s < count; ++s) {
            lengthCount[lengths[s]]++;
            if (lengths[s] > maxLength) maxLength = lengths[s];
        }
        // At least one bit, so the table has entries for Decode to index even when no symbol has a
        // code.
        bits = maxLength == 0 ? 1 : maxLength;
        entries.assign(size_t{1} << bits, 0);
        if (maxLength == 0) return true;  // no codes: any use of this table fails
        // Symbols of length 0 have no code; left in, their count would shift the first code of
        // length 1.
        lengthCount[0] = 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            // left is the number of codes still free at this length. Two codes of length 1 give 2
            // - 2 = 0, a full code; three give -1 and are refused. A remainder above 0 is
            // accepted, as in a distance table with a single code, and its free slots stay 0.
            left = (left << 1) - lengthCount[len];
            if (left < 0) return false;  // over-subscribed
        }
        std::array<uint32_t, 16> next{};
        uint32_t code = 0;
        for (int len = 1; len <= 15; ++len) {
            // Computes the first code of each length. Lengths {2, 1, 3, 3} give first codes 0, 10
            // and 110 for lengths 1, 2 and 3, so the four symbols get 10, 0, 110 and 111.
            code = (code + lengthCount[len - 1]) << 1;
            next[len] = code;
        }
        for (int s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (len == 0) continue;
            uint32_t c = next[len]++;
            uint32_t reversed = 0;  // codes are stored most significant bit first
            for (int k = 0; k < len; ++k) reversed |= ((c >> k) & 1u) << (len - 1 - k);
            const uint16_t entry = static_cast<uint16_t>((s << 4) | len);
            // The bits above a short code belong to whatever follows, so each value of them needs
            // the same entry. In a 3-bit table, reversed code 01 of length 2 fills slots 1 and 5.
            for (size_t i = reversed; i < entries.size(); i += size_t{1} << len) entries[i] = entry;
        }
        return true;
    }
    // Returns symbol, or -1 for no code.
    int Decode(BitReader& in) const {
        const uint16_t e = entries[in.Peek() & ((uint64_t{1} << bits) - 1)];
        // No real code has length 0, so an empty slot is recognised here, and the position stays
        // put.
        if ((e & 15) == 0) return -1;
        in.Skip(e & 15);
        return e >> 4;
    }
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

struct FixedTables {
    HuffmanTable literals, distances;
    FixedTables() {
        uint8_t lengths[288];
        // All 288 lengths are needed for the canonical numbering to come out right, though symbols
        // 286 and 287 are refused in SkipCodes.
        for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        literals.Build(lengths, 288);
        uint8_t dist[30];
        // 30 of the 32 five-bit codes are filled; the other two slots decode to -1.
        std::memset(dist, 5, sizeof dist);
        distances.Build(dist, 30);
    }
};

bool ReadDynamicTables(BitReader& in, HuffmanTable& literals, HuffmanTable& distances) {
    const int literalCount = static_cast<int>(in.Take(5)) + 257;
    const int distanceCount = static_cast<int>(in.Take(5)) + 1;
    const int lengthCodeCount = static_cast<int>(in.Take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < lengthCodeCount; ++i)
        codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(in.Take(3));
    HuffmanTable lengthCode;
    if (!lengthCode.Build(codeLengths, 19)) return false;

    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them.
    uint8_t lengths[286 + 30] = {};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int sym = lengthCode.Decode(in);
        if (sym < 0 || in.Overran()) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        int repeat;
        uint8_t value = 0;
        if (sym == 16) {
            // Symbol 16 repeats the previous length, and at the start there is none.
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(in.Take(2));
        } else if (sym == 17) {
            repeat = 3 + static_cast<int>(in.Take(3));
        } else {
            repeat = 11 + static_cast<int>(in.Take(7));
        }
        // Checked before the memset, which keeps the write inside lengths.
        if (i + repeat > total) return false;
        std::memset(lengths + i, value, static_cast<size_t>(repeat));
        i += repeat;
    }
    if (lengths[256] == 0) return false;  // a block must be able to end
    return literals.Build(lengths, literalCount) &&
           distances.Build(lengths + literalCount, distanceCount);
}

// Reads past the end yield zeros, which may well decode as endless literals, so the overrun test
// after each literal/length symbol is what guarantees that the loop stops.
bool SkipCodes(BitReader& in, const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        const int sym = literals.Decode(in);
        if (sym < 0 || in.Overran()) return false;
        if (sym < 256) continue;
        if (sym == 256) return true;
        if (sym > 285) return false;
        // The extra bits only refine the length, so their value can be ignored. Symbol 269 is
        // index 12 and skips 2 bits.
        in.Skip(kLengthExtra[sym - 257]);
        const int dist = distances.Decode(in);
        if (dist < 0 || dist >= 30) return false;
        in.Skip(kDistanceExtra[dist]);
    }
}

}  // namespace

std::optional<StreamEnd> FindStreamEnd(std::span<const uint8_t> stream) {
    // Built once, on the first call; initialisation of a local static is thread-safe.
    static const FixedTables fixed;
    BitReader in(stream.data(), stream.size());
    HuffmanTable literals, distances;
    for (;;) {
        // Taken before the header is read, because this bit is the flag MakeJoinable clears.
        const size_t blockStart = in.pos();
        const bool final = in.Take(1) != 0;
        const uint32_t type = in.Take(2);
        if (type == 0) {
            in.AlignToByte();
            const uint32_t len = in.Take(16), nlen = in.Take(16);
            // NLEN must be the bitwise complement of LEN.
            if ((len ^ 0xFFFFu) != nlen) return std::nullopt;
            // May jump past the end; the overrun test after the branches catches that.
            in.Skip(size_t{len} * 8);
        } else if (type == 1) {
            if (!SkipCodes(in, fixed.literals, fixed.distances)) return std::nullopt;
        } else if (type == 2) {
            if (!ReadDynamicTables(in, literals, distances) || !SkipCodes(in, literals, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (in.Overran()) return std::nullopt;
        if (final) {
            // The last byte may have unused bits, but no whole byte may follow: ending at bit 77
            // requires exactly 10 bytes.
            if ((in.pos() + 7) / 8 != stream.size()) return std::nullopt;
            return StreamEnd{blockStart, in.pos()};
        }
    }
}

std::optional<size_t> MakeJoinable(uint8_t* data, size_t size) {
    const auto end = FindStreamEnd(std::span<const uint8_t>(data, size));
    if (!end) return std::nullopt;
    // For a flag at bit 21 this clears bit 5 of byte 2. The block itself stays as it is.
    data[end->finalBlockBit >> 3] &= static_cast<uint8_t>(~(1u << (end->finalBlockBit & 7)));
    // Already on a byte boundary, so the next stream can start here with no filler block.
    if (end->endBit % 8 == 0) return end->endBit / 8;
    // Empty stored block: header bits 000 right after the last code, zero bits up to the byte
    // boundary, then LEN = 0 and NLEN = 0xFFFF.
    const size_t lastByte = end->endBit >> 3;
    // Clears everything after the last code, which also writes whatever part of the 000 header
    // fits in this byte.
    data[lastByte] &= static_cast<uint8_t>((1u << (end->endBit & 7)) - 1);
    // Rounds up after the 3 header bits. From end bit 77 they just fill byte 9, so LEN starts at
    // byte 10 and the size grows from 10 to 14. From bit 78 they spill into byte 10, LEN starts at
    // 11 and the size becomes 15, the full 5 bytes of slack.
    size_t out = (end->endBit + 3 + 7) / 8;
    for (size_t i = lastByte + 1; i < out; ++i) data[i] = 0;
    data[out++] = 0x00;
    data[out++] = 0x00;
    data[out++] = 0xFF;
    data[out++] = 0xFF;
    return out;
}

uint32_t Adler32Combine(uint32_t adlerA, uint32_t adlerB, size_t lengthB) {
    // Adler-32 is (B << 16) | A with A = 1 + sum of bytes and B = sum of the running A values.
    // Over A then B: A = A_a + A_b - 1, and every running A of the second part grows by A_a - 1,
    // so B = B_a + B_b + lengthB * (A_a - 1).
    constexpr uint64_t kMod = 65521;
    const uint64_t a1 = adlerA & 0xFFFF, b1 = adlerA >> 16;
    const uint64_t a2 = adlerB & 0xFFFF, b2 = adlerB >> 16;
    // Adding kMod before subtracting 1 keeps the unsigned sum from wrapping below zero.
    const uint64_t a = (a1 + a2 + kMod - 1) % kMod;
    // lengthB is reduced first so the product stays below 2^32 for any length. An empty second
    // part has checksum 1 and length 0, which gives back adlerA.
    const uint64_t b = (b1 + b2 + (lengthB % kMod) * ((a1 + kMod - 1) % kMod)) % kMod;
    return static_cast<uint32_t>((b << 16) | a);
}

}  // namespace eng::deflate
