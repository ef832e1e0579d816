#pragma once
// The application's JSON service: records to text and back, with the wire rules of JsonCodec.h.
// Bound once by the services hub; the key-value stores and the HTTP layer reach it there. The
// server makes its own JsonService. Nothing here throws to the caller: a text that cannot be
// read as T gives an empty result and, when asked, the reason.
//
//   Qor::JsonService json;
//   std::string body = json.ToJson(request);
//   std::string why;
//   if (auto answer = json.FromJson<Qor::LoginResponse>(text, &why)) { ... } else Log(why);
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/core/json/JsonCodec.h"

namespace Qor {

class IJsonService {
public:
    virtual ~IJsonService() = default;

    // The two primitives an implementation supplies: compact text of a tree, and a tree of a text
    // (empty, with the reason in *error, when the text is not JSON).
    virtual std::string Dump(const json::Value& tree) const = 0;
    virtual std::optional<json::Value> Parse(std::string_view text,
                                             std::string* error = nullptr) const = 0;

    // A non-const record may be changed by its own property getters while it is written.
    template <class T>
    std::string ToJson(T&& obj) const {
        return Dump(json::Codec<std::remove_cvref_t<T>>::Write(obj));
    }

    // Empty when the text is not JSON, is null, or does not fit T (a null or wrongly typed
    // number or bool member, a list where an object belongs, ...).
    template <class T>
    std::optional<T> FromJson(std::string_view text, std::string* error = nullptr) const {
        auto tree = Parse(text, error);
        if (!tree) return std::nullopt;
        if (tree->is_null()) {
            if (error) *error = "the text holds null";
            return std::nullopt;
        }
        T out{};
        try {
            json::Codec<T>::Read(*tree, out);
        } catch (const json::ReadError& e) {
            if (error) *error = e.path().empty() ? e.what() : e.path() + ": " + e.what();
            return std::nullopt;
        } catch (const std::exception& e) {
            if (error) *error = e.what();
            return std::nullopt;
        }
        return out;
    }

    // The text as a JSON object tree; empty when it is not JSON or not an object.
    std::optional<json::Value> ToJObject(std::string_view text,
                                         std::string* error = nullptr) const {
        auto tree = Parse(text, error);
        if (tree && !tree->is_object()) {
            if (error) *error = "the text is not a JSON object";
            return std::nullopt;
        }
        return tree;
    }
};

}  // namespace Qor
