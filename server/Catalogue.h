#pragma once
// The level catalogue's seed (assets/catalogue/: categories.json, levels-v3.json,
// levels-v4.json, prompts.json) and how it reaches the store: at start the seed's fingerprint is
// compared with the stored one and the catalogue is (re)written when they differ, so editing
// the seed files and restarting is how a catalogue is updated.
#include <string>
#include <vector>

#include "server/Store.h"

namespace sbserver {

inline constexpr const char* kLevelVersions[] = {"v3", "v4"};
// Codes the server adds before the real categories: the application computes "completed".
inline constexpr const char* kCategoryAll = "all";
inline constexpr const char* kCategoryCompleted = "completed";

struct CatalogueSeed {
    std::vector<CategoryRow> categories;  // "all", "completed", then the seed's own
    std::vector<LevelRow> levels;         // every version
    std::vector<std::string> prompts;     // suggested prompts
    std::string fingerprint;              // changes whenever a seed file changes
};

struct LoadedSeed {
    CatalogueSeed seed;
    std::string error;  // empty when the seed is usable
};

// Reads and checks the seed: unique level numbers per version, a level 0 in each, known
// category codes, colours in "#rrggbb" form, known sketch motifs.
LoadedSeed LoadCatalogueSeed(const std::string& dir);

// Writes the seed into the store unless the store already holds this fingerprint. Returns true
// when it wrote.
bool EnsureCatalogue(Store& store, const CatalogueSeed& seed);

}  // namespace sbserver
