// Reading records: unknown and absent keys, nulls, wrong types, containers, errors as values.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/json/JsonService.h"

namespace {

using Qor::JsonService;

enum class Tab { Home = 0, Recent = 1, Saved = 2 };

struct Child {
    std::optional<std::string> name = std::string("unnamed");
    int size = 4;
    bool operator==(const Child&) const = default;
    static void Describe(auto& v, auto& self) {
        v.Field("name", self.name);
        v.Field("size", self.size);
    }
};

// Non-zero defaults everywhere, so "absent keeps the default" is visible.
struct Sample {
    int i = 11;
    int64_t l = -3;
    float f = 0.5f;
    bool b = true;
    std::optional<std::string> s = std::string("keep");
    Tab tab = Tab::Saved;
    std::vector<int> list{1, 2, 3};
    std::map<int, bool> byLevel{{1, true}};
    std::optional<Child> child;
    std::shared_ptr<Child> shared;
    int readOnlySource = 2;

    int Computed() const { return readOnlySource * 10; }

    static void Describe(auto& v, auto& self) {
        v.Field("i", self.i);
        v.Field("l", self.l);
        v.Field("f", self.f);
        v.Field("b", self.b);
        v.Field("s", self.s);
        v.Field("tab", self.tab);
        v.Field("list", self.list);
        v.Field("byLevel", self.byLevel);
        v.Field("child", self.child);
        v.Field("shared", self.shared);
        v.Property("Computed", [&] { return self.Computed(); });
    }
};

const JsonService kJson;

TEST(JsonRead, AbsentKeysKeepTheConstructedDefaults) {
    auto s = kJson.FromJson<Sample>("{}");
    ASSERT_TRUE(s);
    Sample fresh;
    EXPECT_EQ(s->i, fresh.i);
    EXPECT_EQ(s->l, fresh.l);
    EXPECT_EQ(s->f, fresh.f);
    EXPECT_EQ(s->b, fresh.b);
    EXPECT_EQ(s->s, fresh.s);
    EXPECT_EQ(s->tab, fresh.tab);
    EXPECT_EQ(s->list, fresh.list);
    EXPECT_EQ(s->byLevel, fresh.byLevel);
    EXPECT_FALSE(s->child);
}

TEST(JsonRead, AbsentKeysInsideANestedRecordKeepItsDefaults) {
    auto s = kJson.FromJson<Sample>(R"({"child":{"size":9}})");
    ASSERT_TRUE(s && s->child);
    EXPECT_EQ(*s->child, (Child{"unnamed", 9}));
}

TEST(JsonRead, UnknownKeysAreIgnored) {
    auto s = kJson.FromJson<Sample>(R"({"extra":{"deep":[1,null,"x"]},"i":4,"I":99,"more":null})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->i, 4);  // keys match exactly, case included
}

TEST(JsonRead, ReadOnlyPropertiesAreSkipped) {
    auto s = kJson.FromJson<Sample>(R"({"Computed":12345,"readOnlySource":1})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Computed(), 20);
}

TEST(JsonRead, EveryMemberKindReadsBack) {
    auto s = kJson.FromJson<Sample>(
        R"({"i":-7,"l":9007199254740993,"f":0.1,"b":false,"s":"text","tab":1,"list":[5],)"
        R"("byLevel":{"-1":false,"20":true},"child":{"name":null},"shared":{"size":2}})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->i, -7);
    EXPECT_EQ(s->l, 9007199254740993LL);
    EXPECT_EQ(s->f, 0.1f);
    EXPECT_FALSE(s->b);
    EXPECT_EQ(s->s, "text");
    EXPECT_EQ(s->tab, Tab::Recent);
    EXPECT_EQ(s->list, std::vector<int>{5});
    EXPECT_EQ(s->byLevel, (std::map<int, bool>{{-1, false}, {20, true}}));
    ASSERT_TRUE(s->child);
    EXPECT_EQ(s->child->name, std::nullopt);
    ASSERT_TRUE(s->shared);
    EXPECT_EQ(*s->shared, (Child{"unnamed", 2}));
}

TEST(JsonRead, NullForAReferenceClearsIt) {
    auto s = kJson.FromJson<Sample>(
        R"({"s":null,"child":null,"shared":null,"list":null,"byLevel":null})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->s, std::nullopt);
    EXPECT_FALSE(s->child);
    EXPECT_FALSE(s->shared);
    EXPECT_TRUE(s->list.empty());
    EXPECT_TRUE(s->byLevel.empty());
}

TEST(JsonRead, AListIsReplacedNotAppendedTo) {
    auto s = kJson.FromJson<Sample>(R"({"list":[9,8]})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->list, (std::vector<int>{9, 8}));
}

// A null (or a wrong type) in a number or bool member makes the whole text undecodable, and the
// reason names the member.
TEST(JsonRead, BadTypedMembersRejectTheWholeText) {
    struct Case {
        const char* text;
        const char* path;
    } cases[] = {
        {R"({"i":null})", "i"},
        {R"({"l":null})", "l"},
        {R"({"f":null})", "f"},
        {R"({"b":null})", "b"},
        {R"({"tab":null})", "tab"},
        {R"({"i":"12"})", "i"},
        {R"({"i":1.5})", "i"},
        {R"({"i":2147483648})", "i"},
        {R"({"i":-2147483649})", "i"},
        {R"({"l":9223372036854775808})", "l"},
        {R"({"f":"0.5"})", "f"},
        {R"({"f":1e39})", "f"},
        {R"({"b":1})", "b"},
        {R"({"b":"true"})", "b"},
        {R"({"s":5})", "s"},
        {R"({"list":{"0":1}})", "list"},
        {R"({"list":[1,null]})", "list[1]"},
        {R"({"byLevel":{"x":true}})", "byLevel.x"},
        {R"({"byLevel":{"1.5":true}})", "byLevel.1.5"},
        {R"({"byLevel":{"3":null}})", "byLevel.3"},
        {R"({"child":[]})", "child"},
        {R"({"child":{"size":null}})", "child.size"},
        {R"({"shared":{"size":true}})", "shared.size"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(kJson.FromJson<Sample>(c.text, &why)) << c.text;
        EXPECT_EQ(why.substr(0, why.find(": ")), c.path) << c.text << " -> " << why;
    }
}

TEST(JsonRead, LenientNumbersThatLoseNothingAreAccepted) {
    auto s = kJson.FromJson<Sample>(R"({"i":3.0,"l":-4e0,"f":7})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->i, 3);
    EXPECT_EQ(s->l, -4);
    EXPECT_EQ(s->f, 7.0f);
}

TEST(JsonRead, TextsThatAreNotARecordGiveNothing) {
    const char* texts[] = {"",        "   ",
                           "null",    "[]",
                           "42",      "\"x\"",
                           "{",       R"({"i":1} trailing)",
                           "{'i':1}", "{\"s\":\"\xff\"}"};
    for (const char* text : texts) {
        std::string why;
        EXPECT_FALSE(kJson.FromJson<Sample>(text, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

TEST(JsonRead, DeepNestingIsRefusedWithoutRecursing) {
    std::string deep(100000, '[');
    std::string why;
    EXPECT_FALSE(kJson.Parse(deep, &why));
    EXPECT_NE(why.find("deeper"), std::string::npos);
    // Brackets inside strings do not count.
    std::string inString = "\"" + std::string(1000, '[') + "\"";
    EXPECT_EQ(kJson.FromJson<std::string>(inString), std::string(1000, '['));
    // Nesting at the limit is fine.
    std::string ok =
        std::string(JsonService::kMaxDepth, '[') + std::string(JsonService::kMaxDepth, ']');
    EXPECT_TRUE(kJson.Parse(ok));
}

// The depth scan skips plain runs inside strings in blocks; an escape, a quote or a non-ASCII
// byte at any position in a block must still end or continue the string where the parser does.
TEST(JsonRead, BracketsCountOnlyOutsideStringsWhereverTheStringEnds) {
    const size_t over = JsonService::kMaxDepth + 2;
    const std::string brackets(over, '['), deep = std::string(over, '[') + std::string(over, ']');
    struct Case {
        const char* name;
        std::string inside;  // string content after the filler
        bool closesEarly;    // the string ends inside, so what follows is outside
    };
    const Case cases[] = {
        {"escaped quote", "\\\"" + brackets, false},
        {"escaped backslash, then the end", "\\\\\",", true},
        {"non-ASCII bytes", "\xc3\xa9\xc3\xa9" + brackets, false},
        {"other escapes", "\\n\\u005b" + brackets, false},
    };
    for (const Case& c : cases) {
        for (size_t filler = 0; filler < 40; ++filler) {
            const std::string head = "[\"" + std::string(filler, 'A') + c.inside;
            // Closes early: the deep array after it is outside and must be refused. Otherwise
            // the brackets are inside the string and the text is fine.
            const std::string text = c.closesEarly ? head + deep + "]" : head + "\"]";
            std::string why;
            const bool parsed = kJson.Parse(text, &why).has_value();
            EXPECT_EQ(parsed, !c.closesEarly) << c.name << ", filler " << filler << ": " << why;
            if (c.closesEarly) {
                EXPECT_NE(why.find("deeper"), std::string::npos) << c.name;
            }
        }
    }
}

TEST(JsonRead, ASharedRecordIsReadIntoAFreshObject) {
    Sample holder;
    auto original = std::make_shared<Child>(Child{"first", 1});
    holder.shared = original;
    auto tree = kJson.Parse(R"({"shared":{"size":5}})");
    ASSERT_TRUE(tree);
    Qor::json::Codec<Sample>::Read(*tree, holder);
    EXPECT_EQ(*original, (Child{"first", 1}));       // the other holder sees no change
    EXPECT_EQ(*holder.shared, (Child{"first", 5}));  // absent members keep the old values
}

TEST(JsonRead, ToJObjectGivesObjectsOnly) {
    auto tree = kJson.ToJObject(R"({"b":[1,2],"a":{}})");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->begin().key(), "b");  // insertion order kept
    EXPECT_EQ((*tree)["b"][1], 2);
    std::string why;
    EXPECT_FALSE(kJson.ToJObject("[1]", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(kJson.ToJObject("nope"));
}

TEST(JsonRead, WrittenTextReadsBackEqual) {
    Sample s;
    s.i = 1;
    s.l = INT64_MIN;
    s.f = 3.4028235e38f;
    s.s.reset();
    s.tab = Tab::Home;
    s.byLevel = {{7, false}, {-3, true}};
    s.child = Child{"c", -1};
    s.shared = std::make_shared<Child>();
    std::string text = kJson.ToJson(s);
    auto back = kJson.FromJson<Sample>(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(kJson.ToJson(*back), text);
}

// Long plain strings (a picture's Base64) skip the parser's byte-by-byte walk; the tree, or the
// refusal, is exactly what the parser gives for the text as it is.
TEST(JsonRead, LongStringsGiveTheSameTreeAsAPlainParse) {
    const std::string big(70000, 'Q'), big2 = std::string(5000, 'a') + "+/=";
    const std::string cases[] = {
        R"({"url":")" + big + R"(","width":512})",
        R"({"data":{"images":[{"url":")" + big + R"("},{"url":")" + big2 + R"("}]}})",
        R"([")" + big + R"(", ")" + big2 + R"(", 1, null])",
        "\"" + big + "\"",
        R"({")" + big + R"(" : 1, "b": ")" + big + R"("})",  // a long key stays in place
        R"({"url": ")" + big + R"(" , "url": "short"})",     // duplicate keys
        R"({"url": "short", "url": ")" + big + R"("})",
        R"({"u":")" + big + R"(\n"})",              // escapes: left to the parser
        R"({"u":")" + big + "\xc3\xa9" + R"("})",   // non-ASCII
        R"({"u":"\u0000", "v":")" + big + R"("})",  // a NUL of its own
        R"({"u":")" + big + "\x01" + R"("})",       // a raw control byte
        R"({"u":")" + big + R"("})" + "x",          // trailing garbage
        R"({"u":")" + big + R"(")",                 // unterminated object
        R"({"u":")" + big,                          // unterminated string
        R"({"u":)" + big + R"(})",                  // not a string at all
        R"({"u":")" + big + R"(", "v": [1, 2,]})",  // invalid after it
        R"({"u" ")" + big + R"("})",                // missing colon
    };
    for (const std::string& text : cases) {
        const std::string what = text.substr(0, 16) + "..." + text.substr(text.size() - 16);
        std::optional<Qor::json::Value> plain;
        try {
            plain = Qor::json::Value::parse(text);
        } catch (const std::exception&) {
        }
        std::string why;
        const auto fast = kJson.Parse(text, &why);
        ASSERT_EQ(fast.has_value(), plain.has_value()) << what << ": " << why;
        if (plain) {
            EXPECT_EQ(*fast, *plain) << what;
            EXPECT_EQ(fast->dump(), plain->dump()) << what << ": key order";
        } else {
            EXPECT_FALSE(why.empty()) << what;
        }
    }
}

}  // namespace
