#pragma once
// A counted reference to a function of the script module. The module can be built again (tests do) while
// an entity still holds one of its functions; the reference keeps that function alive, so a call never
// runs a freed function. The engine lets go of a function that is still referenced when it shuts down,
// and the last release frees it, so holders may outlive the engine.
#include <angelscript.h>

#include <utility>

class script_function_ref_t {
public:
    script_function_ref_t() = default;
    explicit script_function_ref_t(AngelScript::asIScriptFunction* f) : f_(f) {
        if (f_)
            f_->AddRef();
    }
    script_function_ref_t(const script_function_ref_t& o) : script_function_ref_t(o.f_) {}
    script_function_ref_t(script_function_ref_t&& o) noexcept : f_(std::exchange(o.f_, nullptr)) {}
    script_function_ref_t& operator=(script_function_ref_t o) noexcept {
        std::swap(f_, o.f_);
        return *this;
    }
    ~script_function_ref_t() {
        if (f_)
            f_->Release();
    }

    AngelScript::asIScriptFunction* get() const { return f_; }
    explicit operator bool() const { return f_ != nullptr; }

private:
    AngelScript::asIScriptFunction* f_ = nullptr;
};
