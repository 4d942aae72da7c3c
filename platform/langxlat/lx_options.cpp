// The translation options of the process: each option value loaded with LoadTrans holds the
// tables of its two code sets until it has been unloaded as often as loaded.  Conversions
// take a reference to the tables they use, so an unload by one connection never pulls them
// from under another.  The codecs of a code set are shared between the options that name it.
#include "lx_internal.h"

#include <map>
#include <utility>

namespace lx {

namespace {

struct loaded {
    std::shared_ptr<option_tables> tables;
    int32_t loads = 0;
};

// Guards both tables; held while a load reads its files.
std::mutex table_lock;

std::map<uint32_t, loaded> &option_table()
{
    static std::map<uint32_t, loaded> table;
    return table;
}

std::map<std::pair<std::string, uint16_t>, std::weak_ptr<codec>> &codec_cache()
{
    static std::map<std::pair<std::string, uint16_t>, std::weak_ptr<codec>> cache;
    return cache;
}

// Under the table lock.
std::shared_ptr<codec> codec_of(uint16_t number, const std::string &folder)
{
    auto &cache = codec_cache();
    const auto key = std::make_pair(folder, number);
    if (auto it = cache.find(key); it != cache.end()) {
        if (auto alive = it->second.lock())
            return alive;
        cache.erase(it);
    }
    auto made = make_codec(number, folder);
    if (made != nullptr)
        cache[key] = made;
    return made;
}

std::shared_ptr<option_tables> build(uint32_t option, const std::string &folder)
{
    const auto high = static_cast<uint16_t>(option >> 16);
    const auto low = static_cast<uint16_t>(option & 0xFFFF);
    // Wide text is always the low half of an option.
    if (high == cs_none || low == cs_none || high == cs_utf16)
        return nullptr;
    auto t = std::make_shared<option_tables>();
    t->option = option;
    if (high == low) {
        // Equal code sets: text is copied as it stands.
        return t;
    }
    if (low != cs_utf16) {
        t->high_to_low = open_direct(high, low, folder);
        t->low_to_high = open_direct(low, high, folder);
        if (t->high_to_low != nullptr && t->low_to_high != nullptr)
            return t;
    }
    t->high = codec_of(high, folder);
    t->low = codec_of(low, folder);
    if (t->high == nullptr || t->low == nullptr)
        return nullptr;
    return t;
}

} // namespace

std::shared_ptr<const option_tables> find_option(uint32_t option)
{
    if (option == 0) {
        // No option: both halves UTF-8, which needs no files.
        static const auto none = [] {
            auto t = std::make_shared<option_tables>();
            t->high = make_codec(cs_utf8, {});
            t->low = t->high;
            return t;
        }();
        return none;
    }
    std::lock_guard<std::mutex> hold(table_lock);
    auto &table = option_table();
    auto it = table.find(option);
    return it != table.end() ? it->second.tables : nullptr;
}

bool load_option(uint32_t option, const std::string &folder)
{
    if (option == 0)
        return true;
    std::lock_guard<std::mutex> hold(table_lock);
    auto &table = option_table();
    if (auto it = table.find(option); it != table.end()) {
        ++it->second.loads;
        return true;
    }
    auto t = build(option, folder);
    if (t == nullptr)
        return false;
    table[option] = loaded{std::move(t), 1};
    return true;
}

void unload_option(uint32_t option)
{
    std::lock_guard<std::mutex> hold(table_lock);
    auto &table = option_table();
    auto it = table.find(option);
    if (it != table.end() && --it->second.loads <= 0)
        table.erase(it);
}

} // namespace lx
