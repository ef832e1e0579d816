#pragma once
// A toast: a small message shown over everything for a moment. Hidden means inactive.
#include "app/core/_BaseBehaviour.h"

namespace Qor {

class BaseToast : public _BaseBehaviour {
public:
    bool IsShowing() const { return m_IsShowing; }
    virtual void Show();
    virtual void Hide();

protected:
    bool m_IsShowing = false;
};

}  // namespace Qor
