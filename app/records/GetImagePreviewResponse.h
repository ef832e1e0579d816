#pragma once
// Answer to a level preview request.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/records/Response.h"

namespace Qor {

struct GetImagePreviewResponseData {
    int32_t id = 0;
    int32_t level = 0;
    std::optional<std::string> imagePreview;  // data URL of the preview picture

    bool operator==(const GetImagePreviewResponseData&) const = default;

    static void Describe(auto& v, auto& self) {
        v.Field("id", self.id);
        v.Field("level", self.level);
        v.Field("imagePreview", self.imagePreview);
    }
};

struct GetImagePreviewResponse : Response {
    std::vector<GetImagePreviewResponseData> data;

    // imagePreview of the first element. An empty list means the awaiting operation fails: this
    // throws std::out_of_range. HasData() lets a caller check first.
    bool HasData() const { return !data.empty(); }
    const std::optional<std::string>& GetData() const {
        if (data.empty())
            throw std::out_of_range("GetImagePreviewResponse: no preview in the answer");
        return data.front().imagePreview;
    }

    static void Describe(auto& v, auto& self) {
        Response::Describe(v, self);
        v.Field("data", self.data);
    }
};

}  // namespace Qor
