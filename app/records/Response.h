#pragma once
// The envelope every backend answer carries. The client decides success by the HTTP status alone,
// so these two texts are kept only for logs and for the server to fill in.
//
// Records here are plain structs plus one static Describe(v, self) listing their JSON members in
// wire order; the JSON service (app/core/json) uses that list both to write and to read.
#include <optional>
#include <string>

namespace Qor {

struct Response {
    std::optional<std::string> statusCode;  // the backend's own code as text, e.g. "200"
    std::optional<std::string> messenger;   // the backend's message

    static void Describe(auto& v, auto& self) {
        v.Field("statusCode", self.statusCode);
        v.Field("messenger", self.messenger);
    }
};

// An answer whose payload is one member `data` of type D (null when the backend sent none).
template <class D>
struct DataResponse : Response {
    std::optional<D> data;

    static void Describe(auto& v, auto& self) {
        Response::Describe(v, self);
        v.Field("data", self.data);
    }
};

}  // namespace Qor
