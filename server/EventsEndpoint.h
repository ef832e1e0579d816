#pragma once
// POST /api/analytics/events: batches of analytics events from the application's app-analytics
// service. A batch is checked whole before anything is stored; one bad event refuses the batch
// (4xx with the error envelope) and stores nothing. A batch whose key was stored before answers
// 200 again with "duplicate": true, so a client that lost an answer can send it again safely.
// Thread-safe.
//
//   {"batchId": "<16-64 of A-Z a-z 0-9 _ ->", "appInstanceId": "<optional, up to 128>",
//    "events": [{"name": "play_level", "value": 1, "timeMs": 1700000000000,
//                "params": {"level": 3, "count": 1, "Dx": 1, "Dy": 1}}]}
#include <string_view>

#include "server/Api.h"
#include "server/EventsStore.h"

namespace sbserver {

inline constexpr size_t kMaxEventsBodyBytes = size_t{1} << 20;
inline constexpr size_t kMaxEventsPerBatch = 1000;
inline constexpr size_t kMaxEventParams = 50;
inline constexpr size_t kMaxEventNameBytes = 100;
inline constexpr size_t kMaxParamTextBytes = 500;

class EventsEndpoint {
public:
    EventsEndpoint(const Api& api, EventsStore& store) : api_(api), store_(store) {}

    Reply Post(std::string_view body);

private:
    const Api& api_;
    EventsStore& store_;
    Qor::JsonService json_;
};

}  // namespace sbserver
