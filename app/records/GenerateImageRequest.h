#pragma once
// Body of the image generation POST.
#include <cstdint>
#include <optional>
#include <string>

namespace Qor {

inline constexpr const char* GENERATE_TYPE_COMPLETE = "complete_generate";
inline constexpr const char* GENERATE_TYPE_LIVE = "live_generate";

struct GenerateImageRequest {
    std::optional<std::string> prompt;        // the level's prompt or the typed one
    std::optional<std::string> image;         // "data:image/png;base64," + Base64 of the sketch PNG
    int32_t level = 0;                        // catalogue level number, -1 for a typed prompt
    std::optional<std::string> generateType;  // GENERATE_TYPE_COMPLETE or GENERATE_TYPE_LIVE
    int64_t seed = 0;                         // fixed per installation

    static void Describe(auto& v, auto& self) {
        v.Field("prompt", self.prompt);
        v.Field("image", self.image);
        v.Field("level", self.level);
        v.Field("generateType", self.generateType);
        v.Field("seed", self.seed);
    }
};

}  // namespace Qor
