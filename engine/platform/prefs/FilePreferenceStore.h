#pragma once
// The desktop preference store: one JSON file in a data directory ("prefs.json" by default).
// Owned by whoever opens it (the services hub in the application, the prefs tool); main thread.
//
// Durability: Save() writes a temporary file in the same directory, fsyncs it, renames it over
// the old file and fsyncs the directory, so a crash at any moment leaves either the old or the
// new file, never a mix. A failed write (disk full, read-only directory) removes the temporary
// file, leaves the old file as it was, logs an error and returns the failure.
//
// A file that cannot be read as a store when opened is moved aside as
// "<name>.corrupt-<UTC timestamp>" (kept for inspection), a warning is logged and the store
// starts empty. A store whose only damage is in some entries keeps every good entry: the bad
// ones are left out (logged) and a copy of the file as it was is kept under that name. Temporary
// files left by a save that was interrupted are removed.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/platform/prefs/PreferenceStore.h"

namespace eng {

class FilePreferenceStore final : public IPreferenceStore {
public:
    static constexpr const char* kDefaultFileName = "prefs.json";

    // Reads the file if it exists. The directory is created on the first Save if missing.
    static std::unique_ptr<FilePreferenceStore> Open(std::filesystem::path directory,
                                                     std::string fileName = kDefaultFileName);

    void SetInt(std::string_view key, int value) override;
    void SetFloat(std::string_view key, float value) override;
    void SetString(std::string_view key, std::string_view value) override;

    int GetInt(std::string_view key, int defaultValue = 0) const override;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const override;

    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    void DeleteAll() override;
    std::vector<std::string> Keys() const override;
    PrefType TypeOf(std::string_view key) const override;

    PrefsSaveResult Save() override;

    const std::filesystem::path& path() const { return path_; }
    // Where an unreadable file was moved (or a file with unreadable entries copied) when the
    // store was opened; empty when none was.
    const std::filesystem::path& quarantinedPath() const { return quarantined_; }
    // True when values changed since the last successful save (or load).
    bool dirty() const { return dirty_; }

    // The file format, exposed for tools and tests: {"format":1,"values":{key:{"i"|"f"|"s":v}}}.
    using Value = std::variant<int, float, std::string>;
    static std::string Serialize(const std::map<std::string, Value, std::less<>>& values);
    // False when the text is not a store of this format (the map is then unspecified). An entry
    // that is not of the format is left out and its key added to *rejected.
    static bool Parse(std::string_view text, std::map<std::string, Value, std::less<>>& values,
                      std::vector<std::string>* rejected = nullptr);

private:
    FilePreferenceStore(std::filesystem::path directory, std::string fileName);
    void LoadFromDisk();
    template <class T>
    void Put(std::string_view key, T value);

    std::filesystem::path directory_;
    std::filesystem::path path_;
    std::filesystem::path quarantined_;
    std::string fileName_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
};

}  // namespace eng
