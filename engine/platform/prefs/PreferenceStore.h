#pragma once
// The key-value preference store: typed values (integers, floats, strings) under text keys,
// kept in memory and written to durable storage by Save(). Main thread only.
//
// A key holds one value of one type; setting it with another type replaces the value. A getter
// asked for a type the key does not hold returns its default, as for a missing key.
//
// The desktop implementation is FilePreferenceStore; a mobile build supplies its own behind this
// interface (the platform's own preferences), nothing above it changes.
//
//   auto store = eng::FilePreferenceStore::Open(dataDir);
//   store->SetInt("ServiceFirstTime", 0);
//   if (!store->Save()) { /* already logged; the previous file is intact */ }
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The outcome of a flush. Failures are logged by the store as well.
struct PrefsSaveResult {
    bool ok = true;
    std::string error;  // empty when ok
    explicit operator bool() const { return ok; }
};

enum class PrefType { Int, Float, String };

class IPreferenceStore {
public:
    virtual ~IPreferenceStore() = default;

    virtual void SetInt(std::string_view key, int value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;

    virtual int GetInt(std::string_view key, int defaultValue = 0) const = 0;
    virtual float GetFloat(std::string_view key, float defaultValue = 0.0f) const = 0;
    virtual std::string GetString(std::string_view key,
                                  std::string_view defaultValue = {}) const = 0;

    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;

    // Every key, sorted; for tools and diagnostics.
    virtual std::vector<std::string> Keys() const = 0;
    // The type a key holds; meaningless when HasKey is false.
    virtual PrefType TypeOf(std::string_view key) const = 0;

    // Writes the values to durable storage. Nothing is lost on failure: the values stay in
    // memory and the previous stored state is untouched.
    virtual PrefsSaveResult Save() = 0;
};

}  // namespace eng
