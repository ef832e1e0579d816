#pragma once
// Readable full names of C++ types ("Qor::ScreenHome"), used where a type stands in for a text
// key (the create cache of BaseBehaviour) and in log lines.
#include <string>
#include <typeinfo>

namespace Qor {

std::string DemangledName(const std::type_info& type);

template <class T>
const std::string& TypeFullName() {
    static const std::string name = DemangledName(typeid(T));
    return name;
}

}  // namespace Qor
