#pragma once
// Answer to a generation request.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/Response.h"

namespace Qor {

struct ImageResponse {
    std::optional<std::string> url;  // data URL: Base64 of a PNG or JPEG after the first ","
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const ImageResponse&) const = default;

    static void Describe(auto& v, auto& self) {
        v.Field("url", self.url);
        v.Field("width", self.width);
        v.Field("height", self.height);
    }
};

struct GenImageResponse : Response {
    struct GenImageResponseData {
        int32_t id = 0;                     // becomes Game.imgId
        std::vector<ImageResponse> images;  // only the first is used; callers check it exists

        static void Describe(auto& v, auto& self) {
            v.Field("id", self.id);
            v.Field("images", self.images);
        }
    };

    std::optional<GenImageResponseData> data;

    // The first picture, or null when the answer carries none.
    const ImageResponse* FirstImage() const {
        return data && !data->images.empty() ? &data->images.front() : nullptr;
    }

    static void Describe(auto& v, auto& self) {
        Response::Describe(v, self);
        v.Field("data", self.data);
    }
};

}  // namespace Qor
