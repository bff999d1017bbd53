// An environment variable set, or unset with nullptr, for as long as the object
// lives; the old value comes back after.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

struct EnvSetting {
    std::string name;
    std::optional<std::string> old;

    EnvSetting(std::string n, const char* value) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }
    ~EnvSetting() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;
};
