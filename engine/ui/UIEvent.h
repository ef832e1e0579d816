#pragma once
// A list of listeners raised together, as widgets expose their events (a button's onClick, an
// input field's onValueChanged). Listeners added or removed while it is being raised take effect
// from the next raise. Main thread only.
//
//   button.onClick.AddListener([this] { Close(); });
//   field.onValueChanged.AddListener([](const std::string& text) { ... });
#include <functional>
#include <memory>
#include <vector>

namespace eng {

template <class... Args>
class UIEvent {
public:
    using Listener = std::function<void(Args...)>;

    // Returns an id for RemoveListener.
    int AddListener(Listener listener) {
        int id = ++lastId_;
        entries_.push_back({id, std::make_shared<Listener>(std::move(listener))});
        return id;
    }
    void RemoveListener(int id) {
        std::erase_if(entries_, [id](const Entry& e) { return e.id == id; });
    }
    void RemoveAllListeners() { entries_.clear(); }
    size_t listenerCount() const { return entries_.size(); }

    void Invoke(Args... args) {
        auto snapshot = entries_;  // a listener may change the list
        for (auto& e : snapshot) (*e.fn)(args...);
    }

private:
    struct Entry {
        int id;
        std::shared_ptr<Listener> fn;
    };
    std::vector<Entry> entries_;
    int lastId_ = 0;
};

}  // namespace eng
