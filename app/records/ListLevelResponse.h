#pragma once
// Answer to a catalogue page request.
#include <cstdint>

#include "app/records/LevelResponseData.h"
#include "app/records/Response.h"

namespace Qor {

struct ListLevelResponseData {
    int32_t count = 0;  // rows the backend reports; not used by the client
    LevelList rows;     // the page's levels in the backend's order (a null element stays null)

    static void Describe(auto& v, auto& self) {
        v.Field("count", self.count);
        v.Field("rows", self.rows);
    }
};

using ListLevelResponse = DataResponse<ListLevelResponseData>;

}  // namespace Qor
