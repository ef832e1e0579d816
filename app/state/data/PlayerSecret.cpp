/*
 * Reads a stored player record field by field, so that one damaged member does not cost the rest,
 * and holds the rules for its identifiers, play times and level lists. ReadLenient drives
 * LenientReader through Describe, the same field list that writing uses.
 * DropImplausibleIdentifiers can then clear identifiers that read but look wrong, and uuid() fills
 * its field again on the next call. Which recent list applies is decided from the shared Game at
 * each call, not stored in the record.
 */
#include "app/state/data/PlayerSecret.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <type_traits>
#include <vector>

#include "app/state/Game.h"
#include "app/state/LocalTicks.h"
#include "app/state/data/DeviceId.h"
#include "app/state/data/IDataExt.h"

namespace Qor {
namespace {

// Without a Game or its custom prompt settings this is false, so callers fall back to
// listLevelRecent.
bool UsesCustomPromptRecents(const PlayerSecret& p) {
    const Game* game = IDataExt::Game(p);
    return game && game->customPromptConfig && game->customPromptConfig->home_tab == 1;
}

// Levels compare by content, not by pointer. When either reference is null, x == y holds only if
// both are.
bool SameLevels(const LevelList& a, const LevelList& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const LevelRef& x, const LevelRef& y) { return x && y ? *x == *y : x == y; });
}

// These traits let Field choose its element-by-element path at compile time.
template <class T>
struct IsList : std::false_type {};
template <class T, class A>
struct IsList<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};

// Reads each member on its own: one that does not read keeps what it had. In a list or a map,
// each element is read on its own too, so one bad recent level or map key costs only itself.
class LenientReader {
public:
    // Keeps a reference to the tree, which must outlive the reader. A null bad list means failures
    // are not reported.
    LenientReader(const json::Value& in, std::vector<std::string>* bad) : in_(in), bad_(bad) {}
    template <class M>
    void Field(const char* name, M& member) {
        auto it = in_.find(name);
        if (it == in_.end()) return;
        if constexpr (IsList<M>::value) {
            if (it->is_array()) {
                // Starts empty, so the stored list replaces the member instead of adding to it. If
                // no element reads, the member ends up empty and does not keep its earlier
                // content.
                M kept;
                for (const auto& element : *it) {
                    M one;
                    // Wrapping the element in a one-element array lets the list's own codec read
                    // it. With [3, "x", 5] for a list of integers, 3 and 5 are kept in order and
                    // the name is reported once.
                    if (Read(json::Value::array({element}), one))
                        kept.insert(kept.end(), one.begin(), one.end());
                    else
                        Bad(name);
                }
                member = std::move(kept);
                return;
            }
        } else if constexpr (IsMap<M>::value) {
            if (it->is_object()) {
                M kept;
                for (const auto& [key, value] : it->items()) {
                    // As with lists, a one-entry object goes through the map's own codec, so a key
                    // that does not convert fails alone.
                    json::Value entry = json::Value::object();
                    entry[key] = value;
                    M one;
                    if (Read(entry, one))
                        kept.insert(one.begin(), one.end());
                    else
                        Bad(name);
                }
                member = std::move(kept);
                return;
            }
        }
        // Reached by plain members, and by lists or maps stored as another JSON type. Reading into
        // a copy keeps the member whole if the codec throws halfway.
        M value = member;
        if (Read(*it, value))
            member = std::move(value);
        else
            Bad(name);
    }
    // Describe also passes the derived values; they have no field to fill, so they are skipped.
    template <class G>
    void Property(const char*, G&&) {}

private:
    template <class M>
    static bool Read(const json::Value& j, M& out) {
        try {
            json::Codec<M>::Read(j, out);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    void Bad(const char* name) {
        // Checking only the last name is enough, since the failures of one field come one after
        // another.
        if (bad_ && (bad_->empty() || bad_->back() != name)) bad_->push_back(name);
    }

    const json::Value& in_;
    std::vector<std::string>* bad_;
};

}  // namespace

bool PlayerSecret::ReadLenient(const json::Value& tree, PlayerSecret& out,
                               std::vector<std::string>* bad) {
    // Only a tree that is not an object fails the whole read; damaged members still return true
    // and show up in bad.
    if (!tree.is_object()) return false;
    LenientReader reader(tree, bad);
    Describe(reader, out);
    return true;
}

bool PlayerSecret::IsPlausibleIdentifier(const std::string& id) {
    if (id.empty() || id.size() > 128) return false;
    // Accepts visible ASCII without the space. The unsigned parameter keeps bytes from 0x80 up
    // from turning negative in the comparison.
    return std::all_of(id.begin(), id.end(), [](unsigned char c) { return c > 0x20 && c < 0x7F; });
}

bool PlayerSecret::IsPlausibleAccessToken(const std::string& token) {
    if (token.empty() || token.size() > 1024) return false;
    // std::isalnum is undefined for negative values other than EOF, hence the unsigned parameter.
    return std::all_of(token.begin(), token.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '+' ||
               c == '/' || c == '=';
    });
}

std::vector<std::string> PlayerSecret::DropImplausibleIdentifiers() {
    std::vector<std::string> dropped;
    // Empty means "not known yet" for all three.
    if (_uuid && !_uuid->empty() && !IsPlausibleIdentifier(*_uuid)) {
        _uuid.reset();
        dropped.push_back("_uuid");
    }
    if (analyticsInstanceID && !analyticsInstanceID->empty() &&
        !IsPlausibleIdentifier(*analyticsInstanceID)) {
        analyticsInstanceID.reset();
        dropped.push_back("analyticsInstanceID");
    }
    if (accessToken && !accessToken->empty() && !IsPlausibleAccessToken(*accessToken)) {
        accessToken.reset();
        dropped.push_back("accessToken");
    }
    return dropped;
}

const std::string& PlayerSecret::uuid() {
    // The result refers to the field itself, so it must not be held across a reset of _uuid.
    if (!_uuid || _uuid->empty()) _uuid = DeviceUniqueIdentifier();
    return *_uuid;
}

int64_t PlayerSecret::seed() {
    if (_seed < 0) _seed = LocalTicks::Now();
    return _seed;
}

std::string PlayerSecret::UuidOrDevice() const {
    return _uuid && !_uuid->empty() ? *_uuid : DeviceUniqueIdentifier();
}

int64_t PlayerSecret::SeedOrNow() const {
    // While _seed is unset, two calls can give different times; seed() has to run first for a
    // stable value.
    return _seed < 0 ? LocalTicks::Now() : _seed;
}

void PlayerSecret::SaveLastPlayTime() {
    // The order matters: the earlier start must move to last before it is overwritten. With last
    // 100, start 200 and now 300 the result is 200 and 300. If the clock was set back to 150, both
    // become 200, so neither time ever decreases.
    lastTickPlayTime = std::max(lastTickPlayTime, startTickPlayTime);
    startTickPlayTime = std::max(lastTickPlayTime, LocalTicks::Now());
}

DateTime PlayerSecret::GetLastPlayDateTime() const {
    if (lastTickPlayTime == 0) return LocalTicks::NowDateTime();
    return DateTime(lastTickPlayTime, DateTimeKind::Local);
}

int PlayerSecret::GetLevelCompletedCount() const {
    const Game* game = IDataExt::Game(*this);
    if (game && game->IsHaveRecentTab()) return static_cast<int>(GetListLevelRecent().size());
    return static_cast<int>(dictLevel.size());
}

bool PlayerSecret::IsFirstTimePlayLevel() {
    // Asking changes the record: a second call for the same level returns false. The value -1 is
    // recorded like any level, so only the first such call returns true.
    if (std::find(listLevelPlay.begin(), listLevelPlay.end(), level) != listLevelPlay.end())
        return false;
    listLevelPlay.push_back(level);
    return true;
}

LevelStatus& PlayerSecret::GetLevelStatus(int32_t levelNumber) {
    // Even a mere look adds an entry, which is then saved with the record. The reference stays
    // valid while other levels are added.
    return dictLevelStatus[levelNumber];
}

LevelList& PlayerSecret::GetListLevelRecent() {
    return UsesCustomPromptRecents(*this) ? listLevelRecentCustomPrompt : listLevelRecent;
}

const LevelList& PlayerSecret::GetListLevelRecent() const {
    return UsesCustomPromptRecents(*this) ? listLevelRecentCustomPrompt : listLevelRecent;
}

// doneTutorialSession is left out because it is not stored. A new stored field has to be added
// both here and in Describe.
bool PlayerSecret::operator==(const PlayerSecret& o) const {
    return lastTickPlayTime == o.lastTickPlayTime && startTickPlayTime == o.startTickPlayTime &&
           lastVersion == o.lastVersion && session == o.session && level == o.level &&
           countPlayLevel == o.countPlayLevel && sessionStartLevel == o.sessionStartLevel &&
           _uuid == o._uuid && isCompleteTut == o.isCompleteTut &&
           totalRenderCount == o.totalRenderCount && listLevelPlay == o.listLevelPlay &&
           _seed == o._seed && analyticsInstanceID == o.analyticsInstanceID &&
           accessToken == o.accessToken && dictLevel == o.dictLevel &&
           dictLevelStatus == o.dictLevelStatus && SameLevels(listLevelRecent, o.listLevelRecent) &&
           SameLevels(listLevelRecentCustomPrompt, o.listLevelRecentCustomPrompt);
}

}  // namespace Qor
