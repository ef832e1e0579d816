// Writing records: member order, nulls, enums, maps, dates, floats.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "app/core/json/JsonService.h"

namespace {

using Qor::JsonService;

// The gap and the negative value make the number differ from the position in the list, so writing
// an index would show up.
enum class Mood { Calm = 0, Happy = 3, Grumpy = -2 };

struct Inner {
    int value = 7;
    static void Describe(auto& v, auto& self) { v.Field("value", self.value); }
};

// Properties are listed first here on purpose: they must still come after every field.
struct Ordered {
    int zeta = 1;
    std::optional<std::string> alpha;
    bool middle = true;
    // Describe does not list this member, so it must stay out of the text.
    int hidden = 5;

    int Twice() const { return zeta * 2; }

    // The call order here is Twice, zeta, alpha, IsBig, middle; the text must hold the three
    // fields first and then the two properties, each group in its own call order.
    static void Describe(auto& v, auto& self) {
        v.Property("Twice", [&] { return self.Twice(); });
        v.Field("zeta", self.zeta);
        v.Field("alpha", self.alpha);
        v.Property("IsBig", [&] { return self.zeta > 10; });
        v.Field("middle", self.middle);
    }
};

// Covers the ways a reference can be missing: an empty optional, a null shared pointer and a null
// element in a list.
struct References {
    std::optional<std::string> text;
    std::optional<Inner> nested;
    std::shared_ptr<Inner> shared;
    std::vector<std::shared_ptr<Inner>> list;
    static void Describe(auto& v, auto& self) {
        v.Field("text", self.text);
        v.Field("nested", self.nested);
        v.Field("shared", self.shared);
        v.Field("list", self.list);
    }
};

const JsonService kJson;

TEST(JsonWrite, FieldsInDeclarationOrderThenProperties) {
    Ordered o;
    EXPECT_EQ(kJson.ToJson(o), R"({"zeta":1,"alpha":null,"middle":true,"Twice":2,"IsBig":false})");
}

TEST(JsonWrite, MissingReferencesAreNullNotOmitted) {
    References r;
    // A null element keeps its place in the array, so the positions of later elements do not
    // shift.
    r.list = {nullptr, std::make_shared<Inner>()};
    EXPECT_EQ(kJson.ToJson(r),
              R"({"text":null,"nested":null,"shared":null,"list":[null,{"value":7}]})");
    // Empty text is a present value and is written as "", unlike the null of an empty optional.
    r.text = "";
    r.nested.emplace();
    r.shared = std::make_shared<Inner>(Inner{9});
    EXPECT_EQ(kJson.ToJson(r),
              R"({"text":"","nested":{"value":7},"shared":{"value":9},"list":[null,{"value":7}]})");
}

TEST(JsonWrite, EnumerationsAsTheirNumbers) {
    EXPECT_EQ(kJson.ToJson(std::vector<Mood>{Mood::Calm, Mood::Happy, Mood::Grumpy}), "[0,3,-2]");
}

TEST(JsonWrite, IntegerKeyedMapsAsObjectsWithDecimalKeys) {
    // The order is that of the integer keys: -1, 3, 12. Sorting the keys as text would put "12"
    // before "3".
    std::map<int, bool> played{{12, false}, {-1, true}, {3, true}};
    EXPECT_EQ(kJson.ToJson(played), R"({"-1":true,"3":true,"12":false})");
    // This key is above the 32-bit range, so it shows that keys are written at their full width.
    std::map<int64_t, std::vector<Inner>> pages{{9'000'000'000, {Inner{1}}}};
    EXPECT_EQ(kJson.ToJson(pages), R"({"9000000000":[{"value":1}]})");
    EXPECT_EQ(kJson.ToJson(std::map<int, int>{}), "{}");
}

TEST(JsonWrite, DateTimesAsIso8601) {
    // 1'230'000 ticks of 100 nanoseconds are 0.123 seconds, and the trailing zeros of the fraction
    // are dropped.
    auto utc = Qor::DateTime::FromParts(2024, 2, 29, 13, 5, 9, 1'230'000, Qor::DateTimeKind::Utc);
    ASSERT_TRUE(utc);
    EXPECT_EQ(kJson.ToJson(std::vector<Qor::DateTime>{*utc, Qor::DateTime::MinValue()}),
              R"(["2024-02-29T13:05:09.123Z","0001-01-01T00:00:00"])");
}

TEST(JsonWrite, IntegersKeepTheirFullRange) {
    // INT64_MAX has no exact double, so a detour through floating point would change its digits.
    EXPECT_EQ(kJson.ToJson(std::vector<int64_t>{INT64_MIN, INT64_MAX, -1}),
              "[-9223372036854775808,9223372036854775807,-1]");
}

TEST(JsonWrite, TextIsEscapedAndBadUtf8NeverThrows) {
    EXPECT_EQ(kJson.ToJson(std::string("a\"b\\c\n\u00e9")), "\"a\\\"b\\\\c\\n\u00e9\"");
    // The bytes FF and FE never occur in valid UTF-8. Each one becomes its own U+FFFD, which is EF
    // BF BD in UTF-8.
    std::string bad = "ok\xff\xfe";
    std::string out;
    EXPECT_NO_THROW(out = kJson.ToJson(bad));
    EXPECT_EQ(out, "\"ok\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

// Each float is written in the shortest text that a 32-bit reader parses back to the same bits.
TEST(JsonWrite, FloatsInShortestRoundTripForm) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.1f, "0.1"},
        {1e-7f, "1e-07"},
        {3.4028235e38f, "3.4028235e+38"},
        {0.3f, "0.3"},
        {-2.5f, "-2.5"},
        {1.0f / 3.0f, "0.33333334"},
        {16777216.0f, "16777216.0"},
        {FLT_MIN, "1.1754944e-38"},
        {1e-45f, "1e-45"},
        {0.0f, "0.0"},
    };
    for (const auto& c : cases) {
        std::string text = kJson.ToJson(c.value);
        EXPECT_EQ(text, c.text) << "for " << c.value;
        // The value is checked with the C library's parser as well as with FromJson, so a matching
        // error in the writer and the reader cannot hide.
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), c.value) << text;
        EXPECT_EQ(kJson.FromJson<float>(text), c.value) << text;
    }
}

TEST(JsonWrite, NonFiniteFloatsBecomeNull) {
    // JSON has no spelling for infinity or NaN.
    EXPECT_EQ(kJson.ToJson(std::vector<float>{INFINITY, NAN}), "[null,null]");
}

TEST(JsonWrite, DoublesRoundTrip) {
    // 1e-300 is below the range of a float and 123456789.123456789 needs more digits than one
    // holds, so a double written through the float path would fail here.
    for (double d : {0.1, 1e-300, 123456789.123456789, -0.0}) {
        auto back = kJson.FromJson<double>(kJson.ToJson(d));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, d);
    }
}

TEST(JsonWrite, ColoursAsChannelObjects) {
    EXPECT_EQ(kJson.ToJson(eng::Color(1, 0.5f, 0.1f, 0)), R"({"r":1.0,"g":0.5,"b":0.1,"a":0.0})");
}

}  // namespace

namespace {

// A record whose identifier is made on first use, by a getter that is written as a property.
struct LazyId {
    std::optional<std::string> _id;
    int made = 0;
    // Changes the record on first use: a missing or empty _id is filled in, and made counts how
    // often that happened. Later calls return the same text.
    const std::string& id() {
        if (!_id || _id->empty()) {
            _id = "made-" + std::to_string(++made);
        }
        return *_id;
    }
    static void Describe(auto& v, auto& self) {
        v.Field("_id", self._id);
        // id() is not a const method, so for a const record this property would not compile. The
        // test on self's type leaves it out there.
        if constexpr (!std::is_const_v<std::remove_reference_t<decltype(self)>>) {
            v.Property("id", [&] { return self.id(); });
        }
    }
};

TEST(JsonWrite, ANonConstRecordMaySettleLazyValuesWhileWritten) {
    LazyId record;
    // Fields are written before properties, so _id is still null when it is written, and the
    // getter settles it afterwards. The second text then shows the settled value in both places.
    EXPECT_EQ(kJson.ToJson(record), R"({"_id":null,"id":"made-1"})");
    EXPECT_EQ(record._id, "made-1");
    EXPECT_EQ(kJson.ToJson(record), R"({"_id":"made-1","id":"made-1"})");
    const LazyId& constant = record;
    EXPECT_EQ(kJson.ToJson(constant), R"({"_id":"made-1"})");
}

// Long plain strings (a sketch's Base64) are copied into the text whole; the text is byte for
// byte what the general writer gives, whatever else the tree holds.
TEST(JsonWrite, LongStringsGiveTheSameTextAsTheGeneralWriter) {
    using Qor::json::Value;
    // Both strings are far longer than ordinary member text, and the second has a prefix with
    // punctuation before its run of slashes.
    const std::string big(60000, 'B'), big2 = "data:image/png;base64," + std::string(9000, '/');
    const Value cases[] = {
        Value{{"prompt", "a fox"}, {"image", big}, {"level", 3}, {"seed", 639337369080829697}},
        Value::array({big, 1.5, nullptr, true, big2, Value{{"k", big}}}),
        Value(big),
        Value{{"image", big}, {"note", std::string("nul\0inside", 11)}},  // a NUL elsewhere
        Value{{std::string("k\0", 2), big}},                              // a NUL in a key
        Value{{"image", big + "\""}, {"b", big + "\\"}, {"c", big + "\x7f"}},
        Value{{"image", big + "\x01"}, {"u", big + "\xc3\xa9"}, {"bad", big + "\xff"}},
        Value{{"image", big}, {"text", "\\u00001"}},  // the placeholder's spelling, escaped
    };
    for (const Value& tree : cases) {
        // The expected text comes from the library's own compact dump, with non-ASCII left as it
        // is and bad UTF-8 replaced, so the two writers must agree on every case.
        const std::string expected =
            tree.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
        // Only the first 40 characters go into the failure message, since these texts run to tens
        // of thousands.
        EXPECT_EQ(kJson.Dump(tree), expected) << expected.substr(0, 40);
    }
}

}  // namespace
