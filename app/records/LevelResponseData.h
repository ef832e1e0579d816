#pragma once
// One catalogue level; also one entry of the player's recent levels (then `id` is the generation
// that made its picture and `imageUrl` the local path of that picture).
//
// Levels are shared by reference (std::shared_ptr): the session, the catalogue pages and the
// recent lists may hold the same record, and an edit through one is seen by all, as the level
// flow expects. Clone() is how a caller gets an independent copy.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Qor {

struct LevelOtherData {
    std::optional<std::string> likeDescription;  // shown by the level cell

    bool operator==(const LevelOtherData&) const = default;

    static void Describe(auto& v, auto& self) { v.Field("likeDescription", self.likeDescription); }
};

struct LevelResponseData {
    int32_t id = 0;
    int32_t level = 0;  // -1 for a level made from a typed prompt
    std::optional<std::string> prompt;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> backgroundColor;  // HTML notation: "#RRGGBB" or a colour name
    // An absent or null list reads as empty; it is always written as an array.
    std::vector<std::string> category;
    std::optional<std::string> imageUrl;
    std::optional<LevelOtherData> others;
    bool isCustomPromptLevel = false;  // set by the client for typed prompts

    // Overwrites this record with a copy of `origin`, except isCustomPromptLevel, which keeps its
    // current value (false for a fresh record).
    void Clone(const LevelResponseData& origin);
    // A fresh record cloned from `origin`.
    static std::shared_ptr<LevelResponseData> CloneOf(const LevelResponseData& origin);

    bool operator==(const LevelResponseData&) const = default;

    static void Describe(auto& v, auto& self) {
        v.Field("id", self.id);
        v.Field("level", self.level);
        v.Field("prompt", self.prompt);
        v.Field("title", self.title);
        v.Field("description", self.description);
        v.Field("backgroundColor", self.backgroundColor);
        v.Field("category", self.category);
        v.Field("imageUrl", self.imageUrl);
        v.Field("others", self.others);
        v.Field("isCustomPromptLevel", self.isCustomPromptLevel);
    }
};

using LevelRef = std::shared_ptr<LevelResponseData>;
using LevelList = std::vector<LevelRef>;

}  // namespace Qor
