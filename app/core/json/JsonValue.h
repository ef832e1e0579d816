#pragma once
// The JSON tree the service works with (keys keep their insertion order) and the error a typed
// read raises inside the service. ReadError never leaves IJsonService: FromJson turns it into
// an empty result with a message.
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace Qor::json {

using Value = nlohmann::ordered_json;

class ReadError : public std::runtime_error {
public:
    explicit ReadError(const std::string& what) : std::runtime_error(what) {}
    // Where in the document: "data.rows[3].level".
    const std::string& path() const { return path_; }
    void PrependKey(const std::string& key) {
        path_ = path_.empty() ? key : key + (path_[0] == '[' ? "" : ".") + path_;
    }
    void PrependIndex(size_t index) {
        path_ = "[" + std::to_string(index) + "]" + (path_.empty() || path_[0] == '[' ? "" : ".") +
                path_;
    }

private:
    std::string path_;
};

}  // namespace Qor::json
