// The generation answer written directly is the one the answer record's codec writes.
#include <gtest/gtest.h>

#include "app/core/json/JsonService.h"
#include "app/records/ApiRecords.h"
#include "engine/graphics/DataUrl.h"
#include "server/Api.h"

namespace sbserver {
namespace {

// The expected text: the same values put into the record and written by its codec. The bytes are
// only carried as Base64, so they need not be a real JPEG.
std::string ByCodec(int32_t id, const std::vector<uint8_t>& jpeg, int w, int h) {
    Qor::GenImageResponse answer;
    answer.statusCode = "200";
    answer.messenger = "ok";
    auto& data = answer.data.emplace();
    data.id = id;
    Qor::ImageResponse image;
    image.url = eng::MakeJpegDataUrl(jpeg);
    image.width = w;
    image.height = h;
    data.images.push_back(std::move(image));
    Qor::JsonService json;
    return json.Dump(Qor::json::Codec<Qor::GenImageResponse>::Write(answer));
}

TEST(GenerationAnswer, DirectWriterMatchesTheCodec) {
    std::vector<uint8_t> bytes;
    // 37 is odd, so the bytes go through all 256 values before they repeat and give Base64 varied
    // input.
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
    struct Case {
        int32_t id;
        size_t size;  // Base64 tails of 0, 1 and 2 bytes
        int w, h;
    };
    // Sizes 0, 1, 2, 999 and 1000 leave 0, 1, 2, 0 and 1 bytes after the whole groups of three.
    // 2147483647 is the largest int32_t, so an id of full length is written too.
    for (const Case& c : {Case{1, 0, 512, 512}, Case{118, 1, 64, 32}, Case{2147483647, 2, 1, 1},
                          Case{42, 999, 2048, 17}, Case{7, 1000, 512, 512}}) {
        std::vector<uint8_t> jpeg(bytes.begin(), bytes.begin() + c.size);
        EXPECT_EQ(GenerationAnswerJson(c.id, jpeg, c.w, c.h), ByCodec(c.id, jpeg, c.w, c.h))
            << c.id;
    }
}

}  // namespace
}  // namespace sbserver
