#pragma once
// Base of the items of a selection group (swatches, size items): one flag, set through
// SetChoose so that derived items can change their look with it. Main thread only.
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class ChooseUI : public _BaseBehaviour {
public:
    bool isChoose = false;

    virtual void SetChoose(bool choose) { isChoose = choose; }
};

}  // namespace Qor
