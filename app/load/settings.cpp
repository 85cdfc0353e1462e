// Reading the settings file and the environment.
#include "app/load/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace app {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The whole file, or nothing when it cannot be opened; `private_file` tells
// whether only its owner may read it.
std::optional<std::string> read_settings_file(const std::string &path, bool &private_file) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    private_file = fstat(fd, &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) == 0;
    std::string content;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return content;
}

std::optional<std::string> environment(const char *name) {
    const char *value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::string settings_path() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/veskar/veskar.conf";
    const char *home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.config/veskar/veskar.conf";
}

Settings load_settings() {
    Settings settings;
    const std::string path = settings_path();
    bool private_file = false;
    if (const std::optional<std::string> content = read_settings_file(path, private_file)) {
        std::string_view rest = *content;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            const auto equals = line.find('=');
            if (trimmed(line).empty() || trimmed(line).front() == '#' || equals == std::string_view::npos) continue;
            const std::string_view name = trimmed(line.substr(0, equals));
            const std::string value(line.substr(equals + 1));
            if (name == "BaseDefault") {
                settings.BaseDefault = value;
            } else if (name == "AllTypes") {
                const std::string_view flag = trimmed(value);
                if (flag == "1" || flag == "0") {
                    settings.AllTypes = flag == "1";
                } else {
                    settings.warnings.push_back("AllTypes in " + path + " is ignored: it must be 1 or 0");
                }
            } else if (name == "UidDefault") {
                if (private_file) {
                    settings.UidDefault = value;
                } else {
                    settings.warnings.push_back("UidDefault in " + path +
                                                " is ignored: others may read the file (chmod 600 it)");
                }
            }
        }
    }
    if (auto base = environment("VESKAR_BASE")) settings.BaseDefault = std::move(base);
    if (auto uid = environment("VESKAR_UID")) settings.UidDefault = std::move(uid);
    return settings;
}

}  // namespace app
