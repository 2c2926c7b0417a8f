// A scratch folder per test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dgsetup-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// A scratch folder that is also the working folder while it lives.
struct WorkingTempDir : TempDir {
    std::filesystem::path previous = std::filesystem::current_path();
    WorkingTempDir() { std::filesystem::current_path(path); }
    ~WorkingTempDir() { std::filesystem::current_path(previous); }
};
