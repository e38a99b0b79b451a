#pragma once
// Observation of the observable models. A model keeps one `Observers<Property>`, where
// `Property` names its observed properties, and calls `notify` after every assignment of one of
// them; observers registered with `add` are called at once, on the main executor (the model's
// only thread), with the property that changed. An `Observation` ends its observer when it goes,
// and may outlive the model. Observers may read the model, change it and add or end observations
// while they are being called; one ended during a notification is not called after that.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Async {

class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> end) : end_(std::move(end)) {}
    Observation(Observation&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    Observation& operator=(Observation&& other) noexcept {
        if (this != &other) {
            reset();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    ~Observation() { reset(); }
    void reset() {
        if (auto end = std::exchange(end_, nullptr)) end();
    }

private:
    std::function<void()> end_;
};

template <class Property>
class Observers {
public:
    using Observer = std::function<void(Property)>;

    [[nodiscard]] Observation add(Observer observer) {
        auto entry = std::make_shared<Entry>(Entry{std::move(observer), true});
        entries_->push_back(entry);
        std::weak_ptr<std::vector<std::shared_ptr<Entry>>> list = entries_;
        return Observation([list, entry] {
            entry->active = false;
            if (auto entries = list.lock()) std::erase(*entries, entry);
        });
    }

    void notify(Property property) const {
        auto current = *entries_;
        for (const auto& entry : current)
            if (entry->active) entry->observer(property);
    }

private:
    struct Entry {
        Observer observer;
        bool active;
    };
    std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
        std::make_shared<std::vector<std::shared_ptr<Entry>>>();
};

}
