#include "app/core/json/JsonCodec.h"

#include <cfloat>
#include <cstdlib>

namespace Qor::json {
namespace detail {

std::string Describe(const Value& j) {
    switch (j.type()) {
        case Value::value_t::null:
            return "null";
        case Value::value_t::boolean:
            return "a boolean";
        case Value::value_t::string:
            return "a string";
        case Value::value_t::array:
            return "an array";
        case Value::value_t::object:
            return "an object";
        case Value::value_t::number_float:
            return "a number with a fraction";
        case Value::value_t::number_integer:
        case Value::value_t::number_unsigned:
            return "an integer";
        default:
            return "an unsupported value";
    }
}

void ThrowType(const char* expected, const Value& j) {
    throw ReadError(std::string("expected ") + expected + ", found " + Describe(j));
}

}  // namespace detail

Value WriteFloat(float f) {
    if (!std::isfinite(f)) return nullptr;  // JSON has no NaN or infinity
    // The shortest decimal that reads back as this float, carried as the double nearest to it:
    // the double then prints as that same short text, and a reader that parses into a 32-bit
    // float gets f again.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf - 1, f);
    *end = '\0';
    return std::strtod(buf, nullptr);
}

Value WriteDouble(double d) {
    if (!std::isfinite(d)) return nullptr;
    return d;
}

double ReadDouble(const Value& j) {
    if (!j.is_number()) detail::ThrowType("a number", j);
    return j.get<double>();
}

float ReadFloat(const Value& j) {
    const double d = ReadDouble(j);
    if (std::fabs(d) > static_cast<double>(FLT_MAX)) {
        // Texts up to half a step above the largest float still round to it.
        if (std::fabs(d) < static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103))
            return d < 0 ? -FLT_MAX : FLT_MAX;
        throw ReadError("number " + j.dump() + " is out of the float range");
    }
    return static_cast<float>(d);
}

void Codec<DateTime>::Read(const Value& j, DateTime& out) {
    if (!j.is_string()) detail::ThrowType("an ISO 8601 date-time text", j);
    auto parsed = DateTime::ParseIso8601(j.get_ref<const std::string&>());
    if (!parsed) throw ReadError("\"" + j.get<std::string>() + "\" is not an ISO 8601 date-time");
    out = *parsed;
}

Value Codec<eng::Color>::Write(const eng::Color& c) {
    Value out = Value::object();
    out["r"] = WriteFloat(c.r);
    out["g"] = WriteFloat(c.g);
    out["b"] = WriteFloat(c.b);
    out["a"] = WriteFloat(c.a);
    return out;
}

void Codec<eng::Color>::Read(const Value& j, eng::Color& out) {
    if (!j.is_object()) detail::ThrowType("a colour object", j);
    struct Channel {
        const char* name;
        float* value;
    } channels[] = {{"r", &out.r}, {"g", &out.g}, {"b", &out.b}, {"a", &out.a}};
    for (auto& ch : channels) {
        auto it = j.find(ch.name);
        if (it == j.end()) continue;
        try {
            *ch.value = ReadFloat(*it);
        } catch (ReadError& e) {
            e.PrependKey(ch.name);
            throw;
        }
    }
}

}  // namespace Qor::json
