// The server's endpoints in-process, past the HTTP layer: login and generation bodies, level and
// preview queries, catalogue picture paths, as a client may send them. Every answer, whatever
// was asked, is a status with the JSON envelope (or the picture/text the endpoint serves).
//
// Input: the first byte picks the endpoint, the rest is what that endpoint takes. One mode wraps
// the bytes as the PNG of an otherwise valid generation, so picture faults reach the workers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/core/json/JsonService.h"
#include "app/records/ApiRecords.h"
#include "engine/graphics/DataUrl.h"
#include "server/Api.h"
#include "server/Catalogue.h"
#include "server/Generator.h"
#include "server/SqliteStore.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

struct World {
    sbserver::ServerOptions options;
    std::unique_ptr<sbserver::SqliteStore> store;
    sbserver::NullGenerator generator;
    std::unique_ptr<sbserver::Api> api;
    std::string token;
};

World& TheWorld() {
    static World* w = [] {
        sbfuzz::QuietLog();
        auto* world = new World;
        world->options.workers = 1;
        world->options.queue = 4;
        world->store =
            std::make_unique<sbserver::SqliteStore>(":memory:", sbserver::Durability::Normal);
        auto seed = sbserver::LoadCatalogueSeed(SB_SOURCE_DIR "/assets/catalogue");
        FUZZ_CHECK(seed.error.empty());
        sbserver::EnsureCatalogue(*world->store, seed.seed);
        world->api = std::make_unique<sbserver::Api>(world->options, *world->store,
                                                     world->generator, std::move(seed.seed));
        Qor::LoginRequest login;
        login.uuid = "fuzz-device";
        login.platform = "android";
        auto r = world->api->Login(Qor::JsonService().ToJson(login));
        auto answer = Qor::JsonService().FromJson<Qor::LoginResponse>(r.body);
        FUZZ_CHECK(answer && answer->data && answer->data->accessToken);
        world->token = *answer->data->accessToken;
        return world;
    }();
    return *w;
}

sbserver::Params Query(std::string_view text) {
    sbserver::Params p;
    while (!text.empty()) {
        size_t amp = text.find('&');
        std::string_view pair = text.substr(0, amp);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos)
            p[std::string(pair)] = "";
        else
            p[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return p;
}

// The location lookup answers its own record, not the envelope of the /api endpoints.
void CheckReply(const sbserver::Reply& r, bool envelope = true) {
    FUZZ_CHECK(r.status >= 200 && r.status < 600);
    FUZZ_CHECK(r.status != 500);  // a fault of ours, whatever the client sent
    if (r.contentType != "application/json") return;
    if (!envelope) {
        FUZZ_CHECK(Qor::JsonService().ToJObject(r.body).has_value());
        return;
    }
    auto answer = Qor::JsonService().FromJson<Qor::Response>(r.body);
    FUZZ_CHECK(answer.has_value());
    FUZZ_CHECK(answer->statusCode == std::to_string(r.status));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    if (size == 0) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    sbserver::Api& api = *w.api;
    switch (data[0] % 8) {
        case 0:
            CheckReply(api.Login(rest));
            break;
        case 1:
            CheckReply(api.Generate(rest, w.token));
            break;
        case 2: {
            Qor::GenerateImageRequest req;
            req.prompt = "a red flower";
            req.image = eng::MakePngDataUrl(
                std::span(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
            req.level = -1;
            req.generateType = "live_generate";
            req.seed = 7;
            CheckReply(api.Generate(Qor::JsonService().ToJson(req), w.token));
            break;
        }
        case 3: {
            // A token of the client's choosing, then the body.
            size_t nl = rest.find('\n');
            std::string_view token = rest.substr(0, nl);
            std::string_view body = nl == std::string_view::npos ? "" : rest.substr(nl + 1);
            CheckReply(api.Generate(body, token));
            break;
        }
        case 4:
            CheckReply(api.Levels(Query(rest), "http://127.0.0.1:8787"));
            break;
        case 5:
            CheckReply(api.ImagePreview(Query(rest)));
            break;
        case 6: {
            size_t slash = rest.find('/');
            std::string_view version = rest.substr(0, slash);
            std::string_view level = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
            CheckReply(api.CataloguePicture(version, level));
            break;
        }
        default:
            CheckReply(api.Location(rest), false);
            break;
    }
    return 0;
}
