#pragma once
// A byte flag that a worker may read while the main thread writes it (the rewind's snapshot job copies
// it while the HUD clears it): relaxed atomic loads and stores, so the two never race, and copied
// like a plain flag. The order of other memory is not its business.
#include <atomic>
#include <cstdint>

class relaxed_flag_t {
public:
    relaxed_flag_t(bool v = false) : value_(v ? 1 : 0) {}
    relaxed_flag_t(const relaxed_flag_t& other) : value_(other.load()) {}
    relaxed_flag_t& operator=(const relaxed_flag_t& other) {
        store(other.load());
        return *this;
    }
    relaxed_flag_t& operator=(bool v) {
        store(v ? 1 : 0);
        return *this;
    }
    operator bool() const { return load() != 0; }
    bool operator==(const relaxed_flag_t& other) const { return load() == other.load(); }

    uint8_t load() const { return value_.load(std::memory_order_relaxed); }
    void store(uint8_t v) { value_.store(v, std::memory_order_relaxed); }

private:
    std::atomic<uint8_t> value_;
};
