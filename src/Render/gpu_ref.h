#pragma once
// One counted reference to a device object or data buffer: copies add a reference, destruction and
// reset release it. Objects outlive their device, so a holder may be dropped after device shutdown.
#include <utility>

template <class T>
class gpu_ref {
public:
    gpu_ref() = default;
    // Takes over the caller's reference.
    explicit gpu_ref(T* adopted) : object_(adopted) {}
    gpu_ref(const gpu_ref& other) : object_(other.object_) {
        if (object_)
            object_->add_ref();
    }
    gpu_ref(gpu_ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    gpu_ref& operator=(gpu_ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~gpu_ref() { reset(); }

    // Releases the held reference and takes over `adopted`'s.
    void reset(T* adopted = nullptr) {
        T* old = std::exchange(object_, adopted);
        if (old)
            old->release();
    }
    // For a creation call's out-parameter: releases what is held first.
    T** put() {
        reset();
        return &object_;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    friend bool operator==(const gpu_ref& a, const gpu_ref& b) { return a.object_ == b.object_; }

private:
    T* object_ = nullptr;
};
