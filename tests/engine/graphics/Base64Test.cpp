/*
 * Checks Base64 encoding and decoding from three sides: fixed vectors, round trips of generated
 * bytes, and text that must be refused. The append forms are also run against their portable
 * versions on the same input, so a fault in one loop shows as a difference between the two.
 * Decoding is all or nothing: a refused text gives no value, and the append form leaves its output
 * as it was. Random input comes from generators with fixed seeds, so a failing length fails again
 * on the next run.
 */
#include "engine/graphics/Base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Converts char by char, so "\xfb" becomes 251 even where char is signed.
std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

TEST(Base64, EncodesTheStandardVectors) {
    // The lengths cover each remainder by three: one byte left over ends in "==", two in "=", none
    // in no padding. For "f", 01100110 splits into 011001 = 25, 'Z', and 100000 = 32, 'g'. The
    // last entry splits into 62, 63, 62, 63.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},  // the two characters past the letters and digits
    };
    for (auto [plain, encoded] : vectors) {
        EXPECT_EQ(eng::Base64Encode(plain), encoded) << plain;
        auto decoded = eng::Base64Decode(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded;
        EXPECT_EQ(*decoded, Bytes(plain)) << encoded;
        // The decoded length has to allow for the padding: "Zg==" is one group of three bytes less
        // two pads, so 1.
        EXPECT_EQ(eng::Base64DecodedLength(encoded), plain.size());
    }
}

TEST(Base64, RoundTripsEveryLengthAndByteValue) {
    std::mt19937 rng(11);
    for (size_t n = 0; n < 300; ++n) {
        std::vector<uint8_t> data(n);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const std::string text = eng::Base64Encode(data);
        EXPECT_EQ(text.size(), eng::Base64EncodedLength(n));
        auto back = eng::Base64Decode(text);
        ASSERT_TRUE(back.has_value()) << "length " << n;
        EXPECT_EQ(*back, data) << "length " << n;
    }
    // Random data does not promise that each byte value occurs, so all 256 are put through once
    // here.
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(eng::Base64Decode(eng::Base64Encode(all)), all);
}

TEST(Base64, RejectsInvalidText) {
    // The text with a NUL is given its length of 4 explicitly; built from the bare literal it
    // would stop at the NUL and be refused for its length instead.
    const std::pair<const char*, std::string_view> invalid[] = {
        {"length not a multiple of four", "Zm9"},
        {"unpadded", "Zg"},
        {"single character", "Z"},
        {"too much padding", "Z==="},
        {"only padding", "===="},
        {"padding in the middle", "Zg==Zm9v"},
        {"padding before data", "=Zm9"},
        {"pad then data in last group", "Zm=v"},
        {"url-safe alphabet", "-_-_"},
        {"space", "Zm9v Zm9v"},
        {"line break", "Zm9v\nZm9v"},
        {"non-ASCII", "Zm9\xc3"},
        {"NUL", std::string_view("Zm9\0", 4)},
        {"invalid in first group", "Z!9vZm9v"},
        {"invalid in last group", "Zm9vZm9!"},
    };
    for (auto [why, text] : invalid) {
        EXPECT_FALSE(eng::Base64Decode(text).has_value()) << why;
        // Starts with content, so both a partial append and a cleared vector would be noticed.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_FALSE(eng::Base64DecodeAppend(text, out)) << why;
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << why << ": output must be left as it was";
    }
}

TEST(Base64, AppendsAfterExistingContent) {
    std::string text = "prefix:";
    eng::Base64EncodeAppend(Bytes("foo"), text);
    EXPECT_EQ(text, "prefix:Zm9v");
    std::vector<uint8_t> bytes = {9};
    ASSERT_TRUE(eng::Base64DecodeAppend("Zm8=", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{9, 'f', 'o'}));
}

// The vector loops (32 characters a step where the processor has them) against the plain loop:
// the same text for every length, across the step boundaries and the tail.
TEST(Base64, VectorAndPortableEncodingAgree) {
    std::mt19937 rng(5);
    // A step of 32 characters takes 24 bytes of data, so 23 and 24, and 47 and 48, lie on either
    // side of one and two steps.
    for (size_t n : {0, 1, 2, 3, 23, 24, 27, 28, 29, 47, 48, 52, 53, 100, 1000, 4099, 120001}) {
        std::vector<uint8_t> data(n);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        std::string fast = "x", plain = "x";
        eng::Base64EncodeAppend(data, fast);
        eng::Base64EncodeAppendPortable(data, plain);
        ASSERT_EQ(fast, plain) << "length " << n;
    }
}

TEST(Base64, VectorAndPortableDecodingAgree) {
    std::mt19937 rng(6);
    // Up to 399 bytes, which is 532 characters, so texts with no, one and two pads are met at many
    // lengths.
    for (size_t n = 0; n < 400; ++n) {
        std::vector<uint8_t> data(n);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const std::string text = eng::Base64Encode(data);
        std::vector<uint8_t> fast = {7}, plain = {7};
        ASSERT_TRUE(eng::Base64DecodeAppend(text, fast)) << "length " << n;
        ASSERT_TRUE(eng::Base64DecodeAppendPortable(text, plain)) << "length " << n;
        ASSERT_EQ(fast, plain) << "length " << n;
        // Skips the leading 7 and compares with the source, since two loops that agree could still
        // both be wrong.
        ASSERT_EQ(std::vector<uint8_t>(fast.begin() + 1, fast.end()), data) << "length " << n;
    }
}

// Every byte value outside the alphabet, at every position of a text long enough for several
// vector steps: both loops refuse it and leave the output alone.
TEST(Base64, VectorAndPortableRefuseEveryBadCharacterAnywhere) {
    std::vector<uint8_t> data(150);
    // 37 is odd, so the 150 values are all different.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string good = eng::Base64Encode(data);  // 200 characters, no padding
    const std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int c = 0; c < 256; ++c) {
        // '=' is not in this list, so it is tried too: at position 198 it stands before a data
        // character and must be refused, and only the last position, 199, is left out.
        if (alphabet.find(static_cast<char>(c)) != std::string_view::npos) continue;
        for (size_t at = 0; at < good.size(); ++at) {
            if (c == '=' && at + 1 == good.size()) continue;  // a valid final pad
            std::string text = good;
            text[at] = static_cast<char>(c);
            std::vector<uint8_t> fast = {1}, plain = {1};
            ASSERT_FALSE(eng::Base64DecodeAppend(text, fast)) << "byte " << c << " at " << at;
            ASSERT_FALSE(eng::Base64DecodeAppendPortable(text, plain))
                << "byte " << c << " at " << at;
            ASSERT_EQ(fast, std::vector<uint8_t>{1});
        }
    }
}

}  // namespace
