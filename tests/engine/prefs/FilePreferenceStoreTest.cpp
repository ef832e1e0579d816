/*
 * Sets int, float and string values in a file-backed store, saves, and opens a second store on the
 * same directory to see what really reached the disk. Setters and deletes change memory only; Save
 * writes the file. When Open meets a file it cannot fully read, it keeps the original under
 * another name, logs a warning and goes on with the entries it could use, or with none. Each test
 * works in its own scratch directory.
 */
#include "engine/platform/prefs/FilePreferenceStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

using eng::FilePreferenceStore;
using eng::PrefType;
using sbtest::LogCapture;
using sbtest::ReadFile;
using sbtest::ScratchDir;
using sbtest::WriteFile;

// gtest builds a new fixture for each test, so no files carry over. Tests that loop over damaged
// files make a local directory and log for each case as well.
struct PrefsStoreTest : ::testing::Test {
    ScratchDir dir;
    LogCapture log;
    // The name Open uses when none is given; tests read, damage or inspect the file through it.
    std::filesystem::path File() const { return dir.path() / "prefs.json"; }
};

TEST_F(PrefsStoreTest, EveryTypeSurvivesSaveAndReopen) {
    struct Case {
        std::string key;
        FilePreferenceStore::Value value;
    };
    // These are values a text format loses easily: the smallest and largest floats, negative zero,
    // infinities that JSON numbers cannot express, multi-byte characters, and text that needs
    // escaping. The string with a nul passes its length, as the constructor would otherwise stop
    // at the nul.
    const std::vector<Case> cases = {
        {"zero", 0},
        {"min", INT_MIN},
        {"max", INT_MAX},
        {"negative", -42},
        {"pi", 3.14159274f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"huge", std::numeric_limits<float>::max()},
        {"negzero", -0.0f},
        {"inf", std::numeric_limits<float>::infinity()},
        {"-inf", -std::numeric_limits<float>::infinity()},
        {"empty", std::string()},
        {"text", std::string("plain words")},
        {"unicode", std::string("h\xC3\xA9llo \xE2\x9C\x8F\xEF\xB8\x8F \xF0\x9F\x8E\xA8")},
        {"json-looking", std::string("{\"i\":1}\n\t\"quoted\"\\")},
        {"nul inside", std::string("a\0b", 3)},
        {"key with \"quotes\"\nand newline", std::string("v")},
        {"", std::string("empty key")},
    };
    {
        // The block ends this store's life before the file is opened again, so the values below
        // can only come from disk.
        auto store = FilePreferenceStore::Open(dir.path());
        for (const auto& c : cases) {
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    // The branches must be chosen at compile time: the lambda is built once per
                    // type, and SetInt with a string would not compile.
                    if constexpr (std::is_same_v<T, int>)
                        store->SetInt(c.key, v);
                    else if constexpr (std::is_same_v<T, float>)
                        store->SetFloat(c.key, v);
                    else
                        store->SetString(c.key, v);
                },
                c.value);
        }
        ASSERT_TRUE(store->Save());
    }
    auto reopened = FilePreferenceStore::Open(dir.path());
    EXPECT_TRUE(reopened->quarantinedPath().empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(reopened->HasKey(c.key));
        // Relies on PrefType listing its types in the same order as the variant's alternatives;
        // reordering either one breaks this cast.
        EXPECT_EQ(reopened->TypeOf(c.key), static_cast<PrefType>(c.value.index()));
        if (auto* i = std::get_if<int>(&c.value)) {
            // The defaults 7, 7.0f and "x" match no stored value, so a getter that falls back is
            // noticed.
            EXPECT_EQ(reopened->GetInt(c.key, 7), *i);
        }
        if (auto* f = std::get_if<float>(&c.value)) {
            float got = reopened->GetFloat(c.key, 7.0f);
            // Compared as bytes because -0.0f == 0.0f, which would hide a lost sign.
            EXPECT_EQ(std::memcmp(&got, f, sizeof got), 0) << got << " vs " << *f;
        }
        if (auto* s = std::get_if<std::string>(&c.value)) {
            EXPECT_EQ(reopened->GetString(c.key, "x"), *s);
        }
    }
}

TEST_F(PrefsStoreTest, NanSurvivesReopen) {
    auto store = FilePreferenceStore::Open(dir.path());
    store->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(store->Save());
    // NaN is unequal even to itself, so it needs isnan. The default 1.0f makes a lost value
    // visible.
    EXPECT_TRUE(std::isnan(FilePreferenceStore::Open(dir.path())->GetFloat("nan", 1.0f)));
}

TEST_F(PrefsStoreTest, GettersGiveTheDefaultForMissingKeysAndOtherTypes) {
    auto store = FilePreferenceStore::Open(dir.path());
    EXPECT_EQ(store->GetInt("missing", 5), 5);
    EXPECT_EQ(store->GetFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(store->GetString("missing", "dflt"), "dflt");

    store->SetInt("k", 3);
    EXPECT_EQ(store->GetString("k", "dflt"), "dflt");
    // Numbers are not converted: the stored int 3 gives the default 1.5, not 3.0.
    EXPECT_EQ(store->GetFloat("k", 1.5f), 1.5f);
    // A new type replaces the old value.
    store->SetString("k", "now text");
    // A key holds one value of one type, so the int is gone once the string is set.
    EXPECT_EQ(store->GetInt("k", -9), -9);
    EXPECT_EQ(store->TypeOf("k"), PrefType::String);
    EXPECT_EQ(store->GetString("k"), "now text");
}

TEST_F(PrefsStoreTest, DeletesArePersistedAndKeysAreListed) {
    {
        auto store = FilePreferenceStore::Open(dir.path());
        store->SetInt("a", 1);
        store->SetInt("b", 2);
        store->SetString("c", "3");
        ASSERT_TRUE(store->Save());
        store->DeleteKey("b");
        // Deleting a key that does not exist does nothing.
        store->DeleteKey("not there");
        EXPECT_EQ(store->Keys(), (std::vector<std::string>{"a", "c"}));
        // Without this second save the file would still hold "b" and the reopened store would
        // bring it back.
        ASSERT_TRUE(store->Save());
    }
    {
        auto store = FilePreferenceStore::Open(dir.path());
        EXPECT_EQ(store->Keys(), (std::vector<std::string>{"a", "c"}));
        EXPECT_FALSE(store->HasKey("b"));
        store->DeleteAll();
        EXPECT_TRUE(store->Keys().empty());
        // DeleteAll also needs a save to reach the file.
        ASSERT_TRUE(store->Save());
    }
    EXPECT_TRUE(FilePreferenceStore::Open(dir.path())->Keys().empty());
}

TEST_F(PrefsStoreTest, ValuesReachTheFileOnlyOnSave) {
    auto store = FilePreferenceStore::Open(dir.path());
    store->SetInt("saved", 1);
    ASSERT_TRUE(store->Save());
    store->SetInt("unsaved", 2);
    // The first store is still open, so this one shows the file as the last save left it.
    auto other = FilePreferenceStore::Open(dir.path());
    EXPECT_TRUE(other->HasKey("saved"));
    EXPECT_FALSE(other->HasKey("unsaved"));
}

TEST_F(PrefsStoreTest, AnUnchangedStoreIsNotRewritten) {
    auto store = FilePreferenceStore::Open(dir.path());
    store->SetInt("a", 1);
    ASSERT_TRUE(store->Save());
    // The inode tells whether the file was replaced: a rename puts a different file under the
    // name, while a skipped save leaves the same one there.
    struct stat first {};
    ASSERT_EQ(::stat(File().c_str(), &first), 0);

    store->SetInt("a", 1);  // same value: still clean
    EXPECT_FALSE(store->dirty());
    ASSERT_TRUE(store->Save());
    struct stat second {};
    ASSERT_EQ(::stat(File().c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);

    // The new file is written while the old one still exists, so the two cannot share an inode and
    // the comparison below is reliable.
    store->SetInt("a", 2);
    ASSERT_TRUE(store->Save());
    struct stat third {};
    ASSERT_EQ(::stat(File().c_str(), &third), 0);
    EXPECT_NE(first.st_ino, third.st_ino) << "a changed store is written to a new file and renamed";
}

TEST_F(PrefsStoreTest, FirstSaveCreatesTheDirectoryAndAnEmptyStore) {
    // Neither level exists yet. Open has to accept that, and Save creates both.
    auto nested = dir.path() / "a" / "b";
    auto store = FilePreferenceStore::Open(nested);
    // Nothing was set, but the file is still written because there is none yet.
    ASSERT_TRUE(store->Save());
    EXPECT_TRUE(std::filesystem::exists(nested / "prefs.json"));
    // An empty store must be written in a form that Open accepts as undamaged.
    EXPECT_TRUE(FilePreferenceStore::Open(nested)->quarantinedPath().empty());
}

TEST_F(PrefsStoreTest, SavedFileIsPrivateToTheUser) {
    auto store = FilePreferenceStore::Open(dir.path());
    store->SetString("token", "secret");
    ASSERT_TRUE(store->Save());
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PrefsStoreTest, UnreadableFilesAreMovedAsideAndTheStoreStartsEmpty) {
    std::string random(512, '\0');
    // A fixed start value gives the same bytes on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps, and each character takes the top 8 bits.
    uint32_t x = 12345;
    for (auto& c : random) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    struct Case {
        const char* name;
        std::string content;
    };
    // The cases fail at different depths: text that does not parse, a wrong top-level type, then a
    // wrong or missing format or values. In the truncated one the entry "a" is complete, yet it is
    // not rescued, because the text as a whole does not parse.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"not json", "this is not a store"},
        {"truncated", R"({"format":1,"values":{"a":{"i":1})"},
        {"array", "[1,2,3]"},
        {"unknown format", R"({"format":2,"values":{}})"},
        {"no values", R"({"format":1})"},
        {"values not an object", R"({"format":1,"values":[1]})"},
        {"random bytes", random},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A directory and log for each case, so the one warning and the one kept file belong to
        // this case alone.
        ScratchDir local;
        LogCapture caseLog;
        WriteFile(local.path() / "prefs.json", c.content);

        auto store = FilePreferenceStore::Open(local.path());
        EXPECT_TRUE(store->Keys().empty());
        ASSERT_FALSE(store->quarantinedPath().empty());
        // rfind with position 0 only matches at the start, so this is a prefix test.
        EXPECT_EQ(store->quarantinedPath().filename().string().rfind("prefs.json.corrupt-", 0), 0u);
        EXPECT_EQ(ReadFile(store->quarantinedPath()), c.content)
            << "the damaged file is kept as it was";
        // Moved, not copied: the normal name is free again.
        EXPECT_FALSE(std::filesystem::exists(local.path() / "prefs.json"));
        EXPECT_EQ(caseLog.Count(eng::LogLevel::Warning), 1);

        // The store must stay usable after the damage, and its next save must produce a file that
        // opens normally.
        store->SetInt("fresh", 1);
        ASSERT_TRUE(store->Save());
        auto again = FilePreferenceStore::Open(local.path());
        EXPECT_TRUE(again->quarantinedPath().empty());
        EXPECT_EQ(again->GetInt("fresh"), 1);
    }
}

TEST_F(PrefsStoreTest, ABadEntryIsSetAsideAndEveryGoodOneKept) {
    // Here the file as a whole is valid JSON, so only the entry "a" is lost. The large numbers are
    // 2^32 and 2^40: cut down to 32 bits both would become 0, so they must be refused rather than
    // stored as a wrong value.
    const char* bad[] = {
        R"("a":5)",                    // not an object
        R"("a":{"x":5})",              // unknown tag
        R"("a":{"i":5,"s":"5"})",      // two tags
        R"("a":{"i":4294967296})",     // int out of range
        R"("a":{"i":1099511627776})",  // a counter grown past 32 bits
        R"("a":{"i":"5"})",            // int holds a string
        R"("a":{"s":5})",              // string holds a number
        R"("a":{"f":"lots"})",         // float holds a bad name
    };
    for (const char* entry : bad) {
        SCOPED_TRACE(entry);
        ScratchDir local;
        LogCapture caseLog;
        // The bad entry sits between good ones, so reading must carry on past it.
        const std::string content = std::string(R"({"format":1,"values":{"before":{"i":7},)") +
                                    entry + R"(,"z":{"s":"kept"},"f":{"f":0.5}}})";
        WriteFile(local.path() / "prefs.json", content);

        auto store = FilePreferenceStore::Open(local.path());
        // The file has "z" before "f", so the keys are listed in sorted order, not file order.
        EXPECT_EQ(store->Keys(), (std::vector<std::string>{"before", "f", "z"}));
        EXPECT_EQ(store->GetInt("before"), 7);
        EXPECT_EQ(store->GetString("z"), "kept");
        EXPECT_FALSE(store->HasKey("a"));
        ASSERT_FALSE(store->quarantinedPath().empty());
        // The kept copy is the whole original file, good entries included.
        EXPECT_EQ(ReadFile(store->quarantinedPath()), content) << "the bad entry is kept there";
        EXPECT_EQ(caseLog.Count(eng::LogLevel::Warning), 1);

        // Nothing was set since opening, yet the file must hold the kept entries afterwards, or
        // the next open would find damage or no data.
        ASSERT_TRUE(store->Save());
        auto again = FilePreferenceStore::Open(local.path());
        EXPECT_TRUE(again->quarantinedPath().empty()) << "the saved store is clean";
        EXPECT_EQ(again->GetInt("before"), 7);
    }
}

TEST_F(PrefsStoreTest, ASecondDamagedFileDoesNotOverwriteTheFirstOneKept) {
    WriteFile(File(), "first damage");
    auto first = FilePreferenceStore::Open(dir.path())->quarantinedPath();
    WriteFile(File(), "second damage");
    // The two opens may follow within the same instant, so the kept name has to be unique even
    // then.
    auto second = FilePreferenceStore::Open(dir.path())->quarantinedPath();
    ASSERT_NE(first, second);
    EXPECT_EQ(ReadFile(first), "first damage");
    EXPECT_EQ(ReadFile(second), "second damage");
}

TEST_F(PrefsStoreTest, LeftoverTemporaryFilesAreIgnoredAndRemoved) {
    {
        auto store = FilePreferenceStore::Open(dir.path());
        store->SetInt("kept", 1);
        ASSERT_TRUE(store->Save());
    }
    // Well formed and with another value for "kept", so the check for 1 proves that even a
    // complete temporary file is not taken over.
    WriteFile(dir.path() / "prefs.json.tmp-999-0", R"({"format":1,"values":{"kept":{"i":2}}})");
    WriteFile(dir.path() / "prefs.json.tmp-1-7", "half writ");
    auto store = FilePreferenceStore::Open(dir.path());
    EXPECT_EQ(store->GetInt("kept"), 1);
    // No save has happened since, so Open itself removed the leftovers.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"prefs.json"}));
}

TEST_F(PrefsStoreTest, OtherFileNamesAreSeparateStores) {
    // Both stores are open on one directory at once; saving one must leave the other's file and
    // values alone.
    auto a = FilePreferenceStore::Open(dir.path(), "a.json");
    auto b = FilePreferenceStore::Open(dir.path(), "b.json");
    a->SetInt("k", 1);
    b->SetInt("k", 2);
    ASSERT_TRUE(a->Save());
    ASSERT_TRUE(b->Save());
    EXPECT_EQ(FilePreferenceStore::Open(dir.path(), "a.json")->GetInt("k"), 1);
    EXPECT_EQ(FilePreferenceStore::Open(dir.path(), "b.json")->GetInt("k"), 2);
}

}  // namespace
