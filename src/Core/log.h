#pragma once
// The log interface. Nothing is written through it: the console log discards every entry.
#include <string>

class log_t {
public:
    virtual void write(const char* entry) = 0;
    virtual ~log_t() = default;

protected:
    std::string name_;
};

class console_log_t : public log_t {
public:
    void write(const char*) override {}
};

extern console_log_t console_log;
