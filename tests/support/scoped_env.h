#pragma once
// Sets and unsets environment variables for a test, and puts back what each held before (or its
// absence) when it goes, so that no later test, in any order, sees a test's environment.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class scoped_env_t {
public:
    scoped_env_t() = default;
    scoped_env_t(const scoped_env_t&) = delete;
    scoped_env_t& operator=(const scoped_env_t&) = delete;
    ~scoped_env_t() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

    void set(const std::string& name, const std::string& value) {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        remember(name);
        unsetenv(name.c_str());
    }

private:
    // Only the value before the first change counts.
    void remember(const std::string& name) {
        for (const auto& [saved_name, value] : saved_)
            if (saved_name == name)
                return;
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
