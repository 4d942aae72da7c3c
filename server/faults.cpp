// Fault mode: a script of rules that disturb a connection's session bytes the way a slow or
// failing network would, so that the client's reading of split, late and cut-off replies
// can be tested against a real peer.
//
//   split N            replies go out in pieces of N bytes, one transport write each
//   delay MS           a pause of MS milliseconds between pieces
//   stall MS at BYTE   output pauses MS milliseconds once BYTE bytes have gone out
//   shortread N        requests are read N bytes at a time
//   close at BYTE      the connection is dropped once BYTE bytes have gone out
//   stall reply MS     the connect reply waits MS milliseconds
//   drop reply         the connection is dropped in place of the connect reply
//   badlen             the next SQ_DESCRIBE or SQ_TUPLE announces more bytes than it sends
//   badlen row         the next SQ_TUPLE does
//   badlen blob        the next SQ_BLOB chunk with data announces 2 bytes more than it sends
//   dblist split       SQ_DBLIST is answered in two groups (SQ_DBLIST, names, 0, twice)
//   splitfield MS      a reply is cut inside its first counted field, the rest MS later
//   length at BYTE plus N
//                      the 16-bit big-endian length at output offset BYTE (both its bytes in
//                      one reply write) goes out N larger, so that it reaches past its
//                      message into the next reply
//   drop row K         the connection closes in the middle of the K-th tuple of a fetch
//   tupid K row N      the K-th SQ_TUPID of a connection names row N, not the first row sent
//   lodata pieces K    the K-th SQ_LODATA read reply of a connection sends pieces 2 bytes
//                      longer than its count
//   on DATABASE RULE   the rule holds only for connections to that database
#include <algorithm>
#include <chrono>
#include <string>
#include <cstdlib>
#include <thread>

#include "velmsrv.h"

namespace vs {

namespace {

constexpr int64_t number_max = 1000000000;

std::vector<std::string> words_of(std::string_view line)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        if (j > i)
            w.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

// A decimal number from 0 to 10^9; a piece size or read size must be at least 1.
bool number(const std::string &w, int64_t least, int64_t *out)
{
    if (w.empty() || w.size() > 10)
        return false;
    int64_t v = 0;
    for (char c : w) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < least || v > number_max)
        return false;
    *out = v;
    return true;
}

bool rule_of(const std::vector<std::string> &w, size_t i, fault_rule *r)
{
    const size_t n = w.size() - i;
    const std::string &k = w[i];
    if (k == "split" && n == 2) {
        r->kind = fault_rule::split;
        return number(w[i + 1], 1, &r->n);
    }
    if (k == "delay" && n == 2) {
        r->kind = fault_rule::delay;
        return number(w[i + 1], 0, &r->n);
    }
    if (k == "stall" && n == 4 && w[i + 2] == "at") {
        r->kind = fault_rule::stall;
        return number(w[i + 1], 0, &r->n) && number(w[i + 3], 0, &r->at);
    }
    if (k == "shortread" && n == 2) {
        r->kind = fault_rule::shortread;
        return number(w[i + 1], 1, &r->n);
    }
    if (k == "stall" && n == 3 && w[i + 1] == "reply") {
        r->kind = fault_rule::reply_stall;
        return number(w[i + 2], 0, &r->n);
    }
    if (k == "drop" && n == 2 && w[i + 1] == "reply") {
        r->kind = fault_rule::reply_drop;
        return true;
    }
    if (k == "badlen" && (n == 1 || (n == 2 && (w[i + 1] == "row" || w[i + 1] == "blob")))) {
        r->kind = fault_rule::badlen;
        r->n = n == 2 ? (w[i + 1] == "row" ? 1 : 2) : 0;
        return true;
    }
    if (k == "splitfield" && n == 2) {
        r->kind = fault_rule::splitfield;
        return number(w[i + 1], 0, &r->n);
    }
    if (k == "length" && n == 5 && w[i + 1] == "at" && w[i + 3] == "plus") {
        r->kind = fault_rule::length_past;
        return number(w[i + 2], 0, &r->at) && number(w[i + 4], 1, &r->n);
    }
    if (k == "drop" && n == 3 && w[i + 1] == "row") {
        r->kind = fault_rule::drop_row;
        return number(w[i + 2], 1, &r->n);
    }
    if (k == "tupid" && n == 4 && w[i + 2] == "row") {
        r->kind = fault_rule::tupid_row;
        return number(w[i + 1], 1, &r->at) && number(w[i + 3], 0, &r->n);
    }
    if (k == "lodata" && n == 3 && w[i + 1] == "pieces") {
        r->kind = fault_rule::lodata_pieces;
        return number(w[i + 2], 1, &r->n);
    }
    if (k == "exit" && (n == 3 || (n == 5 && w[i + 3] == "at")) && w[i + 1] == "on") {
        r->kind = fault_rule::exit_on;
        r->at = 1;
        return number(w[i + 2], 0, &r->n) && (n == 3 || number(w[i + 4], 1, &r->at));
    }
    if (k == "dblist" && n == 2 && w[i + 1] == "split") {
        r->kind = fault_rule::dblist_split;
        return true;
    }
    if (k == "close" && n == 3 && w[i + 1] == "at") {
        r->kind = fault_rule::close_at;
        return number(w[i + 2], 0, &r->at);
    }
    return false;
}

void sleep_real(int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

bool fault_plan::any() const
{
    return split > 0 || delay_ms > 0 || !stalls.empty() || shortread > 0 || close_at >= 0 ||
           length_at >= 0;
}

bool fault_script_parse(std::string_view text, std::vector<fault_rule> *rules, std::string *error)
{
    rules->clear();
    size_t start = 0;
    int line_no = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++line_no;
        start = end + 1;
        std::vector<std::string> w = words_of(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        fault_rule r{};
        size_t i = 0;
        if (w[0] == "on") {
            if (w.size() < 3) {
                *error = "line " + std::to_string(line_no) + ": on DATABASE RULE";
                return false;
            }
            r.database = w[1];
            i = 2;
        }
        if (!rule_of(w, i, &r)) {
            *error = "line " + std::to_string(line_no) + ": not a rule";
            return false;
        }
        rules->push_back(r);
    }
    return true;
}

fault_plan fault_plan_for(const std::vector<fault_rule> &rules, const std::string &database)
{
    fault_plan p;
    for (const fault_rule &r : rules) {
        if (!r.database.empty() && r.database != database)
            continue;
        switch (r.kind) {
        case fault_rule::split:
            p.split = r.n;
            break;
        case fault_rule::delay:
            p.delay_ms = r.n;
            break;
        case fault_rule::stall:
            p.stalls.push_back({r.at, r.n});
            break;
        case fault_rule::shortread:
            p.shortread = r.n;
            break;
        case fault_rule::close_at:
            p.close_at = r.at;
            break;
        case fault_rule::reply_stall:
            p.reply_stall_ms = r.n;
            break;
        case fault_rule::reply_drop:
            p.reply_drop = true;
            break;
        case fault_rule::badlen:
            p.badlen = r.n != 2;
            p.badlen_rows = r.n == 1;
            p.badlen_blob = r.n == 2;
            break;
        case fault_rule::splitfield:
            p.splitfield_ms = r.n;
            break;
        case fault_rule::length_past:
            p.length_at = r.at;
            p.length_plus = r.n;
            break;
        case fault_rule::drop_row:
            p.drop_row = r.n;
            break;
        case fault_rule::tupid_row:
            p.tupid_at = r.at;
            p.tupid_row = r.n;
            break;
        case fault_rule::lodata_pieces:
            p.lodata_pieces = r.n;
            break;
        case fault_rule::exit_on:
            p.exit_on = r.n;
            p.exit_at = r.at;
            break;
        case fault_rule::dblist_split:
            p.dblist_split = true;
            break;
        }
    }
    std::sort(p.stalls.begin(), p.stalls.end(),
              [](const fault_plan::pause &a, const fault_plan::pause &b) { return a.at < b.at; });
    return p;
}

fault_stream::fault_stream(stream *inner, fault_plan plan, void (*sleep_ms)(int64_t))
    : inner_(inner), plan_(std::move(plan)), sleep_(sleep_ms != nullptr ? sleep_ms : sleep_real)
{
}

int32_t fault_stream::read(char *buf, int32_t n)
{
    if (cut_)
        return -1;
    if (plan_.shortread > 0 && n > plan_.shortread)
        n = static_cast<int32_t>(plan_.shortread);
    return inner_->read(buf, n);
}

// A stall: the whole pause, or, on a socket with urgent data, until the client's interrupt.
void fault_stream::stall(int64_t ms)
{
    if (urgent_fd_ < 0 || sleep_ != sleep_real) {
        sleep_(ms);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || urgent_take(urgent_fd_, static_cast<int>(std::min<int64_t>(left, 50))))
            return;
    }
}

// One piece, cut where a stall or the close falls inside it.
int32_t fault_stream::piece(const char *buf, int32_t n)
{
    while (n > 0) {
        int64_t upto = n;
        if (next_stall_ < plan_.stalls.size())
            upto = std::min(upto, std::max<int64_t>(plan_.stalls[next_stall_].at - out_, 0));
        if (plan_.close_at >= 0)
            upto = std::min(upto, std::max<int64_t>(plan_.close_at - out_, 0));
        if (upto > 0) {
            if (inner_->write(buf, static_cast<int32_t>(upto)) != 0)
                return -1;
            out_ += upto;
            buf += upto;
            n -= static_cast<int32_t>(upto);
        }
        if (plan_.close_at >= 0 && out_ >= plan_.close_at) {
            cut_ = true;
            return -1;
        }
        while (next_stall_ < plan_.stalls.size() && plan_.stalls[next_stall_].at <= out_)
            stall(plan_.stalls[next_stall_++].ms);
    }
    return 0;
}

int32_t fault_stream::write(const char *buf, int32_t n)
{
    if (cut_)
        return -1;
    if (plan_.close_at >= 0 && out_ >= plan_.close_at) {
        cut_ = true;
        return -1;
    }
    std::string raised;
    if (plan_.length_at >= out_ && plan_.length_at + 2 <= out_ + n) {
        raised.assign(buf, static_cast<size_t>(n));
        const auto at = static_cast<size_t>(plan_.length_at - out_);
        const int64_t v = ((static_cast<unsigned char>(raised[at]) << 8) |
                           static_cast<unsigned char>(raised[at + 1])) + plan_.length_plus;
        raised[at] = static_cast<char>((v >> 8) & 0xff);
        raised[at + 1] = static_cast<char>(v & 0xff);
        buf = raised.data();
    }
    const int32_t size = plan_.split > 0 ? static_cast<int32_t>(std::min<int64_t>(plan_.split, n)) : n;
    for (int32_t off = 0; off < n; off += size) {
        if (off > 0 && plan_.delay_ms > 0)
            sleep_(plan_.delay_ms);
        if (piece(buf + off, std::min(size, n - off)) != 0)
            return -1;
    }
    return 0;
}

} // namespace vs
