#pragma once
// The like and save flags of one level in the player record.
namespace Qor {

class LevelStatus {
public:
    bool isLike = false;
    bool isSave = false;

    bool operator==(const LevelStatus&) const = default;

    static void Describe(auto& v, auto& self) {
        v.Field("isLike", self.isLike);
        v.Field("isSave", self.isSave);
    }
};

}  // namespace Qor
