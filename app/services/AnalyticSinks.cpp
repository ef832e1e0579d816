/*
 * Takes events from callers to the outside services and keeps those that come too early. An event
 * pushed while its service is not ready goes into a CachedEvents, in memory and as one line of its
 * file; PushCachedEvents later takes the list out and feeds it through PushEvent again. PushEvent
 * does not flush the cache itself, so PushCachedEvents has to run before a newer event is pushed,
 * or the order is lost. The attribution sink has no cache and passes events on straight away.
 */
#include "app/services/AnalyticSinks.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "app/services/SetUpSdkService.h"
#include "engine/core/Log.h"

namespace Qor {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Each parameter becomes a triple of key, type index and value, so an int32 level of 3 is written
// as ["level",0,3]. The index keeps int32 apart from int64 and float from double, which a bare
// JSON number would not.
json::Value EncodeParams(const AnalyticParams& params) {
    json::Value out = json::Value::array();
    for (const auto& [key, value] : params)
        std::visit(
            [&](const auto& v) {
                out.push_back(json::Value::array({key, static_cast<int>(value.index()), v}));
            },
            value);
    return out;
}

// The case numbers are the positions of the types in AnalyticParams::Value, as EncodeParams writes
// them. Reordering the variant would misread files left by an earlier run. A missing field or a
// wrong type throws, and the CachedEvents constructor then gives up the whole event, not just this
// parameter.
AnalyticParamsRef DecodeParams(const json::Value& list) {
    auto params = std::make_shared<AnalyticParams>();
    for (const auto& entry : list) {
        const std::string key = entry.at(0).get<std::string>();
        const json::Value& v = entry.at(2);
        switch (entry.at(1).get<int>()) {
            case 0:
                params->Set(key, AnalyticParams::Value(v.get<int32_t>()));
                break;
            case 1:
                params->Set(key, AnalyticParams::Value(v.get<int64_t>()));
                break;
            case 2:
                params->Set(key, AnalyticParams::Value(v.get<float>()));
                break;
            case 3:
                params->Set(key, AnalyticParams::Value(v.get<double>()));
                break;
            case 4:
                params->Set(key, AnalyticParams::Value(v.get<bool>()));
                break;
            default:
                params->Set(key, AnalyticParams::Value(v.get<std::string>()));
                break;
        }
    }
    return params;
}

// The dump is compact and escapes line breaks inside strings, so an event always fills exactly one
// line, which the getline loop relies on. Invalid UTF-8 is replaced instead of throwing. A null
// map is written as an empty list and so comes back as an empty map, not as null.
std::string EncodeLine(const AnalyticEventData& e) {
    json::Value line = {{"n", e.eventName},
                        {"v", e.value},
                        {"p", e.param ? EncodeParams(*e.param) : json::Value::array()}};
    return line.dump(-1, ' ', false, json::Value::error_handler_t::replace) + "\n";
}

}  // namespace

// ---- CachedEvents ----

CachedEvents::CachedEvents(std::filesystem::path file, size_t limit)
    : file_(std::move(file)), limit_(std::max<size_t>(1, limit)) {
    // Without a path nothing is loaded or written, and Add and Rewrite skip the disk as well.
    if (file_.empty()) return;
    std::ifstream in(file_);
    std::string line;
    size_t bad = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Every line is parsed by itself, so a damaged one costs only its own event and the rest
        // still load.
        try {
            auto tree = json::Value::parse(line);
            events_.push_back({tree.at("n").get<std::string>(), tree.at("v").get<float>(),
                               DecodeParams(tree.at("p"))});
        } catch (const std::exception&) {
            ++bad;  // a line cut short by a crash
        }
    }
    if (bad) eng::Log::Warning("analytics cache: " + std::to_string(bad) + " unreadable lines");
    // Add appends, so the front is the oldest: with a limit of 5000 and 5003 events loaded, the
    // first 3 go.
    if (events_.size() > limit_) {
        eng::Log::Warning("analytics cache: dropped the " +
                          std::to_string(events_.size() - limit_) + " oldest events (limit " +
                          std::to_string(limit_) + ")");
        events_.erase(events_.begin(), events_.begin() + (events_.size() - limit_));
    }
    // A line cut short has no line break at its end, and the next append would be glued to it and
    // become unreadable too. Writing the file anew removes such lines and the events dropped
    // above. If only bad lines were found, Rewrite deletes the file.
    if (bad || !events_.empty()) Rewrite();
}

void CachedEvents::Add(AnalyticEventData event) {
    // The constructor raises the limit to at least 1, so there is an event to pop here. An append
    // cannot remove the first line of a file, hence the full rewrite on this path; below the limit
    // one appended line is enough.
    if (events_.size() >= limit_) {
        events_.pop_front();
        eng::Log::Warning("analytics cache full: dropped the oldest event (limit " +
                          std::to_string(limit_) + ")");
        events_.push_back(std::move(event));
        Rewrite();
        return;
    }
    // The file is opened and closed for each event, so it is on its way to disk before the next
    // push. If it cannot be opened, the event is still kept in memory for this run.
    if (!file_.empty()) {
        std::ofstream out(file_, std::ios::app | std::ios::binary);
        out << EncodeLine(event);
        if (!out) eng::Log::Warning("analytics cache: cannot write " + file_.filename().string());
    }
    events_.push_back(std::move(event));
}

// Hands the events over oldest first and leaves the cache empty before the caller sends the first
// one. A sink may therefore call Add from inside its sending loop without disturbing the list it
// walks.
std::vector<AnalyticEventData> CachedEvents::TakeAll() {
    std::vector<AnalyticEventData> out(std::make_move_iterator(events_.begin()),
                                       std::make_move_iterator(events_.end()));
    // Moving from the elements leaves them in the deque as hollow events; they must go before
    // Rewrite, which would otherwise save them instead of deleting the file.
    events_.clear();
    Rewrite();
    return out;
}

// Makes the file match events_. No events means no file, and removing one that does not exist is
// no error.
void CachedEvents::Rewrite() {
    if (file_.empty()) return;
    std::error_code ec;
    if (events_.empty()) {
        std::filesystem::remove(file_, ec);
        return;
    }
    // Whole or not at all: a crash mid-write leaves the previous file.
    auto tmp = file_;
    // The suffix is added to the file name itself, so the temporary file lies in the same
    // directory and the rename need not cross file systems.
    tmp += ".tmp";
    {
        // The inner scope closes the stream, and so flushes it, before the rename. On a failed
        // write the function returns early and the previous file stays in place.
        std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
        for (const auto& e : events_) out << EncodeLine(e);
        if (!out) {
            eng::Log::Warning("analytics cache: cannot write " + tmp.filename().string());
            return;
        }
    }
    std::filesystem::rename(tmp, file_, ec);
}

// ---- the logging sink ----

void AnalyticEventMock::PushEvent(const std::string& eventName, float value,
                                  const AnalyticParamsRef& params) {
    // The line is built only when the log keeps it (the release filter drops information).
    if (IsDisable || eng::Log::Filter() > eng::LogLevel::Info) return;
    eng::Log::Info("AnalyticMockEvent " + eventName + ": " +
                   (params ? params->ToJson() : json::Value::object())
                       .dump(-1, ' ', false, json::Value::error_handler_t::replace));
}

void AnalyticEventMock::SetUserProperty(const std::string& name, const std::string& value) {
    if (IsDisable) return;
    eng::Log::Info("AnalyticMock SetUserProperty: " + name + "; " + value);
}

// ---- social app events ----

SocialAnalyticEvent::SocialAnalyticEvent(std::shared_ptr<ISocialService> service,
                                         std::filesystem::path cacheFile)
    : m_Service(std::move(service)), m_ListCachedEvents(std::move(cacheFile)) {}

// A disabled sink returns before the readiness test, so it does not fill the cache either. A null
// map reaches the service as an empty one.
void SocialAnalyticEvent::PushEvent(const std::string& eventName, float value,
                                    const AnalyticParamsRef& params) {
    if (IsDisable) return;
    if (!IsReady()) {
        m_ListCachedEvents.Add({eventName, value, params});
        eng::Log::Info("social app events not ready: kept " + eventName);
        return;
    }
    eng::Log::Info("social app event " + eventName + " " + std::to_string(value));
    m_Service->LogAppEvent(eventName, value, params ? *params : AnalyticParams());
}

void SocialAnalyticEvent::PushCachedEvents() {
    if (IsDisable || !IsReady() || m_ListCachedEvents.empty()) return;
    eng::Log::Info("social app events: sending " + std::to_string(m_ListCachedEvents.size()) +
                   " kept events");
    // PushEvent tests readiness again for each event, so if the service drops out midway the
    // remaining ones return to the cache in their old order.
    for (auto& e : m_ListCachedEvents.TakeAll()) PushEvent(e.eventName, e.value, e.param);
}

// ---- app analytics ----

AppAnalyticModule::AppAnalyticModule(std::shared_ptr<ISetUpSdkService> setUp,
                                     std::shared_ptr<IAppAnalyticsService> service,
                                     std::vector<std::string> ignoredEvents,
                                     std::filesystem::path cacheFile)
    : m_AppAnalyticSDK(std::move(setUp)),
      m_Service(std::move(service)),
      m_ListIgnoredEvent(std::move(ignoredEvents)),
      m_ListCachedEvents(std::move(cacheFile)) {}

// Readiness comes from the set-up service alone. Without one the sink stays unready and keeps
// collecting; with one that is ready but no m_Service, events are taken and go nowhere.
bool AppAnalyticModule::IsReady() const {
    return m_AppAnalyticSDK && m_AppAnalyticSDK->IsReady();
}

// For example "play-level 2" becomes "play_level_2".
std::string AppAnalyticModule::ServiceEventName(const std::string& name) {
    std::string out = name;
    std::replace(out.begin(), out.end(), ' ', '_');
    std::replace(out.begin(), out.end(), '-', '_');
    return out;
}

void AppAnalyticModule::PushEvent(const std::string& eventName, float value,
                                  const AnalyticParamsRef& params) {
    if (IsDisable) return;
    if (!IsReady()) {
        // The original name is cached, so the ignore list and the renaming are applied when the
        // event is replayed.
        m_ListCachedEvents.Add({eventName, value, params});
        eng::Log::Info("app analytics not ready: kept " + eventName);
        return;
    }
    // The list is compared with the name as pushed, before spaces and hyphens are replaced.
    if (Contains(m_ListIgnoredEvent, eventName)) return;
    const std::string name = ServiceEventName(eventName);
    // An int32 "level" takes the place of the value: value 1 with level 7 is sent as 7.0. A level
    // of another type leaves the value alone. The level is still sent as a parameter of its own
    // below.
    if (params)
        if (const auto* level = params->Find("level"))
            if (const auto* asInt = std::get_if<int32_t>(level)) value = static_cast<float>(*asInt);
    std::vector<IAppAnalyticsService::Param> list;
    // Two extra places for the value and the currency, which come ahead of the event's own
    // parameters.
    list.reserve((params ? params->size() : 0) + 2);
    list.push_back({IAppAnalyticsService::PARAM_VALUE, static_cast<double>(value)});
    list.push_back({IAppAnalyticsService::PARAM_CURRENCY, std::string("USD")});
    if (params) {
        for (const auto& [key, v] : *params) {
            // The six stored types are narrowed to the three used here: int32 3 becomes int64 3,
            // float 0.5 becomes double 0.5, true becomes 1, and strings pass unchanged.
            std::visit(
                [&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, bool>)
                        list.push_back({key, int64_t{x ? 1 : 0}});
                    else if constexpr (std::is_integral_v<T>)
                        list.push_back({key, static_cast<int64_t>(x)});
                    else if constexpr (std::is_floating_point_v<T>)
                        list.push_back({key, static_cast<double>(x)});
                    else
                        list.push_back({key, x});
                },
                v);
        }
    }
    if (m_Service) m_Service->LogEvent(name, list);
}

void AppAnalyticModule::PushCachedEvents() {
    if (IsDisable) return;
    // While the service is not ready every event would go straight back, in the same order:
    // leave them where they are instead of rebuilding the cache on every push.
    if (!IsReady()) return;
    if (!m_ListCachedEvents.empty()) {
        eng::Log::Info("app analytics: sending " + std::to_string(m_ListCachedEvents.size()) +
                       " kept events");
        for (auto& e : m_ListCachedEvents.TakeAll()) PushEvent(e.eventName, e.value, e.param);
    }
    if (!m_CacheSetProperty.empty()) {
        eng::Log::Info("app analytics: setting " + std::to_string(m_CacheSetProperty.size()) +
                       " kept user properties");
        // SetUserProperty may write to m_CacheSetProperty again, so the loop walks a separate map.
        // The clear is needed because a moved-from map is not guaranteed to be empty.
        auto copy = std::move(m_CacheSetProperty);
        m_CacheSetProperty.clear();
        for (const auto& [name, value] : copy) SetUserProperty(name, value);
    }
}

void AppAnalyticModule::SetUserProperty(const std::string& name, const std::string& value) {
    if (IsDisable) return;
    if (IsReady()) {
        if (m_Service) m_Service->SetUserProperty(name, value);
        return;
    }
    // The last value set for a name wins. Unlike events, these are held in memory only and do not
    // outlast the run.
    m_CacheSetProperty[name] = value;
}

// An empty id stands for "none", whether the service is absent or reports an error. Without a
// service the callback runs before this function returns. The lambda captures the callback but not
// the module, so a late answer does not depend on the module still existing.
void AppAnalyticModule::RequestAppInstanceID(std::function<void(std::string)> callback) {
    if (!m_Service) {
        eng::Log::Info("no app-analytics service: the app instance id is empty");
        if (callback) callback("");
        return;
    }
    m_Service->GetAppInstanceId([callback](std::string id, std::string error) {
        if (!error.empty()) {
            eng::Log::Error("app instance id: " + error);
            id.clear();
        }
        if (callback) callback(std::move(id));
    });
}

// ---- attribution ----

AttributionAnalyticModule::AttributionAnalyticModule(
    std::shared_ptr<IAttributionService> service,
    std::shared_ptr<std::map<std::string, std::string>> dictEvent)
    : DictEvent(std::move(dictEvent)), m_Service(std::move(service)) {}

// DictEvent works as a filter: an event without an entry is dropped silently, and one with an
// entry is sent under the mapped token. The parameters are not used. The value counts as revenue
// only for names in m_ListEventRev: 0.99 is then logged as "__Rev:0.990000", while for other
// events the revenue stays unset rather than 0.
void AttributionAnalyticModule::PushEvent(const std::string& eventName, float value,
                                          const AnalyticParamsRef&) {
    if (IsDisable || !DictEvent) return;
    auto it = DictEvent->find(eventName);
    if (it == DictEvent->end()) return;
    std::optional<double> revenue;
    std::string revText;
    if (Contains(m_ListEventRev, eventName)) {
        revenue = value;
        revText = "__Rev:" + std::to_string(value);
    }
    if (m_Service) m_Service->TrackEvent(it->second, revenue);
    // The event's token stays out of the log.
    eng::Log::Info("attribution event " + eventName + revText);
}

void AttributionAnalyticModule::InitAttribution(const std::string& androidID,
                                                const std::string& iosID, bool android,
                                                bool sandbox) {
    const std::string& token = android ? androidID : iosID;
    // An empty token counts as blank too, since all_of is true for an empty range. The unsigned
    // char matters because isspace is undefined for negative values. The result only chooses the
    // log text, which keeps the token itself out of the log.
    const bool blank =
        std::all_of(token.begin(), token.end(), [](unsigned char c) { return std::isspace(c); });
    eng::Log::Info(std::string("attribution app token: ") + (blank ? "null" : "set"));
    IAttributionService::StartSettings settings;
    settings.appToken = token;
    settings.sandbox = sandbox;
    // The service is started before sharing is enabled and its version is read.
    if (m_Service) m_Service->Start(settings);
    EnableThirdPartySharing();
    if (m_Service) eng::Log::Info("attribution SDK version " + m_Service->SdkVersion());
}

void AttributionAnalyticModule::EnableThirdPartySharing() {
    if (m_Service) m_Service->EnableThirdPartySharing();
    eng::Log::Info("attribution: third-party sharing enabled");
}

}  // namespace Qor
