/*
 * Builds the level catalogue from the JSON files of one directory and hands it to the store when
 * its fingerprint differs from the stored one. LoadCatalogueSeed reads the categories first, then
 * the level files, then the prompts, because a level may name just the category codes collected
 * before it. The first problem ends the load with a message in `error` and leaves the seed partly
 * filled, so `error` has to be looked at before the seed is used. The fingerprint is chained on
 * the way from the picture revision and the text of the category and level files, which is the
 * data EnsureCatalogue passes on.
 */
#include "server/Catalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "server/Image.h"
#include "server/LevelSketch.h"
#include "server/PromptMood.h"

namespace sbserver {

namespace {

// Bump when the sketches or the renderer change, so stored pictures are redrawn.
constexpr const char* kPictureRevision = "pictures-2";

// Binary mode keeps the bytes as they are on disk, so the hash does not depend on line-end
// translation. An empty file still counts as read; the JSON parser then turns it down.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    return true;
}

// "#1a2B3c" passes, while "#fff" fails on its length of 4. The cast is needed because isxdigit is
// undefined for negative char values.
bool IsHexColour(const std::string& s) {
    if (s.size() != 7 || s[0] != '#') return false;
    return std::all_of(s.begin() + 1, s.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Keeps the first error and leaves later ones out, so a caller can fetch several fields in a row
// and test `error` once afterwards. An absent key, another type and an empty text all count as the
// same error.
std::string Text(const nlohmann::json& j, const char* key, std::string& error,
                 const std::string& where) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string() || it->get<std::string>().empty()) {
        if (error.empty()) error = where + ": \"" + key + "\" must be a non-empty text";
        return {};
    }
    return it->get<std::string>();
}

}  // namespace

LoadedSeed LoadCatalogueSeed(const std::string& dir) {
    LoadedSeed out;
    std::string& error = out.error;
    CatalogueSeed& seed = out.seed;
    // Each hash is the starting value of the next, so the result depends on the order in which the
    // files are read as well as on their text.
    uint64_t fp = HashText(kPictureRevision, 0);

    std::string text;
    const std::string catPath = dir + "/categories.json";
    if (!ReadFile(catPath, text)) {
        error = "cannot read " + catPath;
        return out;
    }
    fp = HashText(text, fp);
    // With exceptions switched off, malformed JSON comes back as a discarded value, which the next
    // line tests together with the type.
    auto cats = nlohmann::json::parse(text, nullptr, false);
    if (cats.is_discarded() || !cats.is_array()) {
        error = catPath + " must hold a JSON list of categories";
        return out;
    }
    seed.categories.push_back({1, kCategoryAll, "All", "Every level", 1});
    seed.categories.push_back({2, kCategoryCompleted, "Completed", "Levels you have finished", 1});
    // Starts with the two built-in codes, so a category in the file that reuses one of them is
    // reported as a duplicate.
    std::set<std::string> codes{kCategoryAll, kCategoryCompleted};
    for (size_t i = 0; i < cats.size(); ++i) {
        const auto& c = cats[i];
        std::string where = catPath + " entry " + std::to_string(i);
        if (!c.is_object()) {
            error = where + " is not an object";
            return out;
        }
        CategoryRow row;
        // Ids follow the position in the list: two rows are already in, so the first category of
        // the file gets id 3. Reordering the file therefore renumbers its categories.
        row.id = static_cast<int32_t>(seed.categories.size() + 1);
        row.code = Text(c, "code", error, where);
        row.name = Text(c, "name", error, where);
        row.description = c.value("description", std::string());
        if (!error.empty()) return out;
        if (!codes.insert(row.code).second) {
            error = where + ": category code \"" + row.code + "\" is used twice";
            return out;
        }
        seed.categories.push_back(row);
    }

    const auto& motifs = SketchMotifs();
    for (const char* version : kLevelVersions) {
        const std::string path = dir + "/levels-" + version + ".json";
        if (!ReadFile(path, text)) {
            error = "cannot read " + path;
            return out;
        }
        fp = HashText(text, fp);
        auto levels = nlohmann::json::parse(text, nullptr, false);
        if (levels.is_discarded() || !levels.is_array()) {
            error = path + " must hold a JSON list of levels";
            return out;
        }
        // Made anew for each version, so the same level number may appear in both files but not
        // twice in one.
        std::set<int> numbers;
        for (size_t i = 0; i < levels.size(); ++i) {
            const auto& l = levels[i];
            std::string where = path + " entry " + std::to_string(i);
            if (!l.is_object() || !l.contains("level") || !l["level"].is_number_integer()) {
                error = where + " needs a whole \"level\" number";
                return out;
            }
            LevelRow row;
            row.version = version;
            row.level = l["level"].get<int>();
            row.title = Text(l, "title", error, where);
            row.prompt = Text(l, "prompt", error, where);
            row.description = Text(l, "description", error, where);
            row.backgroundColor = Text(l, "backgroundColor", error, where);
            row.likeText = l.value("likeText", std::string());
            row.sketch = Text(l, "sketch", error, where);
            row.ink = Text(l, "ink", error, where);
            if (!error.empty()) return out;
            // The checks form one chain, so a level with several faults reports the first. The
            // duplicate test also records the number, which the level 0 check after the loop
            // relies on.
            if (row.level < 0)
                error = where + ": level numbers start at 0";
            else if (!numbers.insert(row.level).second)
                error = where + ": level " + std::to_string(row.level) + " is used twice";
            else if (!IsHexColour(row.backgroundColor) || !IsHexColour(row.ink))
                error = where + ": colours are written #rrggbb";
            else if (std::find(motifs.begin(), motifs.end(), row.sketch) == motifs.end())
                error = where + ": unknown sketch \"" + row.sketch + "\"";
            if (!error.empty()) return out;
            auto catIt = l.find("category");
            if (catIt == l.end() || !catIt->is_array() || catIt->empty()) {
                error = where + ": \"category\" must list at least one category code";
                return out;
            }
            for (const auto& code : *catIt) {
                // The built-in codes are in `codes` too, so they are excluded by name: a level
                // cannot be filed under them. dump() is used for the message because the entry may
                // not be a text.
                if (!code.is_string() || !codes.count(code.get<std::string>()) ||
                    code.get<std::string>() == kCategoryAll ||
                    code.get<std::string>() == kCategoryCompleted) {
                    error = where + ": unknown category " + code.dump();
                    return out;
                }
                row.categories.push_back(code.get<std::string>());
            }
            seed.levels.push_back(std::move(row));
        }
        if (!numbers.count(0)) {
            error = path + " has no level 0 (the first-run level)";
            return out;
        }
    }

    const std::string promptPath = dir + "/prompts.json";
    if (!ReadFile(promptPath, text)) {
        error = "cannot read " + promptPath;
        return out;
    }
    auto prompts = nlohmann::json::parse(text, nullptr, false);
    if (prompts.is_discarded() || !prompts.is_array() || prompts.empty()) {
        error = promptPath + " must hold a non-empty JSON list of texts";
        return out;
    }
    for (const auto& p : prompts) {
        if (!p.is_string() || p.get<std::string>().empty()) {
            error = promptPath + " must hold a non-empty JSON list of texts";
            return out;
        }
        seed.prompts.push_back(p.get<std::string>());
    }
    // Plain hexadecimal without leading zeros, so a hash of 255 would become "ff". The text is
    // compared for equality only.
    std::ostringstream hex;
    hex << std::hex << fp;
    seed.fingerprint = hex.str();
    return out;
}

// The rows and their fingerprint go to the store in one call. The prompts are not part of it; they
// stay in the seed object.
bool EnsureCatalogue(Store& store, const CatalogueSeed& seed) {
    if (store.CatalogueFingerprint() == seed.fingerprint) return false;
    store.ReplaceCatalogue(seed.categories, seed.levels, seed.fingerprint);
    return true;
}

}  // namespace sbserver
