/*
 * Checks how data URLs are made and read back. The makers put a media type and Base64 text
 * together, and there are two ways back. The lenient one takes what follows the first comma, or
 * the whole text when there is none, and decodes it without looking at the type. The strict one,
 * ParseDataUrl, checks the form, the accepted types, the size and the leading bytes of the
 * picture, and gives a reason when it refuses.
 */
#include "engine/graphics/DataUrl.h"

#include <gtest/gtest.h>

#include "engine/graphics/Base64.h"
#include "engine/graphics/PngWriter.h"

namespace {

// A real PNG of one pixel, because the strict parse compares the content with the type the URL
// claims.
std::vector<uint8_t> TinyPng() {
    const uint8_t rgb[3] = {1, 2, 3};
    return eng::EncodePng(rgb, 1, 1, eng::PixelFormat::RGB24);
}

// Only the first bytes of a JPEG, not a picture that could be decoded. The strict parse accepts it
// below, so its check does not need a complete file.
const std::vector<uint8_t> kJpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10};

TEST(DataUrl, MakesTheBackendsForm) {
    const auto png = TinyPng();
    const std::string url = eng::MakePngDataUrl(png);
    EXPECT_EQ(url, "data:image/png;base64," + eng::Base64Encode(png));
    EXPECT_TRUE(url.starts_with(eng::kPngDataUrlPrefix));
    EXPECT_TRUE(eng::MakeJpegDataUrl(kJpegStart).starts_with(eng::kJpegDataUrlPrefix));
    // Without any bytes the header and its comma are still written, with an empty payload.
    EXPECT_EQ(eng::MakeDataUrl("text/plain", {}), "data:text/plain;base64,");
}

TEST(DataUrl, PayloadIsTheTextAfterTheFirstComma) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"data:image/png;base64,Zm9v", "Zm9v"},
        {"data:image/jpeg;base64,Zm9v,extra", "Zm9v,extra"},
        {"data:,", ""},
        {"Zm9v", "Zm9v"},  // a bare Base64 answer is taken whole
        {"", ""},
    };
    for (auto [url, payload] : cases) EXPECT_EQ(eng::DataUrlPayload(url), payload) << url;
    EXPECT_EQ(eng::DecodeDataUrlPayload("data:image/png;base64,Zm9v"),
              (std::vector<uint8_t>{'f', 'o', 'o'}));
    // Three characters are not a whole Base64 group, so decoding gives no value.
    EXPECT_FALSE(eng::DecodeDataUrlPayload("data:image/png;base64,Zm9").has_value());
}

TEST(DataUrl, StrictParseAcceptsWellFormedPictures) {
    const auto png = TinyPng();
    const std::string body = eng::Base64Encode(png);
    // Scheme, type and the base64 marker are matched in any case, and a parameter may stand
    // between type and marker; the type is reported in lower case each time.
    for (const std::string& url : {"data:image/png;base64," + body, "DATA:Image/PNG;BASE64," + body,
                                   "data:image/png;name=sketch.png;base64," + body}) {
        auto parsed = eng::ParseDataUrl(url, {"image/png"}, 1 << 20);
        ASSERT_TRUE(parsed.ok()) << url << ": " << parsed.error;
        EXPECT_EQ(parsed.mediaType, "image/png");
        EXPECT_EQ(parsed.bytes, png);
    }
    auto jpeg = eng::ParseDataUrl("data:image/jpeg;base64," + eng::Base64Encode(kJpegStart),
                                  {"image/png", "image/jpeg"});
    ASSERT_TRUE(jpeg.ok()) << jpeg.error;
    EXPECT_EQ(jpeg.mediaType, "image/jpeg");
    // With no list of accepted types and no bound given, another type passes, and its bytes need
    // not look like a picture.
    auto anyType = eng::ParseDataUrl("data:application/octet-stream;base64,Zm9v");
    ASSERT_TRUE(anyType.ok()) << anyType.error;
    EXPECT_EQ(anyType.bytes, (std::vector<uint8_t>{'f', 'o', 'o'}));
}

TEST(DataUrl, StrictParseRejectsWithAReason) {
    const std::string png64 = eng::Base64Encode(TinyPng());
    struct Case {
        const char* why;
        std::string url;
        std::string_view errorMentions;
    };
    // The search for the mention is case-sensitive: "base64" stands for a missing marker in the
    // header, "Base64" for a payload that does not decode. The case without a comma works because
    // Base64 text never contains one.
    const Case cases[] = {
        {"no scheme", "image/png;base64," + png64, "data:"},
        {"other scheme", "http:image/png;base64," + png64, "data:"},
        {"empty", "", "data:"},
        {"no comma", "data:image/png;base64" + png64, "','"},
        {"no media type", "data:;base64," + png64, "media type"},
        {"media type without subtype", "data:image;base64," + png64, "media type"},
        {"space in media type", "data:image /png;base64," + png64, "media type"},
        {"not base64", "data:image/png," + png64, "base64"},
        {"parameter after base64", "data:image/png;base64;x=1," + png64, "after"},
        {"malformed parameter", "data:image/png;charset;base64," + png64, "parameter"},
        {"type not accepted", "data:image/gif;base64," + png64, "not accepted"},
        {"invalid Base64", "data:image/png;base64," + png64 + "!", "Base64"},
        {"bad padding", "data:image/png;base64,Zg=a", "Base64"},
        {"over the size bound", "data:image/png;base64," + png64, "too large"},
        {"says PNG, is not",
         "data:image/png;base64," + eng::Base64Encode(std::string_view("GIF89a")),
         "not such a picture"},
        {"says JPEG, is PNG", "data:image/jpeg;base64," + png64, "not such a picture"},
    };
    for (const Case& c : cases) {
        // Ten bytes is less than any PNG, whose signature alone takes eight; the other cases get 1
        // << 20, so the size is not what stops them.
        const size_t bound = std::string_view(c.why) == "over the size bound" ? 10 : 1 << 20;
        auto parsed = eng::ParseDataUrl(c.url, {"image/png", "image/jpeg"}, bound);
        EXPECT_FALSE(parsed.ok()) << c.why;
        EXPECT_NE(parsed.error.find(c.errorMentions), std::string::npos)
            << c.why << ": " << parsed.error;
        // A refused URL must not hand back bytes, even where the payload itself decoded well, as
        // with a PNG that claims to be a JPEG.
        EXPECT_TRUE(parsed.bytes.empty()) << c.why;
    }
}

}  // namespace
