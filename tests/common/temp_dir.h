// A scratch folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // A fresh name, made by this very call: mkdtemp's promise, on every system.
        std::random_device seed;
        std::mt19937_64 names(seed());
        for (;;) {
            path = std::filesystem::temp_directory_path() / ("dgsetup-" + std::to_string(names() % 1000000000));
            if (std::filesystem::create_directory(path)) break;
        }
    }
    // Not thrown over: on Windows a file the program left open (it ends
    // without closing when a test stops it midway) cannot be removed yet.
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// A scratch folder that is also the working folder while it lives.
struct WorkingTempDir : TempDir {
    std::filesystem::path previous = std::filesystem::current_path();
    WorkingTempDir() { std::filesystem::current_path(path); }
    ~WorkingTempDir() { std::filesystem::current_path(previous); }
};
