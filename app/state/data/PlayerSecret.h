#pragma once
// The player's persistent record: progress, the tutorial flag, played levels, likes and saves,
// recent levels, identifiers. One instance lives in Pool for the run (DataController loads it at
// awake and saves it); it is stored as JSON in the secure data service under "PlayerData".
//
// The JSON form has one member per field below, in this order, then the read-only values
// IsFirstTime, LevelSessionCount, uuid and seed (written for readers of the record, ignored on
// reading). Main thread only.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/records/LevelResponseData.h"
#include "app/core/json/DateTime.h"
#include "app/state/data/IData.h"
#include "app/state/data/LevelStatus.h"

namespace Qor {

class PlayerSecret : public IData {
public:
    int64_t lastTickPlayTime = 0;   // local ticks of the save before the latest one
    int64_t startTickPlayTime = 0;  // local ticks of the latest save
    std::optional<std::string> lastVersion;
    int32_t session = 0;  // loads of the record, that is application starts
    int32_t level = 1;    // -1 while a typed prompt is played
    int32_t countPlayLevel = 0;
    int32_t sessionStartLevel = 0;  // session at which the current level was first played
    std::optional<std::string> _uuid;
    bool isCompleteTut = false;
    int32_t totalRenderCount = 0;
    std::vector<int32_t> listLevelPlay;  // first-play order
    int64_t _seed = -1;
    std::optional<std::string> analyticsInstanceID;
    std::optional<std::string> accessToken;  // never log it
    std::map<int32_t, bool> dictLevel;       // levels whose result has been shown
    std::map<int32_t, LevelStatus> dictLevelStatus;
    LevelList listLevelRecent;  // newest first
    LevelList listLevelRecentCustomPrompt;
    // The user has left a level (home from the in-game or result screen, or finished from the
    // preview) in this run. Not part of the stored record.
    bool doneTutorialSession = false;

    // ---- read-only values ----

    // _uuid, first set to the device identifier when null or empty.
    const std::string& uuid();
    // _seed, first set to the local time in ticks when negative.
    int64_t seed();
    bool IsFirstTime() const { return session == 1; }
    // Saturated: both counters come from the stored record, whatever values it holds.
    int LevelSessionCount() const {
        int64_t n = int64_t{session} - sessionStartLevel + 1;
        return static_cast<int>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX));
    }

    // ---- operations ----

    void AddLevel() { ++level; }
    // lastTickPlayTime = max(last, start); startTickPlayTime = max(that, now).
    void SaveLastPlayTime();
    // lastTickPlayTime as a local date-time, or now when it is 0.
    DateTime GetLastPlayDateTime() const;
    bool IsPlayLevel(int32_t levelNumber) const { return dictLevel.count(levelNumber) != 0; }
    // Recent levels when the session has the recent tab, else the levels whose result was shown.
    int GetLevelCompletedCount() const;
    // True, and the level appended to listLevelPlay, the first time it is asked for a level.
    bool IsFirstTimePlayLevel();
    // The entry for a level, made with both flags false when missing.
    LevelStatus& GetLevelStatus(int32_t levelNumber);
    // listLevelRecentCustomPrompt when the login's custom-prompt home_tab is 1, else
    // listLevelRecent.
    LevelList& GetListLevelRecent();
    const LevelList& GetListLevelRecent() const;

    // Settles uuid and seed so the stored fields and the written read-only values agree. The
    // data controller calls it before every save.
    void FillIdentifiers() {
        uuid();
        seed();
    }

    bool operator==(const PlayerSecret& o) const;

    static void Describe(auto& v, auto& self) {
        v.Field("lastTickPlayTime", self.lastTickPlayTime);
        v.Field("startTickPlayTime", self.startTickPlayTime);
        v.Field("lastVersion", self.lastVersion);
        v.Field("session", self.session);
        v.Field("level", self.level);
        v.Field("countPlayLevel", self.countPlayLevel);
        v.Field("sessionStartLevel", self.sessionStartLevel);
        v.Field("_uuid", self._uuid);
        v.Field("isCompleteTut", self.isCompleteTut);
        v.Field("totalRenderCount", self.totalRenderCount);
        v.Field("listLevelPlay", self.listLevelPlay);
        v.Field("_seed", self._seed);
        v.Field("analyticsInstanceID", self.analyticsInstanceID);
        v.Field("accessToken", self.accessToken);
        v.Field("dictLevel", self.dictLevel);
        v.Field("dictLevelStatus", self.dictLevelStatus);
        v.Field("listLevelRecent", self.listLevelRecent);
        v.Field("listLevelRecentCustomPrompt", self.listLevelRecentCustomPrompt);
        v.Property("IsFirstTime", [&] { return self.IsFirstTime(); });
        v.Property("LevelSessionCount", [&] { return self.LevelSessionCount(); });
        v.Property("uuid", [&] { return self.UuidOrDevice(); });
        v.Property("seed", [&] { return self.SeedOrNow(); });
    }

private:
    // What uuid() and seed() would settle on, without settling it (writing is const).
    std::string UuidOrDevice() const;
    int64_t SeedOrNow() const;
};

}  // namespace Qor
