#pragma once
// A key-value data service of the application: the plain preference store and the secure one
// (each value encrypted and checked) share this interface. Reached as Services.DataNormal() and
// Services.DataSecure(). Main thread only.
//
//   auto& data = Services()->DataSecure();
//   data.SetObject("PlayerData", *record);        // the record's JSON text
//   auto record = data.GetObject<PlayerSecret>("PlayerData");  // none: absent, damaged, unreadable
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/json/IJsonService.h"
#include "engine/platform/prefs/PreferenceStore.h"

namespace Qor {

class IDataService {
public:
    virtual ~IDataService() = default;

    virtual void SetInt(std::string_view key, int value) = 0;
    virtual void SetBool(std::string_view key, bool value) = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;

    virtual int GetInt(std::string_view key, int defaultValue) const = 0;
    virtual bool GetBool(std::string_view key, bool defaultValue) const = 0;
    virtual float GetFloat(std::string_view key, float defaultValue) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view defaultValue) const = 0;

    // Objects are kept as their JSON text (the JSON service the data service was made with).
    template <class T>
    void SetObject(std::string_view key, const T& obj) {
        SetString(key, Jsoner().ToJson(obj));
    }
    // None when nothing (or the empty text) is stored or the text does not read as a T.
    template <class T>
    std::optional<T> GetObject(std::string_view key) const {
        std::string text = GetString(key, "");
        if (text.empty()) return std::nullopt;
        return Jsoner().FromJson<T>(text);
    }
    template <class T>
    T GetObject(std::string_view key, T defaultValue) const {
        auto obj = GetObject<T>(key);
        return obj ? std::move(*obj) : std::move(defaultValue);
    }

    // Flushes the underlying preference store to disk; a failure is logged there and returned.
    virtual eng::PrefsSaveResult Save() = 0;
    // The preference stores have nothing to fetch: Load does nothing and never calls back.
    virtual void Load(std::function<void()> callback) = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    virtual void DeleteKey(std::string_view key) = 0;

    virtual const IJsonService& Jsoner() const = 0;
};

}  // namespace Qor
