// Driving the external sort in tests: putting items, reading them back, reading the run file, finding run files.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "insertion_sort.h"
#include "ntx_fixture.h"

namespace ntxtest {

inline std::vector<Item> expected_order(std::vector<Item> items) {
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        const int c = std::memcmp(a.key.data(), b.key.data(), a.key.size());
        return c != 0 ? c < 0 : a.recno < b.recno;
    });
    return items;
}

// Two item sequences agree; otherwise says where they part (not the whole sequences).
inline testing::AssertionResult same_items(const std::vector<Item> &got, const std::vector<Item> &wanted) {
    std::size_t at = 0;
    while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
    if (at == got.size() && at == wanted.size()) return testing::AssertionSuccess();
    auto shown = [](const std::vector<Item> &items, std::size_t k) {
        return k < items.size() ? "\"" + items[k].key + "\" #" + std::to_string(items[k].recno) : std::string("none");
    };
    return testing::AssertionFailure() << got.size() << " items for " << wanted.size() << "; item " << at << " is "
                                       << shown(got, at) << " for " << shown(wanted, at);
}

inline Item item_of(const char *bytes, int key_length) {
    int32_t recno;
    std::memcpy(&recno, bytes + key_length, 4);
    return {std::string(bytes, static_cast<std::size_t>(key_length)), recno};
}

// Rewinds the stream and gives what it hands out, with the given next step.
template <typename Rewind, typename Next>
std::vector<Item> hand_out(Sort_stream *stream, Rewind rewind, Next next) {
    rewind(stream);
    std::vector<Item> output;
    while (!stream->end) {
        next(stream);
        if (!stream->end) output.push_back(item_of(stream->current, stream->key_length));
    }
    return output;
}
inline std::vector<Item> hand_out(Sort_stream *stream) { return hand_out(stream, Sort_rewind, Sort_next); }

// Puts the items in the given order, finishes as the build does, and gives
// back what the stream hands out; a fan-in above 0 is the sort's for this
// stream. With `kept` the stream is left to the caller to free.
inline std::vector<Item> sort_items(const std::vector<Item> &input, int key_length, int fan_in = 0,
                                    Sort_stream **kept = nullptr) {
    const int defaults = Sort_fan_in;
    if (fan_in > 0) Sort_fan_in = fan_in;
    Sort_stream *stream = nullptr;
    Sort_init(&stream, static_cast<int32_t>(input.size()), key_length);
    Sort_fan_in = defaults;
    for (const Item &item : input) Sort_put(stream, item.key.data(), &item.recno);
    stream->position = static_cast<int16_t>(stream->position - 1);
    if (stream->position >= 0) sort_flush(stream);
    std::vector<Item> output = hand_out(stream);
    if (kept != nullptr) {
        *kept = stream;
    } else {
        Sort_free(&stream);
    }
    return output;
}

// The same through the earlier insertion merge.
inline std::vector<Item> insertion_sort_items(const std::vector<Item> &input, int key_length,
                                              Sort_stream **kept = nullptr) {
    Sort_stream *stream = nullptr;
    insertion::init(&stream, static_cast<int32_t>(input.size()), key_length);
    for (const Item &item : input) insertion::put(stream, item.key.data(), &item.recno);
    stream->position = static_cast<int16_t>(stream->position - 1);
    if (stream->position >= 0) insertion::flush(stream);
    std::vector<Item> output = hand_out(stream, insertion::rewind, insertion::next);
    if (kept != nullptr) {
        *kept = stream;
    } else {
        Sort_free(&stream);
    }
    return output;
}

// Every item of an open run file, in file order.
inline std::vector<Item> read_items(int fd, int key_length) {
    std::vector<Item> items;
    std::vector<char> item(static_cast<std::size_t>(key_length) + 4);
    for (off_t at = 0; ::pread(fd, item.data(), item.size(), at) == static_cast<ssize_t>(item.size());
         at += static_cast<off_t>(item.size())) {
        items.push_back(item_of(item.data(), key_length));
    }
    return items;
}

// Names of the sort's run files ("tmp", six characters, ".srt") in a folder.
inline std::vector<std::string> run_files_in(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() == 13 && name.compare(0, 3, "tmp") == 0 && name.compare(9, 4, ".srt") == 0) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace ntxtest
