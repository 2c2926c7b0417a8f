// Setting the environment variables the programs read, on every system.
#pragma once

#include <cstdlib>

inline void setVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// Windows has no empty variables: an empty value removes it there too.
inline void unsetVariable(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}
