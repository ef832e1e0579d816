#pragma once
// The two key-value stores, as the player record needs them. The services hub binds the stores
// and registers itself under this interface (Controllers), so this layer reads them without
// knowing the hub, which builds on it.
#include "app/state/data/IDataService.h"

namespace Qor {

class IDataStores {
public:
    virtual ~IDataStores() = default;
    virtual IDataService& DataNormal() = 0;
    virtual IDataService& DataSecure() = 0;
    // Flushes both stores to disk (with what the hub keeps in them itself).
    virtual void SaveData() = 0;
};

}  // namespace Qor
