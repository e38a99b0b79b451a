#pragma once
// Hashes for values whose == compares field by field, so a `std::hash` specialisation reads as the
// list of its fields: `return Hashing::combine(edge.to, edge.how, edge.at);`.
//
// `Hashing::of` hashes one field the way == compares it: a double with 0.0 and -0.0 alike (NaN
// equals nothing, so its hash does not matter), an optional by presence and then its value, a
// vector by its length and its elements in order, anything else through its `std::hash`. `combine`
// folds the fields' hashes in order, so equal values hash equal and the same texts in swapped
// fields usually do not.
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace Hashing {

// Folds `value` into `seed`; folding the same values in another order gives another seed.
constexpr void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Declared together first, so each one finds the others whatever it holds.
template <class T>
std::size_t of(const T& value);
inline std::size_t of(double value);
template <class T>
std::size_t of(const std::optional<T>& value);
template <class T>
std::size_t of(const std::vector<T>& values);

template <class... Fields>
std::size_t combine(const Fields&... fields) {
    std::size_t seed = 0;
    (mix(seed, of(fields)), ...);
    return seed;
}

template <class T>
std::size_t of(const T& value) {
    return std::hash<T>{}(value);
}

inline std::size_t of(double value) { return std::hash<double>{}(value == 0 ? 0.0 : value); }

template <class T>
std::size_t of(const std::optional<T>& value) {
    return value ? combine(true, *value) : combine(false);
}

template <class T>
std::size_t of(const std::vector<T>& values) {
    auto seed = of(values.size());
    for (const auto& value : values) mix(seed, of(value));
    return seed;
}

}
