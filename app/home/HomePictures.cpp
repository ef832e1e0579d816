/*
 * Gives home cards their pictures from two sources. A thumbnail request goes through Load, which
 * either joins a download already running for that level or starts one; both outcomes meet in
 * Finish, which writes the cache in Game and then answers the waiting callbacks. Recent drawings
 * are looked up by file path and kept while the file's write time stays the same. A repeating
 * tween turns the loading spinner.
 */
#include "app/home/HomePictures.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include "app/backend/NetworkGroup.h"
#include "app/core/Pool.h"
#include "app/state/Game.h"
#include "app/state/Utilities.h"
#include "engine/core/Log.h"
#include "engine/graphics/ImageDecoder.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/RectTransform.h"

namespace Qor {

HomeTexture ThumbnailRequests::Cached(int level) {
    auto& cache = Pool::Get<Qor::Game>()->dictCacheThumb;
    auto it = cache.find(level);
    return it != cache.end() ? it->second : nullptr;
}

void ThumbnailRequests::Load(int level, const std::string& url,
                             std::function<void(HomeTexture)> done) {
    // The entry in m_Waiting marks a download as running, so it is made before anything can
    // finish. If three cards ask for level 7, the first starts the download and the other two only
    // add their callbacks.
    auto [it, isNew] = m_Waiting.try_emplace(level);
    it->second.push_back(std::move(done));
    if (!isNew) return;  // the running download answers this one too
    auto* network = Pool::Find<NetworkGroup>();
    if (url.empty() || !network) {
        Finish(level, nullptr);
        return;
    }
    // Pool objects live for the run; a test that clears Pool also ends the network group that
    // hosts the download, so the callbacks below never outlive this object.
    network->DownloadImage(url, false)
        .Then([this, level](HomeTexture texture) { Finish(level, std::move(texture)); },
              [this, level](const eng::Rejection&) { Finish(level, nullptr); });
}

void ThumbnailRequests::Finish(int level, HomeTexture texture) {
    // Stored under the level that was asked for, whatever the cards show by now.
    Pool::Get<Qor::Game>()->dictCacheThumb[level] = texture;
    auto it = m_Waiting.find(level);
    if (it == m_Waiting.end()) return;
    // Taken out of the map before the calls, because a callback may call Load for the same level
    // again; that then starts a new request instead of growing the list being walked.
    auto waiting = std::move(it->second);
    m_Waiting.erase(it);
    for (auto& done : waiting)
        if (done) done(texture);
}

HomeTexture LoadPictureFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto decoded =
        eng::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!decoded) return nullptr;
    return std::move(decoded).ToTexture();
}

HomeTexture RecentPictures::Get(const LevelResponseData& entry) {
    if (!entry.imageUrl || entry.imageUrl->empty()) return nullptr;
    const std::string& path = *entry.imageUrl;
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(path, ec);
    if (ec) return nullptr;  // the file is gone: an empty picture
    // The write time acts as the picture's version: a drawing saved again under the same path gets
    // a new stamp and is fetched anew, replacing the old entry.
    const long long stamp = when.time_since_epoch().count();
    auto it = m_ByPath.find(path);
    if (it != m_ByPath.end() && it->second.stamp == stamp) return it->second.texture;
    HomeTexture texture = Utilities::GetTextureRecent(entry);
    m_ByPath[path] = {stamp, texture};
    return texture;
}

void TurnSpinner(const eng::Object& owner, eng::WeakRef<eng::GameObject> spinner) {
    eng::Tweens()
        .RepeatingCall(0.1,
                       [spinner] {
                           // Turns on from the current angle; twelve steps make a full turn in 1.2
                           // s.
                           if (auto* o = spinner.Get())
                               if (o->activeInHierarchy())
                                   if (auto* rt = eng::GetRect(*o))
                                       rt->SetRotation(rt->localEulerAngles().z - 30);
                       })
        .SetLink(owner.LifeToken());
}

}  // namespace Qor
