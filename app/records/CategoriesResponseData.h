#pragma once
// One catalogue category, and the answer listing them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/Response.h"

namespace Qor {

struct CategoriesResponseData {
    int32_t id = 0;
    std::optional<std::string> code;  // the key categories are compared by; "categoryCode" query
    std::optional<std::string> name;  // title of the category button
    std::optional<std::string> description;
    int32_t status = 0;

    bool operator==(const CategoriesResponseData&) const = default;

    static void Describe(auto& v, auto& self) {
        v.Field("id", self.id);
        v.Field("code", self.code);
        v.Field("name", self.name);
        v.Field("description", self.description);
        v.Field("status", self.status);
    }
};

struct ListCategoriesResponseData {
    int32_t count = 0;  // not used by the client
    std::vector<CategoriesResponseData> rows;

    static void Describe(auto& v, auto& self) {
        v.Field("count", self.count);
        v.Field("rows", self.rows);
    }
};

using ListCategoriesResponse = DataResponse<ListCategoriesResponseData>;

}  // namespace Qor
