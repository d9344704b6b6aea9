#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace veltaro {

// What a free function that can fail returns: its value, or why there is none. The reason is a
// text ready to show (an operation that failed) or, where the fault is in the input, the problem
// as data. Objects follow Qt instead: a bool, or a status, and errorString().
template <typename T = std::monostate, typename E = QString> class Result {
public:
    Result() requires std::is_same_v<T, std::monostate>
    = default;
    Result(T value) // NOLINT(google-explicit-constructor): a value is a result, as for optional
        : m_state(std::in_place_index<0>, std::move(value)) {}

    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    // As for std::optional, reading the value of a failed result (or the error of a successful
    // one) is the caller's fault, not an exception.
    explicit operator bool() const noexcept { return m_state.index() == 0; }
    const T &operator*() const noexcept { return *std::get_if<0>(&m_state); }
    T &operator*() noexcept { return *std::get_if<0>(&m_state); }
    const T *operator->() const noexcept { return std::get_if<0>(&m_state); }
    const E &error() const noexcept { return *std::get_if<1>(&m_state); }

private:
    Result(std::in_place_index_t<1> index, E error)
        : m_state(index, std::move(error)) {}

    std::variant<T, E> m_state;
};

} // namespace veltaro
