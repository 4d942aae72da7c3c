// Collation weights from the C library's sort keys: each key is split into its passes at
// the separator, the passes' segments are ranked into weights, and runs of characters
// whose order is their code order are folded into one weight with the code-value bit so
// that every pass fits 14 bits.
#include <wchar.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

#include "gen.h"

namespace gen {

namespace {

constexpr int max_passes = 8;
constexpr uint32_t weight_limit = 0x3FFF; // real weights are 2..0x3FFF
constexpr uint16_t code_bit = 0x8000;

// The characters that share one sort key, and their passes.
struct unit {
    std::vector<std::wstring> segments;
    uint32_t low = 0xFFFFFFFFu; // code range of the members
    uint32_t high = 0;
    std::vector<uint32_t> members; // positions in the charset
    int block_pass = -1;           // the pass folded with the code-value bit, or -1
};

std::vector<std::wstring> split(const std::wstring &key)
{
    std::vector<std::wstring> segs(1);
    for (wchar_t c : key) {
        if (c == 1)
            segs.emplace_back();
        else
            segs.back().push_back(c);
    }
    return segs;
}

// The first pass on which two units differ.
int decisive(const unit &a, const unit &b, int passes)
{
    for (int p = 0; p < passes; ++p)
        if (a.segments[p] != b.segments[p])
            return p;
    return passes;
}

size_t distinct_on(const std::vector<unit> &units, int p)
{
    std::vector<const std::wstring *> segs;
    for (const unit &u : units)
        if (!u.segments[p].empty())
            segs.push_back(&u.segments[p]);
    std::sort(segs.begin(), segs.end(), [](auto *a, auto *b) { return *a < *b; });
    return std::unique(segs.begin(), segs.end(), [](auto *a, auto *b) { return *a == *b; }) -
           segs.begin();
}

// Folds runs of at least min_run units that are ordered by code on pass p into one unit.
std::vector<unit> fold(std::vector<unit> units, int p, int passes, size_t min_run)
{
    // First the runs, then the moves: a run looks at the unit before it.
    std::vector<std::pair<size_t, size_t>> runs;
    size_t n = units.size();
    auto foldable = [&](size_t k) {
        return units[k].block_pass < 0 && !units[k].segments[p].empty();
    };
    size_t i = 0;
    while (i < n) {
        // A run: units decided on pass p from their neighbours, non-empty on p, in code
        // order, not folded before.
        size_t j = i;
        if (foldable(i) && (i == 0 || decisive(units[i - 1], units[i], passes) <= p)) {
            while (j + 1 < n && foldable(j + 1) && decisive(units[j], units[j + 1], passes) == p &&
                   units[j].high < units[j + 1].low)
                ++j;
            // The unit after the run must differ from its last member by pass p.
            while (j > i && j + 1 < n && decisive(units[j], units[j + 1], passes) > p)
                --j;
        }
        runs.emplace_back(i, j);
        i = j + 1;
    }
    std::vector<unit> out;
    for (auto [a, b] : runs) {
        if (b - a + 1 >= min_run) {
            unit block = std::move(units[a]);
            block.block_pass = p;
            for (size_t k = a + 1; k <= b; ++k) {
                block.high = std::max(block.high, units[k].high);
                block.members.insert(block.members.end(), units[k].members.begin(),
                                     units[k].members.end());
            }
            out.push_back(std::move(block));
        } else {
            for (size_t k = a; k <= b; ++k)
                out.push_back(std::move(units[k]));
        }
    }
    return out;
}

} // namespace

bool rank_collation(locale_t loc, const charset &cs, collation &out, std::string &err)
{
    // Characters with equal keys tie in the C library and share one unit here.
    std::unordered_map<std::wstring, size_t> by_key;
    std::vector<unit> units;
    std::vector<std::wstring> keys;
    int passes = 1;
    for (size_t i = 0; i < cs.chars.size(); ++i) {
        const character &c = cs.chars[i];
        std::wstring key;
        if (c.ucs == 0) {
            key.push_back(L'\0'); // the terminator sorts first
        } else {
            wchar_t s[2] = {static_cast<wchar_t>(c.ucs), 0};
            wchar_t buf[512];
            size_t n = wcsxfrm_l(buf, s, 512, loc);
            if (n >= 512) {
                err = "sort key too long";
                return false;
            }
            key.assign(buf, n);
        }
        auto [it, fresh] = by_key.emplace(key, units.size());
        if (fresh) {
            unit u;
            u.segments = split(key);
            passes = std::max(passes, static_cast<int>(u.segments.size()));
            units.push_back(std::move(u));
            keys.push_back(key);
        }
        unit &u = units[it->second];
        u.members.push_back(static_cast<uint32_t>(i));
        u.low = std::min(u.low, c.wc);
        u.high = std::max(u.high, c.wc);
    }
    if (passes > max_passes) {
        err = "more passes than the format holds";
        return false;
    }
    for (unit &u : units)
        u.segments.resize(static_cast<size_t>(passes));
    std::vector<size_t> order(units.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<unit> sorted;
    sorted.reserve(units.size());
    for (size_t i : order)
        sorted.push_back(std::move(units[i]));

    // Each pass in turn: fold longer runs first, shorter ones only while it does not fit.
    for (int p = 0; p < passes; ++p) {
        for (size_t min_run : {size_t{256}, size_t{64}, size_t{16}, size_t{4}, size_t{2}}) {
            if (distinct_on(sorted, p) <= weight_limit - 1)
                break;
            sorted = fold(std::move(sorted), p, passes, min_run);
        }
        if (distinct_on(sorted, p) > weight_limit - 1) {
            err = "pass " + std::to_string(p + 1) + " does not fit 14 bits";
            return false;
        }
    }

    // Ranks per pass: 1 for an empty segment, 2.. in segment order.
    std::vector<std::vector<uint16_t>> unit_weights(sorted.size(), std::vector<uint16_t>(static_cast<size_t>(passes)));
    out.max_weight = 2;
    for (int p = 0; p < passes; ++p) {
        std::map<std::wstring, uint16_t> rank;
        for (const unit &u : sorted)
            if (!u.segments[p].empty())
                rank.emplace(u.segments[p], 0);
        uint16_t next = 2;
        for (auto &[seg, w] : rank)
            w = next++;
        out.max_weight = std::max<uint32_t>(out.max_weight, next - 1u);
        for (size_t k = 0; k < sorted.size(); ++k) {
            const unit &u = sorted[k];
            uint16_t w = u.segments[p].empty() ? 1 : rank.at(u.segments[p]);
            if (u.block_pass == p)
                w |= code_bit;
            unit_weights[k][static_cast<size_t>(p)] = w;
        }
    }
    // One collation index per distinct weight list.
    std::map<std::vector<uint16_t>, uint16_t> index;
    out.index_of.assign(cs.chars.size(), 0);
    out.weights.clear();
    for (size_t k = 0; k < sorted.size(); ++k) {
        auto [it, fresh] = index.emplace(unit_weights[k], static_cast<uint16_t>(out.weights.size()));
        if (fresh) {
            if (out.weights.size() > 0xFFFF) {
                err = "more than 65536 collation indexes";
                return false;
            }
            out.weights.push_back(unit_weights[k]);
        }
        for (uint32_t m : sorted[k].members)
            out.index_of[m] = it->second;
    }
    out.passes = passes;
    // When every character has its own weight in code order, the collation is code order.
    bool in_code_order = true;
    for (size_t k = 0; k + 1 < sorted.size() && in_code_order; ++k)
        in_code_order = sorted[k].members.size() == 1 && sorted[k].high < sorted[k + 1].low &&
                        sorted[k].block_pass < 0;
    out.code_order = in_code_order && !sorted.empty() && sorted.back().members.size() == 1;
    return true;
}

} // namespace gen
