#pragma once
// How each C++ type becomes JSON and back. A record is any class with a static
//
//   static void Describe(auto& v, auto& self) {
//       v.Field("id", self.id);                                  // members, in wire order
//       v.Property("IsFirstTime", [&] { return self.IsFirstTime(); });  // written after all
//   }                                                              // fields, skipped on read
//
// The same list drives writing and reading, so a record's keys live in one place. Writing passes
// self as const, except for a non-const record handed to ToJson directly: a getter that must
// change the record (make a missing identifier) works there, and only there.
//
// Wire rules: members in declaration order, then properties; empty optionals and null pointers
// as null; enumerations as their numbers; maps with integer keys as objects keyed by the
// decimal text; date-times as ISO 8601 text; floats in the shortest text that reads back as
// the same float. Reading ignores undeclared keys and leaves absent members untouched; a null or
// a wrongly typed value for a number or bool member raises ReadError, which fails the whole
// text. Lists and maps read from null become empty; a list read replaces, never appends.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/json/DateTime.h"
#include "app/core/json/JsonValue.h"
#include "engine/graphics/Color.h"

namespace Qor::json {

// Primary template left undefined: a member of a type with no codec fails to compile, naming it.
template <class T, class Enable = void>
struct Codec;

namespace detail {

struct ProbeVisitor {
    template <class M>
    void Field(const char*, M&);
    template <class G>
    void Property(const char*, G&&);
};

std::string Describe(const Value& j);  // "a string", "null", ... for error messages
[[noreturn]] void ThrowType(const char* expected, const Value& j);

}  // namespace detail

template <class T>
concept Record = std::is_class_v<T> && requires(detail::ProbeVisitor& v, T& t) {
    T::Describe(v, t);
};

// ---- visitors over a record's member list ----

class RecordWriter {
public:
    explicit RecordWriter(Value& out) : out_(out) {}

    template <class M>
    void Field(const char* name, const M& member) {
        out_[name] = Codec<M>::Write(member);
    }
    template <class G>
    void Property(const char* name, G&& get) {
        using R = std::remove_cvref_t<decltype(get())>;
        properties_.emplace_back(name, Codec<R>::Write(get()));
    }
    // Properties go after every field, whatever order Describe listed them in.
    void Finish() {
        for (auto& [name, value] : properties_) out_[name] = std::move(value);
    }

private:
    Value& out_;
    std::vector<std::pair<const char*, Value>> properties_;
};

class RecordReader {
public:
    explicit RecordReader(const Value& in) : in_(in) {}

    template <class M>
    void Field(const char* name, M& member) {
        auto it = in_.find(name);
        if (it == in_.end()) return;
        try {
            Codec<M>::Read(*it, member);
        } catch (ReadError& e) {
            e.PrependKey(name);
            throw;
        }
    }
    template <class G>
    void Property(const char*, G&&) {}

private:
    const Value& in_;
};

// ---- scalars ----

template <>
struct Codec<bool> {
    static Value Write(bool b) { return b; }
    static void Read(const Value& j, bool& out) {
        if (!j.is_boolean()) detail::ThrowType("a boolean", j);
        out = j.get<bool>();
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static Value Write(T v) { return v; }
    static void Read(const Value& j, T& out) {
        using L = std::numeric_limits<T>;
        if (j.is_number_unsigned()) {
            auto u = j.get<uint64_t>();
            if (u > static_cast<uint64_t>(L::max()))
                throw ReadError("number " + j.dump() + " is out of range");
            out = static_cast<T>(u);
        } else if (j.is_number_integer()) {
            auto i = j.get<int64_t>();
            if constexpr (std::is_signed_v<T>) {
                if (i < static_cast<int64_t>(L::min()) || i > static_cast<int64_t>(L::max()))
                    throw ReadError("number " + j.dump() + " is out of range");
            } else {
                if (i < 0 || static_cast<uint64_t>(i) > static_cast<uint64_t>(L::max()))
                    throw ReadError("number " + j.dump() + " is out of range");
            }
            out = static_cast<T>(i);
        } else if (j.is_number_float()) {
            // 3.0 is an integer written by a lenient peer; 3.5 is not.
            double d = j.get<double>();
            if (!std::isfinite(d) || d != std::trunc(d) || d < static_cast<double>(L::min()) ||
                d >= static_cast<double>(L::max()) + 1.0)
                throw ReadError("number " + j.dump() + " is not an integer in range");
            out = static_cast<T>(d);
        } else {
            detail::ThrowType("an integer", j);
        }
    }
};

Value WriteFloat(float f);
Value WriteDouble(double d);
float ReadFloat(const Value& j);
double ReadDouble(const Value& j);

template <>
struct Codec<float> {
    static Value Write(float f) { return WriteFloat(f); }
    static void Read(const Value& j, float& out) { out = ReadFloat(j); }
};

template <>
struct Codec<double> {
    static Value Write(double d) { return WriteDouble(d); }
    static void Read(const Value& j, double& out) { out = ReadDouble(j); }
};

template <>
struct Codec<std::string> {
    static Value Write(const std::string& s) { return s; }
    // A null text reads as empty: use std::optional<std::string> where null must survive.
    static void Read(const Value& j, std::string& out) {
        if (j.is_null()) {
            out.clear();
        } else if (j.is_string()) {
            out = j.get_ref<const std::string&>();
        } else {
            detail::ThrowType("a string", j);
        }
    }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_enum_v<T>>> {
    using U = std::underlying_type_t<T>;
    static Value Write(T v) { return Codec<U>::Write(static_cast<U>(v)); }
    static void Read(const Value& j, T& out) {
        U u{};
        Codec<U>::Read(j, u);
        out = static_cast<T>(u);
    }
};

template <>
struct Codec<Value> {
    static Value Write(const Value& v) { return v; }
    static void Read(const Value& j, Value& out) { out = j; }
};

template <>
struct Codec<DateTime> {
    static Value Write(const DateTime& t) { return t.ToIso8601(); }
    static void Read(const Value& j, DateTime& out);
};

// A colour as {"r":..,"g":..,"b":..,"a":..}; absent channels keep their value.
template <>
struct Codec<eng::Color> {
    static Value Write(const eng::Color& c);
    static void Read(const Value& j, eng::Color& out);
};

// ---- references and containers ----

template <class T>
struct Codec<std::optional<T>> {
    static Value Write(const std::optional<T>& v) {
        return v ? Codec<T>::Write(*v) : Value(nullptr);
    }
    static void Read(const Value& j, std::optional<T>& out) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        // Read over the value already there, so members absent from the text keep it. Assigned
        // rather than emplaced: clang cannot yet tell a nested record with member initialisers is
        // default-constructible while its enclosing record is being defined.
        if (!out) out = T{};
        Codec<T>::Read(j, *out);
    }
};

template <class T>
struct Codec<std::shared_ptr<T>> {
    static Value Write(const std::shared_ptr<T>& p) {
        return p ? Codec<T>::Write(*p) : Value(nullptr);
    }
    static void Read(const Value& j, std::shared_ptr<T>& out) {
        if (j.is_null()) {
            out.reset();
            return;
        }
        // A fresh object (a copy of the current one, if any): another holder of the old pointer
        // must not see a half-read record.
        auto fresh = out ? std::make_shared<T>(*out) : std::make_shared<T>();
        Codec<T>::Read(j, *fresh);
        out = std::move(fresh);
    }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
    static Value Write(const std::vector<T, A>& list) {
        Value arr = Value::array();
        arr.get_ref<Value::array_t&>().reserve(list.size());
        for (const auto& item : list) arr.push_back(Codec<T>::Write(item));
        return arr;
    }
    static void Read(const Value& j, std::vector<T, A>& out) {
        if (j.is_null()) {
            out.clear();
            return;
        }
        if (!j.is_array()) detail::ThrowType("an array", j);
        std::vector<T, A> items;
        items.reserve(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            T item{};
            try {
                Codec<T>::Read(j[i], item);
            } catch (ReadError& e) {
                e.PrependIndex(i);
                throw;
            }
            items.push_back(std::move(item));
        }
        out = std::move(items);
    }
};

namespace detail {

template <class K>
std::string KeyToText(const K& key) {
    if constexpr (std::is_same_v<K, std::string>) {
        return key;
    } else if constexpr (std::is_enum_v<K>) {
        return std::to_string(static_cast<std::underlying_type_t<K>>(key));
    } else {
        static_assert(std::is_integral_v<K> && !std::is_same_v<K, bool>,
                      "map keys are text, integers or enums");
        return std::to_string(key);
    }
}

template <class K>
K KeyFromText(const std::string& text) {
    if constexpr (std::is_same_v<K, std::string>) {
        return text;
    } else if constexpr (std::is_enum_v<K>) {
        return static_cast<K>(KeyFromText<std::underlying_type_t<K>>(text));
    } else {
        K key{};
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data(), end, key);
        if (text.empty() || ec != std::errc() || ptr != end)
            throw ReadError("map key \"" + text + "\" is not an integer in range");
        return key;
    }
}

template <class M>
struct MapCodec {
    using K = typename M::key_type;
    using V = typename M::mapped_type;
    static Value Write(const M& map) {
        Value obj = Value::object();
        for (const auto& [key, value] : map) obj[KeyToText(key)] = Codec<V>::Write(value);
        return obj;
    }
    static void Read(const Value& j, M& out) {
        if (j.is_null()) {
            out.clear();
            return;
        }
        if (!j.is_object()) ThrowType("an object", j);
        M items;
        for (auto it = j.begin(); it != j.end(); ++it) {
            try {
                K key = KeyFromText<K>(it.key());
                V value{};
                Codec<V>::Read(it.value(), value);
                items.insert_or_assign(std::move(key), std::move(value));
            } catch (ReadError& e) {
                e.PrependKey(it.key());
                throw;
            }
        }
        out = std::move(items);
    }
};

}  // namespace detail

template <class K, class V, class C, class A>
struct Codec<std::map<K, V, C, A>> : detail::MapCodec<std::map<K, V, C, A>> {};

template <class K, class V, class H, class E, class A>
struct Codec<std::unordered_map<K, V, H, E, A>>
    : detail::MapCodec<std::unordered_map<K, V, H, E, A>> {};

// ---- records ----

template <Record T>
struct Codec<T> {
    static Value Write(const T& record) { return WriteRecord(record); }
    // For a record written at the top level as a non-const object: its property getters may then
    // settle lazily made values (an identifier taken on first use) as they are written.
    static Value Write(T& record) { return WriteRecord(record); }
    // A null for a record held by value leaves it as constructed.
    static void Read(const Value& j, T& record) {
        if (j.is_null()) return;
        if (!j.is_object()) detail::ThrowType("an object", j);
        RecordReader reader(j);
        T::Describe(reader, record);
    }

private:
    template <class Self>
    static Value WriteRecord(Self& record) {
        Value out = Value::object();
        RecordWriter writer(out);
        T::Describe(writer, record);
        writer.Finish();
        return out;
    }
};

}  // namespace Qor::json
