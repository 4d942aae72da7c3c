// XA transaction branches of the stand-in server.  A branch runs on a SQLite connection of
// its own to the connection's database, opened at SQ_XSTART with a transaction begun on it.
// While the branch is active its SQLite connection and statements stand in for the
// connection's own, which come back at SQ_XEND; a suspended or ended branch keeps its
// statements for a later resume or join.  SQ_XPREPARE hands the branch to the process's
// table of prepared branches, where any connection to the same database can commit or roll
// it back and SQ_XRECOVER lists it; branches of a connection that ends unprepared are
// rolled back.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "sql_engine.h"
#include "sqlrt/wire/sqli_msgcodes.h"

namespace vs {

namespace {

// XA results as the client reads them.
enum : int32_t {
    xa_ok = 0, xa_rbrollback = 100, xaer_rmerr = -3, xaer_nota = -4, xaer_inval = -5,
    xaer_proto = -6, xaer_dupid = -8
};
// Branch states that SQ_XASTATE reports (ours).
enum : int32_t { state_active = 1, state_suspended = 2, state_idle = 3, state_prepared = 4 };
// Flags of the XA calls that change what the server does.
constexpr uint32_t tm_join = 0x00200000, tm_resume = 0x08000000, tm_fail = 0x20000000,
                   tm_suspend = 0x02000000, tm_onephase = 0x40000000;
// Transaction events of SQ_XACTSTAT (0 is a transaction begun), and none to report.
constexpr int32_t event_commit = 1, event_rollback = 2, no_event = -1;
constexpr size_t xid_data = 128;
constexpr size_t text_max = 0xFFFF;
// A test trigger: a branch whose global part starts so gets a reply to SQ_XPREPARE that
// is no XA reply.
constexpr char garble_prefix[] = "garble";

// A branch identifier as the wire carries it.
struct xid_t {
    int32_t format = -1, gtrid = 0, bqual = 0;
    unsigned char data[xid_data] = {};
    // Each length is bounded before they are added: two large ones must not wrap to a small
    // sum.
    bool valid() const
    {
        return gtrid >= 0 && bqual >= 0 && gtrid <= static_cast<int32_t>(xid_data) &&
               bqual <= static_cast<int32_t>(xid_data) - gtrid;
    }
    // The bytes that tell branches apart: the three values and the data they cover.
    std::string key() const
    {
        std::string k(reinterpret_cast<const char *>(&format), sizeof format);
        k.append(reinterpret_cast<const char *>(&gtrid), sizeof gtrid);
        k.append(reinterpret_cast<const char *>(&bqual), sizeof bqual);
        k.append(reinterpret_cast<const char *>(data), valid() ? static_cast<size_t>(gtrid + bqual) : 0);
        return k;
    }
};

bool read_xid(wire_in &in, xid_t *x)
{
    return in.long32(&x->format) && in.long32(&x->gtrid) && in.long32(&x->bqual) && in.take(x->data, xid_data);
}

void put_xid(wire_out &out, const xid_t &x)
{
    out.long32(x.format);
    out.long32(x.gtrid);
    out.long32(x.bqual);
    out.raw(std::string_view(reinterpret_cast<const char *>(x.data), xid_data));
}

// Ends a branch's transaction and closes its SQLite connection.  True when the end
// succeeded.
bool finish(sqlite3 *db, bool commit)
{
    if (db == nullptr)
        return false;
    const bool ok = sqlite3_exec(db, commit ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

// The prepared branches of the process, by database and identifier.
struct prepared_branch {
    xid_t xid;
    sqlite3 *db = nullptr;
};
struct prepared_table {
    std::mutex lock;
    std::map<std::string, prepared_branch> branches;
    ~prepared_table()
    {
        for (auto &[key, b] : branches)
            finish(b.db, false);
    }
};
prepared_table &prepared()
{
    static prepared_table table;
    return table;
}
std::string prepared_key(const std::string &database, const xid_t &x) { return database + '\0' + x.key(); }

} // namespace

struct sql_conn::xa_state {
    struct branch {
        xid_t xid;
        int32_t state = state_active;
        bool rollback_only = false;
        // While the branch is active: the connection's own SQLite connection and
        // statements; otherwise the branch's.
        sqlite3 *db = nullptr;
        std::map<int32_t, std::unique_ptr<statement>> stmts;
        statement *cur = nullptr;
    };

    explicit xa_state(sql_conn *c) : owner(c) {}
    ~xa_state()
    {
        deactivate();
        for (auto &[key, b] : branches)
            drop(*b, false);
    }
    xa_state(const xa_state &) = delete;
    xa_state &operator=(const xa_state &) = delete;

    // Exchanges the connection's installed statements with the branch's.
    void swap_in(branch &b)
    {
        std::swap(owner->db_, b.db);
        std::swap(owner->stmts_, b.stmts);
        std::swap(owner->cur_, b.cur);
        // The type catalog and the literal statement follow the database installed.
        sqlite3_finalize(owner->one_);
        owner->one_ = nullptr;
        owner->types_.attach(owner->db_);
    }
    void activate(branch &b)
    {
        swap_in(b);
        b.state = state_active;
        active = &b;
    }
    void deactivate()
    {
        if (active != nullptr)
            swap_in(*active);
        active = nullptr;
    }
    // Ends an inactive branch's transaction; its statements go first.
    bool drop(branch &b, bool commit)
    {
        b.cur = nullptr;
        b.stmts.clear();
        const bool ok = finish(b.db, commit);
        b.db = nullptr;
        return ok;
    }
    branch *find(const xid_t &x)
    {
        auto it = branches.find(x.key());
        return it != branches.end() ? it->second.get() : nullptr;
    }

    sql_conn *owner;
    bool opened = false;
    std::map<std::string, std::unique_ptr<branch>> branches;
    branch *active = nullptr;
};

void sql_conn::xa_state_free::operator()(xa_state *x) const { delete x; }

bool sql_conn::xa_message(int32_t code, wire_in &in, wire_out &out)
{
    if (xa_ == nullptr)
        xa_.reset(new xa_state(this));
    xa_state &xa = *xa_;
    wire_out errors;   // SQ_ERR after the result
    int32_t event = no_event;
    auto reply = [&](int32_t value) {
        if (event != no_event && (form_.caps & cap_extended) != 0) {
            out.code(SQ_XACTSTAT);
            out.short16(event);
            out.short16(0);
            out.short16(1);
        }
        out.code(SQ_XERR);
        out.short16(value);
        out.raw(errors.bytes());
        return true;
    };

    if (code == SQ_XOPEN || code == SQ_XCLOSE) {
        std::string text;
        bool too_long = false;
        int32_t rmid, flags;
        if (!in.counted(&text, text_max, &too_long) || !in.long32(&rmid) || !in.long32(&flags))
            return false;
        if (code == SQ_XCLOSE) {
            // Branches not prepared end with the resource manager's close.
            xa.deactivate();
            for (auto &[key, b] : xa.branches)
                xa.drop(*b, false);
            xa.branches.clear();
            xa.opened = false;
            return reply(xa_ok);
        }
        if (!text.empty() && text != database_) {
            // The open names the database its branches work on.
            if (xa.active != nullptr)
                return reply(xaer_proto);
            db_open(text, false, errors);
            const bool failed = failed_;
            failed_ = false;
            if (failed)
                return reply(xaer_rmerr);   // with the open's SQ_ERR
            errors.clear();   // the SQ_DONE of the open is not part of the reply
        }
        xa.opened = true;
        return reply(xa_ok);
    }
    if (code == SQ_XRECOVER) {
        int32_t count, rmid, flags;
        if (!in.long32(&count) || !in.long32(&rmid) || !in.long32(&flags))
            return false;
        std::vector<xid_t> found;
        {
            std::lock_guard<std::mutex> hold(prepared().lock);
            const std::string prefix = database_ + '\0';
            for (const auto &[key, b] : prepared().branches)
                if (key.compare(0, prefix.size(), prefix) == 0 && found.size() < static_cast<size_t>(std::max(count, 0)))
                    found.push_back(b.xid);
        }
        out.code(SQ_XERR);
        out.short16(static_cast<int32_t>(found.size()));
        for (const xid_t &x : found)
            put_xid(out, x);
        return true;
    }

    xid_t x;
    if (!read_xid(in, &x))
        return false;
    if (code == SQ_XASTATE) {
        int32_t state = xaer_nota;
        if (xa_state::branch *b = xa.find(x); b != nullptr) {
            state = b->state;
        } else {
            std::lock_guard<std::mutex> hold(prepared().lock);
            if (prepared().branches.count(prepared_key(database_, x)) != 0)
                state = state_prepared;
        }
        out.code(SQ_XERR);
        out.short16(state);
        return true;
    }
    int32_t rmid, flag_word;
    if (!in.long32(&rmid) || !in.long32(&flag_word))
        return false;
    const uint32_t flags = static_cast<uint32_t>(flag_word);
    if (!x.valid() || x.format == -1)
        return reply(xaer_inval);
    if (!xa.opened)
        return reply(xaer_proto);
    xa_state::branch *b = xa.find(x);

    switch (code) {
    case SQ_XSTART: {
        if (xa.active != nullptr || db_ == nullptr)
            return reply(xaer_proto);
        if ((flags & (tm_join | tm_resume)) != 0) {
            if (b == nullptr)
                return reply(xaer_nota);
            if ((flags & tm_resume) != 0 && b->state != state_suspended)
                return reply(xaer_proto);
            xa.activate(*b);
            return reply(b->rollback_only ? xa_rbrollback : xa_ok);
        }
        if (b != nullptr)
            return reply(xaer_dupid);
        sqlite3 *db = nullptr;
        std::string why;
        if (vs::db_open(cfg_.data_dir, database_, true, &db, &why) != 0) {
            put_error(errors, our_error(e_no_database, database_));
            return reply(xaer_rmerr);
        }
        auto made = std::make_unique<xa_state::branch>();
        made->xid = x;
        made->db = db;
        xa_state::branch &nb = *made;
        xa.branches.emplace(x.key(), std::move(made));
        xa.activate(nb);
        configure_db();
        if (const int rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr); rc != SQLITE_OK) {
            put_error(errors, sqlite_error(db_, rc, "BEGIN"));
            xa.deactivate();
            xa.drop(nb, false);
            xa.branches.erase(x.key());
            return reply(xaer_rmerr);
        }
        return reply(xa_ok);
    }
    case SQ_XEND:
        if (b == nullptr)
            return reply(xaer_nota);
        if (b != xa.active)
            return reply(xaer_proto);
        xa.deactivate();
        b->state = (flags & tm_suspend) != 0 ? state_suspended : state_idle;
        if ((flags & tm_fail) != 0)
            b->rollback_only = true;
        return reply(xa_ok);
    case SQ_XPREPARE: {
        if (b == nullptr)
            return reply(xaer_nota);
        if (b == xa.active)
            return reply(xaer_proto);
        if (b->rollback_only) {
            xa.drop(*b, false);
            xa.branches.erase(x.key());
            return reply(xa_rbrollback);
        }
        if (x.gtrid >= static_cast<int32_t>(sizeof garble_prefix - 1) &&
            std::memcmp(x.data, garble_prefix, sizeof garble_prefix - 1) == 0) {
            out.code(SQ_DONE);
            return true;
        }
        b->cur = nullptr;
        b->stmts.clear();
        {
            std::lock_guard<std::mutex> hold(prepared().lock);
            prepared().branches[prepared_key(database_, x)] = prepared_branch{x, b->db};
        }
        b->db = nullptr;
        xa.branches.erase(x.key());
        return reply(xa_ok);
    }
    case SQ_XCOMMIT:
    case SQ_XROLLBACK: {
        const bool commit = code == SQ_XCOMMIT;
        event = commit ? event_commit : event_rollback;
        if (b != nullptr) {
            if (b == xa.active) {
                if (commit)
                    return reply(xaer_proto);
                xa.deactivate();
            }
            if (commit && (flags & tm_onephase) == 0) {
                event = no_event;
                return reply(xaer_proto);
            }
            const bool rollback_only = b->rollback_only;
            const bool ok = xa.drop(*b, commit && !rollback_only);
            xa.branches.erase(x.key());
            if (commit && rollback_only)
                return reply(xa_rbrollback);
            return reply(ok ? xa_ok : xaer_rmerr);
        }
        sqlite3 *db = nullptr;
        {
            std::lock_guard<std::mutex> hold(prepared().lock);
            auto it = prepared().branches.find(prepared_key(database_, x));
            if (it != prepared().branches.end()) {
                db = it->second.db;
                prepared().branches.erase(it);
            }
        }
        if (db == nullptr) {
            event = no_event;
            return reply(xaer_nota);
        }
        return reply(finish(db, commit) ? xa_ok : xaer_rmerr);
    }
    case SQ_XFORGET:
        // No branch is ever completed on the server's own decision.
        return reply(xaer_nota);
    default:
        return reply(xaer_proto);
    }
}

} // namespace vs
