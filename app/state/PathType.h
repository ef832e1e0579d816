#pragma once
// Which picture of a level a file holds; its name is part of the file name (see Utilities).
#include <string_view>

namespace Qor {

enum class PathType : int { Thumb = 0, Full = 1, Preview = 2, Recent = 3, RecentCustomPrompt = 4 };

constexpr std::string_view PathTypeName(PathType type) {
    switch (type) {
        case PathType::Thumb:
            return "Thumb";
        case PathType::Full:
            return "Full";
        case PathType::Preview:
            return "Preview";
        case PathType::Recent:
            return "Recent";
        case PathType::RecentCustomPrompt:
            return "RecentCustomPrompt";
    }
    return "Unknown";
}

}  // namespace Qor
