// Every wire record against its agreed keys: each example reads, and writes back to the very same
// text (keys, order, types, nulls).
#include <gtest/gtest.h>

#include <string>

#include "app/core/json/JsonService.h"
#include "app/records/ApiRecords.h"

namespace {

using namespace Qor;

const JsonService kJson;

// Reads the text, writes the record back and demands the same text. The examples therefore need
// each key of the record, in its order and without extra spaces; partial texts go through FromJson
// directly. On a failed read it reports the reason and returns an empty record, so the calling
// test runs on.
template <class T>
T ReadExact(const std::string& text) {
    std::string why;
    auto record = kJson.FromJson<T>(text, &why);
    EXPECT_TRUE(record) << why << "\n" << text;
    if (!record) return T{};
    EXPECT_EQ(kJson.ToJson(*record), text);
    return *record;
}

TEST(ApiRecords, LoginRequest) {
    auto r = ReadExact<LoginRequest>(
        R"({"uuid":"dev-1","platform":"android","idfa":null,"pseudoId":"","deviceToken":"test"})");
    EXPECT_EQ(r.uuid, "dev-1");
    // A null and an empty string are different values and must stay so in both directions: idfa
    // comes back as no value, pseudoId as "".
    EXPECT_EQ(r.idfa, std::nullopt);
    EXPECT_EQ(r.pseudoId, "");
    // Unset strings are written as null rather than left out. deviceToken is the exception, with a
    // default of "test".
    EXPECT_EQ(kJson.ToJson(LoginRequest{}),
              R"({"uuid":null,"platform":null,"idfa":null,"pseudoId":null,"deviceToken":"test"})");
}

TEST(ApiRecords, GenerateImageRequestForACatalogueLevelAndATypedPrompt) {
    auto catalogue = ReadExact<GenerateImageRequest>(
        R"({"prompt":"a red fox","image":"data:image/png;base64,iVBORw0KGgo=","level":12,)"
        R"("generateType":"complete_generate","seed":638400000000000000})");
    EXPECT_EQ(catalogue.level, 12);
    // Far beyond the 32-bit range, so the seed has to stay a 64-bit integer all the way through.
    EXPECT_EQ(catalogue.seed, 638400000000000000LL);

    GenerateImageRequest typed;
    typed.prompt = "my own idea";
    typed.image = "data:image/png;base64,AAAA";
    // A typed prompt has no catalogue level and sends -1, which is written like any other number.
    typed.level = -1;
    typed.generateType = GENERATE_TYPE_LIVE;
    typed.seed = 1;
    EXPECT_EQ(kJson.ToJson(typed),
              R"({"prompt":"my own idea","image":"data:image/png;base64,AAAA","level":-1,)"
              R"("generateType":"live_generate","seed":1})");
    // Numbers are strict where strings are lenient: a null or a quoted number in a number field
    // rejects the whole record instead of reading as 0 or 5.
    EXPECT_FALSE(kJson.FromJson<GenerateImageRequest>(R"({"prompt":"x","level":null})"));
    EXPECT_FALSE(kJson.FromJson<GenerateImageRequest>(R"({"prompt":"x","seed":"5"})"));
}

TEST(ApiRecords, LoginResponse) {
    // Covers the nesting: each inner object is optional, so every level is asserted before it is
    // dereferenced. versionStatus is null here and has to be written back as null. statusCode is
    // text, not a number.
    auto r = ReadExact<LoginResponse>(
        R"({"statusCode":"200","messenger":"ok","data":{"accessToken":"tok","userInfo":{"userID":42},)"
        R"("versionStatus":null,"liveRenderConfig":{"refreshRate":0.5,"is_realtime_render":1},)"
        R"("customPromptConfig":{"custom_prompt_logic":1,"home_tab":0}}})");
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->accessToken, "tok");
    ASSERT_TRUE(r.data->userInfo);
    EXPECT_EQ(r.data->userInfo->userID, 42);
    ASSERT_TRUE(r.data->liveRenderConfig);
    // 0.5 is exact in binary, so the float can be compared with plain equality.
    EXPECT_EQ(r.data->liveRenderConfig->refreshRate, 0.5f);
    EXPECT_TRUE(r.data->liveRenderConfig->IsRealtimeRender());
    ASSERT_TRUE(r.data->customPromptConfig);
    EXPECT_EQ(r.data->customPromptConfig->custom_prompt_logic, 1);
}

TEST(ApiRecords, AnErrorAnswerWithoutDataReads) {
    auto r =
        ReadExact<LoginResponse>(R"({"statusCode":"401","messenger":"bad token","data":null})");
    EXPECT_FALSE(r.data);
    // Here the keys are missing rather than null, which reads the same way. ReadExact would not
    // fit, because writing the record back adds the missing keys.
    auto empty = kJson.FromJson<LoginResponse>(R"({"statusCode":"500"})");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->messenger, std::nullopt);
}

TEST(ApiRecords, ExtraKeysAreIgnored) {
    auto r = kJson.FromJson<LiveRenderConfig>(
        R"({"refreshRate":0.25,"is_realtime_render":2,"gpu":"fast","v":[1]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->refreshRate, 0.25f);
    // The value is 2: a flag counts as set when it is 1, as in the login example, and not for just
    // any non-zero number.
    EXPECT_FALSE(r->IsRealtimeRender());
}

TEST(ApiRecords, LevelResponseData) {
    auto r = ReadExact<LevelResponseData>(
        R"({"id":5,"level":3,"prompt":"a cat on a sofa","title":"Cosy Cat","description":"Draw a cat",)"
        R"("backgroundColor":"#FFEEDD","category":["animals","home"],"imageUrl":"http://127.0.0.1/p/3.jpg",)"
        R"("others":{"likeDescription":"1.2k likes"},"isCustomPromptLevel":false})");
    EXPECT_EQ(r.category, (std::vector<std::string>{"animals", "home"}));
    ASSERT_TRUE(r.others);
    EXPECT_EQ(r.others->likeDescription, "1.2k likes");
    // Fixes what an untouched record looks like on the wire: text and others are null, category is
    // an empty list rather than null, and the numbers are 0.
    EXPECT_EQ(
        kJson.ToJson(LevelResponseData{}),
        R"({"id":0,"level":0,"prompt":null,"title":null,"description":null,"backgroundColor":null,)"
        R"("category":[],"imageUrl":null,"others":null,"isCustomPromptLevel":false})");
    // A null list reads as an empty one.
    auto nullList = kJson.FromJson<LevelResponseData>(R"({"category":null})");
    ASSERT_TRUE(nullList);
    EXPECT_TRUE(nullList->category.empty());
}

TEST(ApiRecords, ListLevelResponse) {
    // The second row is null. It is kept as an empty entry, so the positions and the size of 2
    // still agree with the text, and code walking the rows has to check each one.
    auto r = ReadExact<ListLevelResponse>(
        R"({"statusCode":"200","messenger":null,"data":{"count":2,"rows":[)"
        R"({"id":1,"level":2,"prompt":"p","title":"t","description":"d","backgroundColor":"white","category":[],)"
        R"("imageUrl":null,"others":null,"isCustomPromptLevel":false},null]}})");
    ASSERT_TRUE(r.data);
    ASSERT_EQ(r.data->rows.size(), 2u);
    ASSERT_TRUE(r.data->rows[0]);
    EXPECT_EQ(r.data->rows[0]->level, 2);
    EXPECT_FALSE(r.data->rows[1]);
    // One bad row spoils the whole page.
    std::string why;
    // The first row is valid by itself, but the null level in the second fails the whole read, so
    // a caller gets no partial page.
    EXPECT_FALSE(kJson.FromJson<ListLevelResponse>(
        R"({"data":{"rows":[{"level":1},{"level":null}]}})", &why));
    // The reason starts with the path to the bad value, followed by a colon and the details. Just
    // the path is compared, which leaves the wording of the details free to change.
    EXPECT_EQ(why.substr(0, why.find(": ")), "data.rows[1].level");
}

TEST(ApiRecords, ListCategoriesResponse) {
    auto r = ReadExact<ListCategoriesResponse>(
        R"({"statusCode":"200","messenger":"","data":{"count":2,"rows":[)"
        R"({"id":1,"code":"all","name":"All","description":null,"status":1},)"
        R"({"id":7,"code":"animals","name":"Animals","description":"Furry friends","status":0}]}})");
    ASSERT_TRUE(r.data);
    ASSERT_EQ(r.data->rows.size(), 2u);
    // Unlike level rows, category rows are held as plain values, so they are used without a null
    // check.
    EXPECT_EQ(r.data->rows[1].code, "animals");
}

TEST(ApiRecords, GenImageResponse) {
    auto r = ReadExact<GenImageResponse>(
        R"({"statusCode":"200","messenger":null,"data":{"id":99,"images":[)"
        R"({"url":"data:image/jpeg;base64,/9j/","width":512,"height":512}]}})");
    // FirstImage gives a pointer into the record, so it is valid as long as r is.
    ASSERT_NE(r.FirstImage(), nullptr);
    EXPECT_EQ(r.FirstImage()->url, "data:image/jpeg;base64,/9j/");
    EXPECT_EQ(r.data->id, 99);
    auto none = kJson.FromJson<GenImageResponse>(R"({"data":{"id":1,"images":[]}})");
    ASSERT_TRUE(none);
    // An empty list gives null, so callers test the pointer before they read the url.
    EXPECT_EQ(none->FirstImage(), nullptr);
}

// A generation answer carrying a full-size picture reads as the plain parse of the same text
// would, whatever shape its picture field has: a data URL, missing, null, a number, an object.
TEST(ApiRecords, GenImageResponseWithALargePictureReadsAsAPlainParse) {
    // 160000 characters make the answer as large as one with a real picture. Where the url field
    // is missing, null or a number, the same text goes into note, so the answer stays large.
    const std::string url = "data:image/jpeg;base64," + std::string(160000, 'A');
    // Stops inside the first image object, so that each case can supply that object's fields and
    // the closing brackets itself.
    const std::string head = R"({"statusCode":"200","messenger":"","data":{"id":4,"images":[{)";
    // The last three cases differ in outcome or shape from a usual answer: an object where the url
    // belongs, a null width after a good picture, and a text that lacks its final brace. For each,
    // reading must succeed or fail just as the plain parse does.
    const std::string cases[] = {
        head + R"("url":")" + url + R"(","width":512,"height":512}]}})",
        head + R"("width":512,"height":512,"note":")" + url + R"("}]}})",
        head + R"("url":null,"width":512,"note":")" + url + R"("}]}})",
        head + R"("url":12,"note":")" + url + R"("}]}})",
        head + R"("url":{"u":")" + url + R"("}}]}})",
        head + R"("url":")" + url + R"(","width":null}]}})",
        head + R"("url":")" + url + R"(","width":512}]})",  // cut short
    };
    for (const std::string& text : cases) {
        // Labels a failure with the 30 characters after the common head, instead of printing
        // 160000.
        const std::string what = text.substr(head.size(), 30);
        // Stays empty when the plain parse throws, so that failure can be compared like a value.
        // The record is filled in a local and moved here after a complete read, which keeps
        // half-read data out.
        std::optional<GenImageResponse> plain;
        try {
            GenImageResponse r{};
            json::Codec<GenImageResponse>::Read(json::Value::parse(text), r);
            plain = std::move(r);
        } catch (const std::exception&) {
        }
        const auto fast = kJson.FromJson<GenImageResponse>(text);
        // Both must accept or both must refuse. After this check an empty plain means fast is
        // empty too, so skipping the rest is correct.
        ASSERT_EQ(fast.has_value(), plain.has_value()) << what;
        if (!plain) continue;
        // Compares whether there is a picture at all; fatal, because the next lines dereference
        // both pointers.
        ASSERT_EQ(fast->FirstImage() != nullptr, plain->FirstImage() != nullptr) << what;
        if (plain->FirstImage()) {
            EXPECT_EQ(fast->FirstImage()->url, plain->FirstImage()->url) << what;
        }
        // The written text covers the remaining fields, such as id, width and height.
        EXPECT_EQ(kJson.ToJson(*fast), kJson.ToJson(*plain)) << what;
    }
    // Agreement alone would also hold if both ways lost the picture, so the ordinary case is
    // checked against the known url as well.
    auto first = kJson.FromJson<GenImageResponse>(cases[0]);
    ASSERT_TRUE(first && first->FirstImage());
    EXPECT_EQ(first->FirstImage()->url, url);
}

TEST(ApiRecords, GetImagePreviewResponse) {
    auto r = ReadExact<GetImagePreviewResponse>(
        R"({"statusCode":"200","messenger":null,"data":[{"id":1,"level":4,"imagePreview":"data:image/png;base64,AA=="},)"
        R"({"id":2,"level":4,"imagePreview":"data:image/png;base64,BB=="}]})");
    ASSERT_TRUE(r.HasData());
    // data is a list here, and GetData returns the preview of its first entry, AA and not BB.
    EXPECT_EQ(r.GetData(), "data:image/png;base64,AA==");
    auto empty = kJson.FromJson<GetImagePreviewResponse>(R"({"data":[]})");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->HasData());
    // Asking an empty answer for its preview throws, so callers ask HasData first.
    EXPECT_THROW(empty->GetData(), std::out_of_range);
}

TEST(ApiRecords, CustomPromptResponse) {
    auto r = ReadExact<CustomPromptResponse>(
        R"({"statusCode":"200","messenger":null,"data":{"stringValue":"a lighthouse at dawn"}})");
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->stringValue, "a lighthouse at dawn");
}

TEST(ApiRecords, LiveVideoConfigResponse) {
    auto r = ReadExact<LiveVideoConfigResponse>(
        R"({"statusCode":"200","messenger":null,"data":{"liveVideoConfig":)"
        R"({"recap_time":5,"max_recap_frames":30,"min_recap_frames":3}}})");
    ASSERT_TRUE(r.data && r.data->liveVideoConfig);
    // The fields of LiveVideoConfig are filled in the order recap_time, max_recap_frames,
    // min_recap_frames.
    EXPECT_EQ(*r.data->liveVideoConfig, (LiveVideoConfig{5, 30, 3}));
    // A null number deep inside refuses the whole answer; it does not leave recap_time at a
    // default.
    EXPECT_FALSE(kJson.FromJson<LiveVideoConfigResponse>(
        R"({"data":{"liveVideoConfig":{"recap_time":null}}})"));
}

TEST(LevelClone, CopiesEverythingButTheCustomFlag) {
    // Each field gets a value other than its default, so one that Clone forgot would differ in the
    // comparison below.
    LevelResponseData origin;
    origin.id = 4;
    origin.level = 9;
    origin.prompt = "p";
    origin.title = "t";
    origin.description = "d";
    origin.backgroundColor = "#123456";
    origin.category = {"a", "b"};
    origin.imageUrl = "u";
    origin.others = LevelOtherData{"likes"};
    origin.isCustomPromptLevel = true;

    auto copy = LevelResponseData::CloneOf(origin);
    EXPECT_FALSE(copy->isCustomPromptLevel);
    // Sets the one field that is meant to differ, so a single comparison can cover the rest.
    copy->isCustomPromptLevel = true;
    EXPECT_EQ(*copy, origin);

    // A deep copy: changing the copy leaves the origin alone.
    copy->category.push_back("c");
    // others is the part most easily shared by mistake: if the copy kept the same object, this
    // change would reach the origin.
    copy->others->likeDescription = "changed";
    EXPECT_EQ(origin.category.size(), 2u);
    EXPECT_EQ(origin.others->likeDescription, "likes");

    // Cloning into a used record keeps its own flag.
    LevelResponseData target;
    target.isCustomPromptLevel = true;
    LevelResponseData plain;
    plain.level = 1;
    // Replaces the contents of an existing record. CloneOf yields false for the flag because a new
    // record starts with false, not because Clone resets it.
    target.Clone(plain);
    EXPECT_TRUE(target.isCustomPromptLevel);
    EXPECT_EQ(target.level, 1);
}

TEST(LevelClone, NoOthersClonesToNullNotAnEmptyObject) {
    LevelResponseData origin;
    origin.level = 3;
    auto copy = LevelResponseData::CloneOf(origin);
    EXPECT_FALSE(copy->others);
    // An empty object would be written as an object with a null likeDescription, and readers could
    // no longer tell that the level had no others.
    EXPECT_NE(kJson.ToJson(*copy).find(R"("others":null)"), std::string::npos);
}

}  // namespace
