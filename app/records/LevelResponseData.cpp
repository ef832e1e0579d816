#include "app/records/LevelResponseData.h"

namespace Qor {

void LevelResponseData::Clone(const LevelResponseData& origin) {
    if (&origin == this) return;
    id = origin.id;
    level = origin.level;
    prompt = origin.prompt;
    title = origin.title;
    description = origin.description;
    backgroundColor = origin.backgroundColor;
    category = origin.category;  // a new list with the same texts
    imageUrl = origin.imageUrl;
    // A fresh LevelOtherData, or none when the origin has none (never an empty object).
    others = origin.others
                 ? std::optional<LevelOtherData>(LevelOtherData{origin.others->likeDescription})
                 : std::nullopt;
    // isCustomPromptLevel is deliberately left as it is.
}

std::shared_ptr<LevelResponseData> LevelResponseData::CloneOf(const LevelResponseData& origin) {
    auto copy = std::make_shared<LevelResponseData>();
    copy->Clone(origin);
    return copy;
}

}  // namespace Qor
