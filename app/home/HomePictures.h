#pragma once
// Where the level grid's pictures come from: catalogue thumbnails downloaded once per level and
// kept in Game.dictCacheThumb (one download per level in flight, however many cards ask), and
// the recent drawings read from their files (decoded once per file). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/records/LevelResponseData.h"
#include "engine/graphics/Texture.h"
#include "engine/scene/GameObject.h"

namespace Qor {

using HomeTexture = std::shared_ptr<eng::Texture>;

// A plain object in Pool.
class ThumbnailRequests {
public:
    // The cached picture of `level`, or null (none yet, or the last try failed).
    static HomeTexture Cached(int level);
    // Downloads `url` unless a download for `level` is already running, then stores the result
    // (null on failure, so the next display tries again) in the cache under `level` and calls
    // every `done` that waited for it. `done` may be called at once (no URL, no network).
    void Load(int level, const std::string& url, std::function<void(HomeTexture)> done);
    int InFlight() const { return static_cast<int>(m_Waiting.size()); }

private:
    void Finish(int level, HomeTexture texture);
    std::map<int, std::vector<std::function<void(HomeTexture)>>> m_Waiting;
};

// A plain object in Pool: decoded recent pictures by file.
class RecentPictures {
public:
    HomeTexture Get(const LevelResponseData& entry);

private:
    struct Entry {
        long long stamp = 0;
        HomeTexture texture;
    };
    std::map<std::string, Entry> m_ByPath;
};

// A picture file, decoded; null when missing or unreadable.
HomeTexture LoadPictureFile(const std::string& path);

// Turns a card's loading spinner 30 degrees every 0.1 s while it is active, until `owner` or the
// spinner goes.
void TurnSpinner(const eng::Object& owner, eng::WeakRef<eng::GameObject> spinner);

}  // namespace Qor
