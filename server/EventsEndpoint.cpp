#include "server/EventsEndpoint.h"

#include <chrono>
#include <cmath>
#include <set>

#include "server/AccessTokens.h"

namespace sbserver {

namespace {

using Qor::json::Value;

bool IsWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsWord(std::string_view s, size_t maxBytes) {
    if (s.empty() || s.size() > maxBytes) return false;
    for (char c : s)
        if (!IsWordChar(c)) return false;
    return true;
}

bool IsBatchId(std::string_view s) {
    if (s.size() < 16 || s.size() > 64) return false;
    for (char c : s)
        if (!IsWordChar(c) && c != '-') return false;
    return true;
}

// The first member not among `known`, or empty.
std::string UnknownMember(const Value& object, std::initializer_list<const char*> known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool ok = false;
        for (const char* k : known) ok = ok || it.key() == k;
        if (!ok) return it.key();
    }
    return {};
}

std::string Short(const std::string& s) {
    return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

}  // namespace

Reply EventsEndpoint::Post(std::string_view body) {
    if (body.size() > kMaxEventsBodyBytes)
        return api_.Error(413, "the batch is larger than 1 MB: send fewer events at a time");
    std::string why;
    auto tree = json_.ToJObject(body, &why);
    if (!tree) return api_.Error(400, "the body must be a JSON object: " + why);
    if (auto k = UnknownMember(*tree, {"batchId", "appInstanceId", "events"}); !k.empty())
        return api_.Error(400, "unknown member \"" + Short(k) + "\" in the batch");
    const Value& id = (*tree)["batchId"];
    if (!id.is_string() || !IsBatchId(id.get_ref<const std::string&>()))
        return api_.Error(400, "batchId must be 16 to 64 letters, digits, '_' or '-'");
    EventBatch batch;
    batch.batchId = id.get<std::string>();
    if (tree->contains("appInstanceId")) {
        const Value& inst = (*tree)["appInstanceId"];
        if (!inst.is_string() || inst.get_ref<const std::string&>().size() > 128)
            return api_.Error(400, "appInstanceId must be text of up to 128 bytes");
        // Kept only as a hash: the database never holds the identifier itself.
        if (!inst.get_ref<const std::string&>().empty())
            batch.instanceHash = HashAccessToken(inst.get_ref<const std::string&>());
    }
    const Value& events = (*tree)["events"];
    if (!events.is_array() || events.empty())
        return api_.Error(400, "events must be a list of at least one event");
    if (events.size() > kMaxEventsPerBatch)
        return api_.Error(
            413, "a batch holds at most " + std::to_string(kMaxEventsPerBatch) + " events");
    batch.events.reserve(events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        const Value& e = events[i];
        const std::string at = "event " + std::to_string(i) + ": ";
        if (!e.is_object()) return api_.Error(400, at + "must be an object");
        if (auto k = UnknownMember(e, {"name", "value", "timeMs", "params"}); !k.empty())
            return api_.Error(400, at + "unknown member \"" + Short(k) + "\"");
        StoredEvent out;
        auto name = e.find("name");
        if (name == e.end() || !name->is_string() ||
            !IsWord(name->get_ref<const std::string&>(), kMaxEventNameBytes))
            return api_.Error(400, at + "name must be 1 to 100 letters, digits or '_'");
        out.name = name->get<std::string>();
        if (auto v = e.find("value"); v != e.end()) {
            if (!v->is_number() || !std::isfinite(v->get<double>()))
                return api_.Error(400, at + "value must be a number");
            out.value = v->get<double>();
        }
        auto time = e.find("timeMs");
        if (time == e.end() || !time->is_number_integer() || time->get<int64_t>() < 0)
            return api_.Error(400, at + "timeMs must be a whole number of milliseconds");
        out.timeMs = time->get<int64_t>();
        Value params = Value::object();
        if (auto p = e.find("params"); p != e.end()) {
            if (!p->is_object()) return api_.Error(400, at + "params must be an object");
            if (p->size() > kMaxEventParams) return api_.Error(400, at + "at most 50 params");
            for (auto it = p->begin(); it != p->end(); ++it) {
                if (!IsWord(it.key(), 64))
                    return api_.Error(400, at + "a param name must be 1 to 64 letters, digits "
                                                "or '_'");
                const Value& v = it.value();
                const bool ok =
                    v.is_number_integer() ||
                    (v.is_number_float() && std::isfinite(v.get<double>())) || v.is_boolean() ||
                    (v.is_string() && v.get_ref<const std::string&>().size() <= kMaxParamTextBytes);
                if (!ok)
                    return api_.Error(400, at + "param \"" + it.key() +
                                               "\" must be a number, a boolean or text of up to "
                                               "500 bytes");
            }
            params = *p;
        }
        out.paramsJson = json_.Dump(params);
        batch.events.push_back(std::move(out));
    }
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    AddBatchResult r = store_.AddBatch(batch, now);
    Value answer = {
        {"statusCode", "200"},
        {"messenger", r.duplicate ? "batch already stored" : "stored"},
        {"data", {{"batchId", batch.batchId}, {"stored", r.stored}, {"duplicate", r.duplicate}}}};
    return {200, json_.Dump(answer)};
}

}  // namespace sbserver
