/*
 * Checks that values written through a SecureDataModule come back exactly, and that whatever else
 * lies under their hashed keys reads as absent. The fixture keeps one module over a file store in
 * a scratch directory. Tests use the module for ordinary reads and writes, and the raw store
 * beneath it to plant or inspect the sealed text; both see the same store object, so planted text
 * counts at once without a save. Reopen goes through the file instead. EncryptRaw repeats the key
 * derivation and cipher by hand, so it has to change together with the sealing it imitates.
 */
#include "app/state/data/SecureDataModule.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "app/core/json/JsonService.h"
#include "engine/graphics/Base64.h"
#include "engine/platform/prefs/FilePreferenceStore.h"
#include "tests/engine/prefs/PrefsTestUtil.h"

namespace {

using Qor::DeploymentSettings;
using Qor::SecureDataModule;
using Qor::SecureValueStore;
namespace crypto = eng::crypto;

SecureValueStore::Secrets DefaultSecrets() {
    return SecureValueStore::Secrets::From(DeploymentSettings::Defaults());
}

// Members are initialised in the order they are declared: `prefs` needs `dir`, and `data` needs
// `json` and `prefs`, so the order must stay.
struct SecureDataTest : ::testing::Test {
    sbtest::ScratchDir dir;
    sbtest::LogCapture log;
    std::shared_ptr<eng::IPreferenceStore> prefs = eng::FilePreferenceStore::Open(dir.path());
    std::shared_ptr<Qor::JsonService> json = std::make_shared<Qor::JsonService>();
    SecureDataModule data{json, prefs, DefaultSecrets()};

    // Saves first, since the second store knows only what the file holds. The check is an EXPECT
    // because ASSERT macros return without a value and cannot be used in a function that returns
    // one.
    std::unique_ptr<SecureDataModule> Reopen() {
        EXPECT_TRUE(data.Save());
        return std::make_unique<SecureDataModule>(json, eng::FilePreferenceStore::Open(dir.path()),
                                                  DefaultSecrets());
    }
    // Puts raw text where the secure store keeps `key`.
    void StoreRaw(std::string_view key, std::string_view raw) {
        prefs->SetString(data.values().StorageKey(key), raw);
    }
    // A cipher text made with the store's own key, around a chosen plain text.
    std::string EncryptRaw(std::string_view plain) {
        auto s = DefaultSecrets();
        // One derivation yields 48 bytes: the first 32 are the AES-256 key, the last 16 the
        // starting vector for CBC. No digest is added here, so a caller that wants a valid one
        // must append it to `plain`.
        auto derived = crypto::Pbkdf2HmacSha1(crypto::AsBytes(s.passPhraseValue), s.salt, 1000, 48);
        crypto::Aes256Cbc cipher(std::span<const uint8_t, 32>(derived.data(), 32),
                                 std::span<const uint8_t, 16>(derived.data() + 32, 16));
        return eng::Base64Encode(cipher.Encrypt(crypto::AsBytes(plain)));
    }
    // Absent means that HasKey says no and each getter hands back the caller's default. Bool is
    // asked with both defaults, because a getter stuck on one answer would pass with a single one.
    void ExpectAbsent(std::string_view key) {
        EXPECT_FALSE(data.HasKey(key));
        EXPECT_EQ(data.GetString(key, "default"), "default");
        EXPECT_EQ(data.GetInt(key, -77), -77);
        EXPECT_EQ(data.GetFloat(key, 2.5f), 2.5f);
        EXPECT_TRUE(data.GetBool(key, true));
        EXPECT_FALSE(data.GetBool(key, false));
    }
};

// Computed independently of this code (a script over a general crypto toolkit): the stored form
// must never change, or every installed record would read as damaged.
TEST_F(SecureDataTest, StoredFormMatchesTheKnownVectors) {
    const SecureValueStore& v = data.values();
    EXPECT_EQ(v.keySuffix(), "kup2dcxMYv+R7ItDWfBErA==");
    EXPECT_EQ(v.StorageKey("PlayerData"), "df904302b45469a455f735a92fb00657");
    // The length follows from the layout: the text is 6 bytes in UTF-8 and its hex digest 32,
    // together 38, which padding brings to 48 bytes or 64 Base64 characters. The vector comes from
    // the derivation too, so equal texts seal to equal strings and can be compared.
    const std::string sealed = "BeqySnFlRUthYmGEabtJ7L15eLK9pTe6gAsNHJaZjkquXSr8JWRrb21oJWHh30i9";
    EXPECT_EQ(v.Seal("h\xC3\xA9llo"), sealed);
    EXPECT_EQ(v.Open(sealed), "h\xC3\xA9llo");
}

TEST_F(SecureDataTest, EveryTypeRoundTripsThroughTheFile) {
    const int ints[] = {0, 1, -1, 42, INT_MIN, INT_MAX};
    const float floats[] = {0.0f,
                            -0.0f,
                            0.1f,
                            1e-7f,
                            -3.5f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity()};
    // No empty text is listed, since that reads as absent. The fourth entry has the shape of a
    // digest and must not be taken for one, and the last needs its explicit length of 10 because a
    // plain literal would end at the nul.
    const std::string texts[] = {"a",
                                 "h\xC3\xA9llo \xF0\x9F\x8E\xA8",
                                 std::string(20 * 1024, 'x'),
                                 "0123456789abcdef0123456789abcdef",
                                 "{\"level\":3}",
                                 std::string("nul\0inside", 10)};
    for (size_t i = 0; i < std::size(ints); ++i) data.SetInt("int" + std::to_string(i), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i)
        data.SetFloat("float" + std::to_string(i), floats[i]);
    for (size_t i = 0; i < std::size(texts); ++i)
        data.SetString("text" + std::to_string(i), texts[i]);
    data.SetBool("yes", true);
    data.SetBool("no", false);
    data.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());

    auto back = Reopen();
    // The default 5 is not among the stored numbers, so a value that was lost cannot look like one
    // that was read.
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(back->GetInt("int" + std::to_string(i), 5), ints[i]);
    for (size_t i = 0; i < std::size(floats); ++i) {
        float got = back->GetFloat("float" + std::to_string(i), 5.0f);
        // Compared by bytes because == calls -0.0f and 0.0f equal and would hide a lost sign. NaN
        // equals nothing, itself included, so it is stored apart and tested with isnan.
        EXPECT_EQ(std::memcmp(&got, &floats[i], sizeof got), 0)
            << floats[i] << " came back as " << got;
    }
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(back->GetString("text" + std::to_string(i), "d"), texts[i]);
    EXPECT_TRUE(back->GetBool("yes", false));
    EXPECT_FALSE(back->GetBool("no", true));
    EXPECT_TRUE(std::isnan(back->GetFloat("nan", 0.0f)));
}

TEST_F(SecureDataTest, NeitherKeysNorValuesAppearInTheClear) {
    data.SetString("PlayerData", "visible-marker-text");
    ASSERT_TRUE(data.Save());
    std::string file = sbtest::ReadFile(dir.path() / "prefs.json");
    EXPECT_EQ(file.find("PlayerData"), std::string::npos);
    EXPECT_EQ(file.find("visible-marker-text"), std::string::npos);
    // Exactly one entry, under the hashed key: the module leaves no second entry that would give
    // the name away.
    EXPECT_EQ(prefs->Keys(), (std::vector<std::string>{data.values().StorageKey("PlayerData")}));
}

TEST_F(SecureDataTest, DamagedOrAlteredValuesReadAsAbsent) {
    data.SetString("k", "a value worth protecting");
    const std::string good = prefs->GetString(data.values().StorageKey("k"));
    ASSERT_EQ(data.GetString("k", ""), "a value worth protecting");

    std::string flipped = good;
    flipped[4] = flipped[4] == 'A' ? 'B' : 'A';
    std::string lastBlockFlipped = good;
    // The text has 24 bytes and its digest 32, so padding makes 64 bytes, or 88 characters ending
    // in two '='. Position 82 lies before those signs and inside the last cipher block.
    lastBlockFlipped[good.size() - 6] = lastBlockFlipped[good.size() - 6] == 'A' ? 'B' : 'A';
    const std::string digestOfOther = crypto::Md5Hex(crypto::AsBytes("something else"));
    const std::string upperDigest = [] {
        std::string d = crypto::Md5Hex(crypto::AsBytes("v"));
        // Md5Hex writes lower case, so this digest is right in value and wrong only in case. The
        // cast matters because toupper is undefined for negative char values.
        for (auto& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return d;
    }();

    struct Case {
        const char* name;
        std::string raw;
    };
    // The cases fail at different stages: bad Base64, a byte count that is no multiple of 16,
    // broken cipher text, and finally plain text that decrypts well but carries a wrong, missing
    // or too short digest. Cutting 4 characters from `good`, for example, leaves 63 bytes. The
    // last case is a digest short of one character, 31 instead of 32.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"one character changed", flipped},
        {"last block changed", lastBlockFlipped},
        {"truncated", good.substr(0, good.size() - 4)},
        {"one block dropped", eng::Base64Encode(std::span(eng::Base64Decode(good)->data(), 16))},
        {"extra text", good + "AAAA"},
        {"not base64", "not base64 at all!"},
        {"base64 with a wrong character", std::string(good).replace(8, 1, "*")},
        {"padding in the middle", "AAAA=AAAAAAAAAAAAAAAAAAAAAA="},
        {"whole bytes but not whole blocks", eng::Base64Encode(std::string(15, 'z'))},
        {"digest of another text", EncryptRaw("value" + digestOfOther)},
        {"no digest", EncryptRaw("a plain text that has no digest on its end")},
        {"shorter than a digest", EncryptRaw("0123456789abcdef")},
        {"digest in upper case", EncryptRaw("v" + upperDigest)},
        {"digest only of the empty text",
         EncryptRaw(crypto::Md5Hex(crypto::AsBytes("")).substr(1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreRaw("k", c.raw);
        ExpectAbsent("k");
    }
    // A value of another type under the hashed key (a hand-edited file) is absent too.
    prefs->SetInt(data.values().StorageKey("k"), 12);
    ExpectAbsent("k");
}

TEST_F(SecureDataTest, RandomStoredValuesNeverCrashAndReadAsAbsent) {
    // The fixed seed repeats the same cases on each run, so a reported case number can be looked
    // into again.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 600; ++i) {
        // Lengths run from 0 to 199. Only 13 of these are multiples of 16 and so fit the cipher's
        // blocks, which is one reason for the many rounds.
        size_t n = static_cast<size_t>(rng() % 200);
        std::string bytes(n, '\0');
        for (auto& b : bytes) b = static_cast<char>(byte(rng));
        // Raw bytes, and bytes that pass as Base64 so they reach the cipher and the check.
        StoreRaw("fuzz", i % 2 ? bytes : eng::Base64Encode(bytes));
        ASSERT_FALSE(data.HasKey("fuzz")) << "case " << i;
        ASSERT_EQ(data.GetString("fuzz", "d"), "d") << "case " << i;
        ASSERT_EQ(data.GetInt("fuzz", 3), 3) << "case " << i;
    }
}

TEST_F(SecureDataTest, ValuesFromOtherSecretsAreNotReadable) {
    data.SetString("k", "mine");
    auto otherSettings = DeploymentSettings::Defaults();
    otherSettings.securePassPhraseValue = "00000000000000000000000000000000";
    // Shares `prefs` with `data`, so both look at the same unsaved entry. The value pass phrase
    // takes no part in hashing the key: the entry is found but does not open.
    SecureDataModule sameKeysOtherCipher(json, prefs,
                                         SecureValueStore::Secrets::From(otherSettings));
    EXPECT_EQ(sameKeysOtherCipher.values().StorageKey("k"), data.values().StorageKey("k"));
    EXPECT_FALSE(sameKeysOtherCipher.HasKey("k"));

    otherSettings = DeploymentSettings::Defaults();
    // One changed bit in the salt is enough to move the hashed key, so this module looks under
    // another name and finds nothing there.
    otherSettings.secureSalt[0] ^= 1;
    SecureDataModule otherSalt(json, prefs, SecureValueStore::Secrets::From(otherSettings));
    EXPECT_NE(otherSalt.values().StorageKey("k"), data.values().StorageKey("k"));
    EXPECT_FALSE(otherSalt.HasKey("k"));
}

TEST_F(SecureDataTest, NumbersAreReadByParsingTheirText) {
    struct Case {
        const char* text;
        int asInt;
        float asFloat;
        bool asBool;  // with default false
    };
    // The whole text must parse, apart from blanks around it and a leading plus: "12abc" gives the
    // default, and "1.5" is not cut to 1 for an int. "99999999999" is too large for an int but
    // fine as a float. For bool, 7 and -7 are true while -1 gives false here. -99 appears in no
    // text, so it marks a default.
    const Case cases[] = {
        {"42", 42, 42.0f, true},
        {"-7", -7, -7.0f, true},
        {" 12 ", 12, 12.0f, true},
        {"+5", 5, 5.0f, true},
        {"0", 0, 0.0f, false},
        {"7", 7, 7.0f, true},
        {"-1", -1, -1.0f, false},
        {"1.5", -99, 1.5f, false},
        {"12abc", -99, -99.0f, false},
        {"abc", -99, -99.0f, false},
        {"99999999999", -99, 99999999999.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        data.SetString("n", c.text);
        EXPECT_EQ(data.GetInt("n", -99), c.asInt);
        EXPECT_EQ(data.GetFloat("n", -99.0f), c.asFloat);
        EXPECT_EQ(data.GetBool("n", false), c.asBool);
    }
}

TEST_F(SecureDataTest, EmptyTextsCountAsAbsentAndDeleteRemovesTheHashedKey) {
    data.SetString("empty", "");
    EXPECT_FALSE(data.HasKey("empty"));
    EXPECT_EQ(data.GetString("empty", "default"), "default");
    // Storing an empty text does not delete anything: the hashed key stays in the store although
    // the module reports it absent. Only DeleteKey below removes the entry itself.
    EXPECT_TRUE(prefs->HasKey(data.values().StorageKey("empty")));

    data.SetString("gone", "x");
    ASSERT_TRUE(data.HasKey("gone"));
    data.DeleteKey("gone");
    EXPECT_FALSE(data.HasKey("gone"));
    EXPECT_FALSE(prefs->HasKey(data.values().StorageKey("gone")));
}

TEST_F(SecureDataTest, LoadNeverCallsBack) {
    bool called = false;
    // Callers must not put follow-up work into this callback, since Load returns without having
    // run it.
    data.Load([&] { called = true; });
    EXPECT_FALSE(called);
}

}  // namespace
