// The hand-over pack buffer: reservations and their alignment, packed texts at their byte
// positions, the record packers and unpackers in round trips, their argument checks, and
// unpacking of cut or altered buffers that must fail without leaving memory behind.
#include "asfc_fixture.h"

#include "net/asf_assoc.h"
#include "net/asf_pack.h"
#include "oslib/crt_vector.h"

#include <cstring>
#include <vector>

namespace {

// Exercises the pack buffer by writing records into one shared array and reading them back out of
// it. Each descriptor from fresh() starts at position 0 over that same array, so a new one
// overwrites or rereads whatever the last one left there. The descriptor's used field is the write
// end while packing and the read position while unpacking, which is why the round trips set it
// back to 0 in between. Unpacked records own their memory and are released by the test itself,
// while the descriptors are kept in a list and released at teardown.
class Pack : public rt_test::Runtime {
protected:
    // The alignment matters: asf_pack_new refuses an unaligned base unless ASF_PACK_NOALIGN is
    // given.
    alignas(8) char area[2056] = {};

    // The array is not cleared here, so a second descriptor sees the bytes the first one packed. A
    // null result is recorded as a failure but still stored, which teardown tolerates because
    // asf_pack_free(nullptr) just returns -1.
    asf_pack *fresh(int32_t capacity = 2056, uint32_t flags = 0)
    {
        asf_pack *pk = asf_pack_new(flags, 0, area, capacity);
        EXPECT_NE(pk, nullptr);
        packs.push_back(pk);
        return pk;
    }
    void TearDown() override
    {
        // The descriptors go before the base class's teardown runs, so none of them is still held
        // by then.
        for (asf_pack *pk : packs)
            asf_pack_free(pk);
        rt_test::Runtime::TearDown();
    }
    // Copies the four bytes rather than casting the pointer, so it works at any address and reads
    // in the machine's own byte order.
    static int32_t word(const char *at)
    {
        int32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    std::vector<asf_pack *> packs;
};

// Records are handed to the library's free functions later, so their texts must be heap copies and
// not literals. Null passes through and stands for an absent text.
char *dup(const char *t) { return t != nullptr ? asfc_strdup(t) : nullptr; }

TEST_F(Pack, ReserveAlignsUnlessAskedNotTo)
{
    asf_pack *pk = fresh(16);
    int32_t off = 0;
    EXPECT_EQ(asf_pack_reserve(pk, 5, &off), area);
    EXPECT_EQ(off, 0);
    // Five bytes are taken and the end is rounded up to 8.
    EXPECT_EQ(pk->used, 8);
    // Padding never goes past the capacity.
    EXPECT_EQ(asf_pack_reserve(pk, 7, &off), area + 8);
    // 8 + 7 = 15, rounded up to 16, which is exactly the capacity.
    EXPECT_EQ(pk->used, 16);
    *crtv_errno() = 0;
    EXPECT_EQ(asf_pack_reserve(pk, 1, &off), nullptr);
    EXPECT_EQ(off, -1);
    // errno was zeroed just before the refused call, so the 12 can only come from it.
    EXPECT_EQ(*crtv_errno(), 12);
    EXPECT_EQ(asf_pack_reserve(pk, 0, &off), nullptr);

    asf_pack *tight = fresh(16, ASF_PACK_NOALIGN);
    asf_pack_reserve(tight, 5, &off);
    EXPECT_EQ(tight->used, 5);
    // Only a descriptor that does not align may sit on an unaligned base.
    EXPECT_EQ(asf_pack_new(0, 0, area + 1, 8), nullptr);
    asf_pack *odd = asf_pack_new(ASF_PACK_NOALIGN, 0, area + 1, 8);
    EXPECT_NE(odd, nullptr);
    // This descriptor did not come from fresh(), so teardown does not know it and it has to be
    // freed here.
    asf_pack_free(odd);
    EXPECT_EQ(asf_pack_free(nullptr), -1);
}

TEST_F(Pack, TextsAtTheirBytePositions)
{
    asf_pack *pk = fresh();
    // 28 is a multiple of four but not of eight. The text that follows starts right at 28, which
    // shows that padding goes to four bytes.
    ASSERT_NE(asf_pack_reserve(pk, 28, nullptr), nullptr);
    // -2 is neither a valid offset nor the -1 of a failed reservation, so an offset the call did
    // not store would show.
    int32_t off = -2;
    ASSERT_EQ(asf_pack_text(pk, "abcde", &off), 0);
    EXPECT_EQ(off, 28);
    // The length word counts the NUL: 5 + 1 = 6. The text then ends at 28 + 4 + 6 = 38 and is
    // padded to 40.
    EXPECT_EQ(word(area + 28), 6);
    EXPECT_EQ(std::memcmp(area + 32, "abcde", 6), 0);
    EXPECT_EQ(pk->used, 40);
    ASSERT_EQ(asf_pack_text(pk, nullptr, &off), 0);
    EXPECT_EQ(off, 40);
    // A null text is a length word of 0 with no bytes after it, so it takes 40 to 44.
    EXPECT_EQ(word(area + 40), 0);
    EXPECT_EQ(pk->used, 44);

    // Read back from the read position, which moves past each text.
    pk->used = 28;
    char *t = nullptr;
    // The offset asked for equals the read position, so the position advances over the length
    // word, the text and its padding, from 28 to 40.
    ASSERT_EQ(asf_unpack_text(pk, 28, &t), 0);
    EXPECT_STREQ(t, "abcde");
    EXPECT_EQ(pk->used, 40);
    crtv_free(t);
    ASSERT_EQ(asf_unpack_text(pk, 40, &t), 0);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(pk->used, 44);
    // A text read elsewhere leaves the position where it is.
    ASSERT_EQ(asf_unpack_text(pk, 28, &t), 0);
    EXPECT_EQ(pk->used, 44);
    crtv_free(t);
}

TEST_F(Pack, TextsThatDoNotLieInsideAreRefused)
{
    // Each row gives the offset to read at, the length word to plant there, and whether the last
    // byte counted by that length is a NUL.
    struct row {
        const char *why;
        int32_t at;
        int32_t length;
        bool nul;
    } rows[] = {
        {"length past the end", 0, 100, true},
        {"negative length", 0, -5, true},
        {"no NUL where the length ends", 0, 6, false},
        {"length word past the end", 30, 0, true},
        {"negative offset", -4, 0, true},
    };
    for (const row &r : rows) {
        asf_pack *pk = fresh(32);
        // Filling with a non-zero byte leaves no stray NUL, so the row without one really has
        // none: its six bytes at 4 to 9 are all 'x'.
        std::memset(area, 'x', 32);
        // The length word is planted only where it fits. For offsets -4 and 30 (30 + 4 = 34, past
        // 32) nothing is written, and the offset alone must cause the refusal.
        if (r.at >= 0 && r.at + 4 <= 32) {
            std::memcpy(area + r.at, &r.length, 4);
            if (r.nul && r.length > 0 && r.at + 4 + r.length <= 32)
                area[r.at + 4 + r.length - 1] = '\0';
        }
        // Starts as a non-null value, so the null checked below must have been stored by the
        // failing call.
        char *t = reinterpret_cast<char *>(1);
        EXPECT_EQ(asf_unpack_text(pk, r.at, &t), -1) << r.why;
        EXPECT_EQ(t, nullptr) << r.why;
        // A refused read leaves the position alone, even in the rows whose offset equals it.
        EXPECT_EQ(pk->used, 0) << r.why;
    }
}

TEST_F(Pack, ConnectionInformationRoundTrip)
{
    asf_conninfo *ci = asf_conninfo_new();
    std::strcpy(ci->service, "srvexec");
    ci->version = dup("9.0311");
    ci->stamp = dup("stamp-1");
    // A null text still gets an offset and its own length word. That is why the order checks below
    // can place it strictly between the password and the version.
    ci->protocol = nullptr;
    ci->capability = 311;
    ci->word6 = 6;
    ci->word7 = -7;
    ci->cred = asf_credential{1, dup("alice"), dup("pw"), {3, 4}};
    std::memcpy(ci->proto.family, "vx", 2);
    ci->proto.version = 61;
    std::memcpy(ci->proto.transport, "soctcp", 6);
    ci->proto.revision = 1;
    ci->proto.local = 9;

    asf_pack *pk = fresh();
    int32_t off = -2;
    ASSERT_EQ(asf_pack_conninfo(pk, ci, &off), 0);
    EXPECT_EQ(off, 0);
    // The texts follow the record in the order user, password, protocol, version, stamp.
    EXPECT_EQ(word(area + 40), 88);
    // By the text layout tested above, the user takes 88 to 100 (4 + 6 = 10, padded to 12), the
    // password 100 to 108, and the null protocol 108 to 112, where the version starts.
    EXPECT_LT(word(area + 40), word(area + 44));
    EXPECT_LT(word(area + 44), word(area + 20));
    EXPECT_LT(word(area + 20), word(area + 12));
    EXPECT_LT(word(area + 12), word(area + 16));
    // Kept because the same field is about to serve as the read position. Unpacking must end at
    // this value, having consumed exactly what packing wrote.
    const int32_t used = pk->used;

    pk->used = 0;
    asf_conninfo *back = nullptr;
    ASSERT_EQ(asf_unpack_conninfo(pk, 0, &back), 0);
    EXPECT_EQ(pk->used, used);
    EXPECT_STREQ(back->service, "srvexec");
    EXPECT_STREQ(back->version, "9.0311");
    EXPECT_STREQ(back->stamp, "stamp-1");
    EXPECT_EQ(back->protocol, nullptr);
    EXPECT_EQ(back->capability, 311);
    EXPECT_EQ(back->word6, 6);
    EXPECT_EQ(back->word7, -7);
    EXPECT_EQ(back->cred.kind, 1);
    EXPECT_STREQ(back->cred.user, "alice");
    EXPECT_STREQ(back->cred.password, "pw");
    EXPECT_EQ(back->cred.local[1], 4);
    // All eight bytes are compared although only two were set, so the rest of the field must
    // survive the trip too.
    EXPECT_EQ(std::memcmp(back->proto.family, ci->proto.family, 8), 0);
    EXPECT_EQ(std::memcmp(back->proto.transport, ci->proto.transport, 8), 0);
    EXPECT_EQ(back->proto.version, 61);
    EXPECT_EQ(back->proto.revision, 1);
    EXPECT_EQ(back->proto.local, 9);
    asf_conninfo_free(back);
    asf_conninfo_free(ci);
}

TEST_F(Pack, IdentityTextsInTheirOrder)
{
    asf_identity id{7, 100, 2, dup("host"), dup("computer"), dup("/dir"), 10, 11, 12, 13,
                    dup("peer")};
    asf_pack *pk = fresh();
    int32_t off = -2;
    ASSERT_EQ(asf_pack_identity(pk, &id, &off), 0);
    // Fields 40, 16, 12, 20 of the record, in that order.
    EXPECT_EQ(word(area + 40), 44);
    // The first text lands at 44 because the record has eleven members of four packed bytes each.
    EXPECT_LT(word(area + 40), word(area + 16));
    EXPECT_LT(word(area + 16), word(area + 12));
    EXPECT_LT(word(area + 12), word(area + 20));
    pk->used = 0;
    // Unlike the connection information, an identity is unpacked into a struct the caller
    // supplies, so it is cleared afterwards and not freed.
    asf_identity back{};
    ASSERT_EQ(asf_unpack_identity(pk, 0, &back), 0);
    EXPECT_EQ(back.reserved, 7);
    EXPECT_EQ(back.pid, 100);
    EXPECT_EQ(back.word, 2);
    EXPECT_STREQ(back.host, "host");
    EXPECT_STREQ(back.computer, "computer");
    EXPECT_STREQ(back.third, "/dir");
    EXPECT_STREQ(back.peer_user, "peer");
    EXPECT_EQ(back.uid, 10);
    EXPECT_EQ(back.peer_gid, 13);
    asf_identity_clear(&back);
    asf_identity_clear(&id);
}

TEST_F(Pack, ItemsAndEnvironmentRoundTrip)
{
    // The new item already carries an options record in ptr, which the test only fills in. Status
    // items work the same way.
    asf_connitem *opt = asf_connitem_new(ASFC_ITEM_OPTIONS);
    auto *o = static_cast<asf_connopts *>(opt->ptr);
    o->kind = 11;
    o->flags = ASFC_OPT_EXCL | ASFC_OPT_A;
    o->server = dup("srv");
    o->primary = dup("stores");
    o->group = dup("grp");

    asf_connitem *texts = asf_connitem_new(ASFC_ITEM_STATUS);
    auto *t = static_cast<asf_connstatus *>(texts->ptr);
    t->subkind = ASFC_STATUS_TEXTS;
    t->ntexts = 3;
    // Slot 1 is never set and is expected back as null, so this relies on asfc_alloc returning
    // zeroed memory.
    t->texts = static_cast<char **>(asfc_alloc(3 * sizeof(char *)));
    t->texts[0] = dup("one");
    t->texts[2] = dup("three");

    asf_connitem *errs = asf_connitem_new(ASFC_ITEM_STATUS);
    auto *e = static_cast<asf_connstatus *>(errs->ptr);
    e->subkind = ASFC_STATUS_ERRORS;
    std::memcpy(e->opaque, "\1\2\3\4\5\6", 6);
    e->sql_error = -951;
    e->isam_error = -1;
    e->warning = 1;
    e->nentries = 2;
    e->entries = static_cast<asf_errentry *>(asfc_alloc(2 * sizeof(asf_errentry)));
    e->entries[0] = {4, 5, dup("alice")};
    e->entries[1] = {0, 0, nullptr};

    evlist *env = asfc_evlist_new(2);
    // asfc_evlist_new makes room for the entries; the count is set by hand. Names and values are
    // parallel arrays, and a null value must come back as null.
    env->count = 2;
    env->names[0] = dup("DBPATH");
    env->values[0] = dup("/db");
    env->names[1] = dup("DBDATE");
    env->values[1] = nullptr;

    asf_pack *pk = fresh();
    int32_t offs[5];
    // Four records go into one buffer one after another, so each offset has to be kept to find its
    // record again.
    ASSERT_EQ(asf_pack_optitem(pk, opt, &offs[0]), 0);
    ASSERT_EQ(asf_pack_statitem(pk, texts, &offs[1]), 0);
    ASSERT_EQ(asf_pack_statitem(pk, errs, &offs[2]), 0);
    ASSERT_EQ(asf_pack_envlist(pk, env, &offs[3]), 0);
    const int32_t used = pk->used;

    pk->used = 0;
    asf_connitem *bo = nullptr, *bt = nullptr, *be = nullptr;
    evlist *benv = nullptr;
    // Unpacked in packing order, so that each record starts at the read position and the position
    // ends where packing stopped.
    ASSERT_EQ(asf_unpack_optitem(pk, offs[0], &bo), 0);
    ASSERT_EQ(asf_unpack_statitem(pk, offs[1], &bt), 0);
    ASSERT_EQ(asf_unpack_statitem(pk, offs[2], &be), 0);
    ASSERT_EQ(asf_unpack_envlist(pk, offs[3], &benv), 0);
    EXPECT_EQ(pk->used, used);

    auto *oo = static_cast<asf_connopts *>(bo->ptr);
    EXPECT_EQ(bo->kind, ASFC_ITEM_OPTIONS);
    EXPECT_EQ(oo->kind, 11);
    EXPECT_EQ(oo->flags, ASFC_OPT_EXCL | ASFC_OPT_A);
    EXPECT_STREQ(oo->server, "srv");
    EXPECT_STREQ(oo->primary, "stores");
    EXPECT_EQ(oo->second, nullptr);
    EXPECT_STREQ(oo->group, "grp");

    auto *tt = static_cast<asf_connstatus *>(bt->ptr);
    ASSERT_EQ(tt->ntexts, 3);
    EXPECT_STREQ(tt->texts[0], "one");
    EXPECT_EQ(tt->texts[1], nullptr);
    EXPECT_STREQ(tt->texts[2], "three");

    auto *ee = static_cast<asf_connstatus *>(be->ptr);
    EXPECT_EQ(ee->subkind, ASFC_STATUS_ERRORS);
    EXPECT_EQ(std::memcmp(ee->opaque, "\1\2\3\4\5\6", 6), 0);
    EXPECT_EQ(ee->sql_error, -951);
    EXPECT_EQ(ee->isam_error, -1);
    EXPECT_EQ(ee->warning, 1);
    ASSERT_EQ(ee->nentries, 2);
    EXPECT_EQ(ee->entries[0].offset, 4);
    EXPECT_EQ(ee->entries[0].length, 5);
    // The entry's length of 5 counts no NUL, so the message is compared by length and not as a
    // terminated string.
    EXPECT_EQ(std::string(ee->entries[0].message, 5), "alice");
    EXPECT_EQ(ee->entries[1].message, nullptr);

    ASSERT_EQ(benv->count, 2);
    EXPECT_STREQ(benv->names[0], "DBPATH");
    EXPECT_STREQ(benv->values[0], "/db");
    EXPECT_STREQ(benv->names[1], "DBDATE");
    EXPECT_EQ(benv->values[1], nullptr);

    asf_optitem_free(bo);
    asf_statitem_free(bt);
    asf_statitem_free(be);
    asf_envlist_free(benv);

    // The records absent: an item without its record, an empty environment list.
    asf_connitem bare{ASFC_ITEM_STATUS, nullptr};
    evlist none{0, nullptr, nullptr};
    // This descriptor overwrites the records packed above. The unpacked copies did not depend on
    // those bytes.
    asf_pack *p2 = fresh();
    ASSERT_EQ(asf_pack_statitem(p2, &bare, &offs[0]), 0);
    ASSERT_EQ(asf_pack_envlist(p2, &none, &offs[1]), 0);
    // An absent record is marked by -1 because 0 is a valid offset: the first record in a buffer
    // sits there.
    EXPECT_EQ(word(area + offs[0] + 4), -1);
    EXPECT_EQ(word(area + offs[1] + 4), -1);
    EXPECT_EQ(word(area + offs[1] + 8), -1);
    p2->used = 0;
    ASSERT_EQ(asf_unpack_statitem(p2, offs[0], &bt), 0);
    EXPECT_EQ(bt->ptr, nullptr);
    ASSERT_EQ(asf_unpack_envlist(p2, offs[1], &benv), 0);
    // An empty list still comes back as an allocated object with a count of 0, and must be freed
    // like a full one.
    EXPECT_EQ(benv->count, 0);
    asf_statitem_free(bt);
    asf_envlist_free(benv);

    asf_connitem_free(opt);
    asf_connitem_free(texts);
    asf_connitem_free(errs);
    asfc_evlist_free(env);
}

TEST_F(Pack, ConnectRecordsOfEachKind)
{
    asf_conninfo *ci = asf_conninfo_new();
    std::strcpy(ci->service, "srvexec");
    ci->cred.user = dup("bob");
    asf_connitem *status = asf_connitem_new(ASFC_ITEM_STATUS);
    static_cast<asf_connstatus *>(status->ptr)->subkind = ASFC_STATUS_ERRORS;
    asf_connitem *opt = asf_connitem_new(ASFC_ITEM_OPTIONS);
    evlist *env = asfc_evlist_new(1);
    env->count = 1;
    env->names[0] = dup("A");
    env->values[0] = dup("1");

    for (int32_t kind : {ASF_KIND_CLIENT, ASF_KIND_SERVER, ASF_KIND_LISTENER}) {
        asf_pack *pk = fresh();
        const bool client = kind == ASF_KIND_CLIENT;
        int32_t off = -2;
        // A client's records carry a status item, a server's or listener's an options item. The
        // environment is passed for every kind, but only the last two have a place for it.
        ASSERT_EQ(asf_pack_connrecs(pk, kind, ci, client ? status : opt, env, &off), 0);
        // The client record is two offset words, 8 bytes. The other kinds add a third word for the
        // environment, which makes 12.
        EXPECT_EQ(word(area), client ? 8 : 12) << kind;   // the conninfo follows the record
        pk->used = 0;
        asf_conninfo *bci = nullptr;
        asf_connitem *bitem = nullptr;
        evlist *benv = nullptr;
        ASSERT_EQ(asf_unpack_connrecs(pk, kind, off, &bci, &bitem, &benv), 0) << kind;
        EXPECT_STREQ(bci->cred.user, "bob");
        ASSERT_NE(bitem, nullptr);
        EXPECT_EQ(bitem->kind, client ? ASFC_ITEM_STATUS : ASFC_ITEM_OPTIONS);
        if (client) {
            // The environment given when packing was dropped, so nothing may come back here.
            EXPECT_EQ(benv, nullptr);
        } else {
            ASSERT_NE(benv, nullptr);
            EXPECT_STREQ(benv->values[0], "1");
        }
        asf_conninfo_free(bci);
        asf_connitem_free(bitem);
        asfc_evlist_free(benv);
    }
    // None of the records: three -1 offsets.
    asf_pack *pk = fresh();
    int32_t off = -2;
    ASSERT_EQ(asf_pack_connrecs(pk, ASF_KIND_SERVER, nullptr, nullptr, nullptr, &off), 0);
    EXPECT_EQ(word(area), -1);
    EXPECT_EQ(word(area + 8), -1);

    asf_conninfo_free(ci);
    asf_connitem_free(status);
    asf_connitem_free(opt);
    asfc_evlist_free(env);
}

TEST_F(Pack, ArgumentsAndRoomChecked)
{
    asf_pack *pk = fresh();
    int32_t off = 0;
    asf_conninfo ci{};
    asf_connitem item{ASFC_ITEM_STATUS, nullptr};
    asf_connstatus bad{};
    bad.subkind = 3;
    asf_connitem bad_item{ASFC_ITEM_STATUS, &bad};
    asf_connstatus no_texts{};
    no_texts.subkind = ASFC_STATUS_TEXTS;
    no_texts.ntexts = 2;
    asf_connitem no_texts_item{ASFC_ITEM_STATUS, &no_texts};
    evlist negative{-1, nullptr, nullptr};
    evlist no_arrays{2, nullptr, nullptr};
    // The calls run while this array is being initialised, in the order listed and mostly on the
    // one descriptor pk.
    struct row {
        const char *why;
        int32_t rc;
    } rows[] = {
        {"no descriptor", asf_pack_conninfo(nullptr, &ci, &off)},
        {"no record", asf_pack_identity(pk, nullptr, &off)},
        {"no offset", asf_pack_optitem(pk, &item, nullptr)},
        {"kind 0", asf_pack_connrecs(pk, 0, &ci, nullptr, nullptr, &off)},
        {"kind 4", asf_pack_connrecs(pk, 4, &ci, nullptr, nullptr, &off)},
        {"negative count", asf_pack_envlist(pk, &negative, &off)},
        {"count without arrays", asf_pack_envlist(pk, &no_arrays, &off)},
        {"another status sub-kind", asf_pack_statitem(pk, &bad_item, &off)},
        {"texts counted without their array", asf_pack_statitem(pk, &no_texts_item, &off)},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.rc, ASF_E_BADARG) << r.why;
    // One check covers all the rows: since they share pk, any call that reserved space before
    // refusing its arguments would leave this above 0.
    EXPECT_EQ(pk->used, 0);

    // A buffer too small for the texts: -406.
    asf_conninfo *full = asf_conninfo_new();
    full->cred.user = dup("someone-with-a-long-name");
    // The 88-byte record fits in 96, but the user text needs 4 + 25 = 29 more bytes, which would
    // end at 117.
    asf_pack *small = fresh(96);
    EXPECT_EQ(asf_pack_conninfo(small, full, &off), ASF_E_NOMEM);
    asf_conninfo_free(full);
}

// Every cut of a packed association's connect records and identity, and each offset bent to
// point outside, fails to unpack without leaving memory behind.
TEST_F(Pack, CutOrBentBuffersFailWhole)
{
    asf_conninfo *ci = asf_conninfo_new();
    ci->version = dup("9.0311");
    ci->cred.user = dup("alice");
    asf_connitem *opt = asf_connitem_new(ASFC_ITEM_OPTIONS);
    static_cast<asf_connopts *>(opt->ptr)->primary = dup("stores");
    evlist *env = asfc_evlist_new(1);
    env->count = 1;
    env->names[0] = dup("A");
    env->values[0] = dup("123");   // the last text ends the bytes: no padding after it
    asf_pack *pk = fresh();
    int32_t off = -2;
    ASSERT_EQ(asf_pack_connrecs(pk, ASF_KIND_SERVER, ci, opt, env, &off), 0);
    // Since no padding follows the last text, every shorter length loses a byte that counts. A
    // value of "1" would take 4 + 2 = 6 bytes padded to 8, and a cut of one or two bytes would
    // remove only padding.
    const int32_t used = pk->used;
    asf_conninfo_free(ci);
    asf_connitem_free(opt);
    asfc_evlist_free(env);

    // Opens a new descriptor over the same packed bytes and varies only the capacity, which is all
    // that tells the reader where they end. It returns the unpacking result and frees whatever
    // came back.
    auto attempt = [&](int32_t capacity) {
        asf_pack *rd = fresh(capacity);
        asf_conninfo *bci = nullptr;
        asf_connitem *bitem = nullptr;
        evlist *benv = nullptr;
        int32_t rc = asf_unpack_connrecs(rd, ASF_KIND_SERVER, 0, &bci, &bitem, &benv);
        if (rc != 0) {
            // On failure all three results must be null, including any record that had been
            // unpacked before the bad one was met.
            EXPECT_TRUE(bci == nullptr && bitem == nullptr && benv == nullptr) << capacity;
        }
        asf_conninfo_free(bci);
        asf_connitem_free(bitem);
        asfc_evlist_free(benv);
        return rc;
    };
    for (int32_t cut = 0; cut < used; ++cut)
        EXPECT_NE(attempt(cut), 0) << cut;
    // The full length must succeed, which shows that the failures above come from the cuts and not
    // from the data.
    EXPECT_EQ(attempt(used), 0);

    // Each offset word of the connect records bent past the end of the bytes.
    for (int at : {0, 4, 8}) {
        char saved[4];
        std::memcpy(saved, area + at, 4);
        // Two bytes before the end leaves no room for even one four-byte word.
        const int32_t outside = used - 2;
        std::memcpy(area + at, &outside, 4);
        EXPECT_EQ(attempt(used), -1) << at;
        // Put back so that each round has just one bent offset.
        std::memcpy(area + at, saved, 4);
    }
}

TEST_F(Pack, CandidateCopyAndRelease)
{
    srv_candidate c{};
    std::memcpy(c.family, "vx", 2);
    c.server = dup("srv");
    c.database = dup("stores");
    c.address = dup("host|svc|soctcp");
    c.user = dup("alice");
    c.password = dup("pw");
    c.options.module = dup("csm");
    c.status = 5;
    srv_candidate *copy = asf_candidate_copy(0, &c);
    ASSERT_NE(copy, nullptr);
    // The texts are duplicated and not shared, so the copy and the original can each be cleared
    // without freeing the same text twice.
    EXPECT_NE(copy->server, c.server);
    EXPECT_STREQ(copy->server, "srv");
    EXPECT_STREQ(copy->password, "pw");
    EXPECT_STREQ(copy->options.module, "csm");
    EXPECT_EQ(copy->status, 5);
    // The last argument is 1 for the copy, whose own block has to go as well, and 0 for c, which
    // is on the stack and is looked at again below.
    asf_candidate_clear(0, copy, 1);
    asf_candidate_clear(0, &c, 0);
    EXPECT_EQ(c.server, nullptr);
    EXPECT_EQ(c.password, nullptr);
    EXPECT_EQ(asf_candidate_copy(0, nullptr), nullptr);

    // Zeroed memory leaves every text that is not set below as null. The two slots fill different
    // fields, and freeing the list has to release the texts of both along with the block.
    auto *list = static_cast<srv_candidate_list *>(crtv_zalloc(sizeof(srv_candidate_list)));
    list->count = 2;
    list->slots[0].server = dup("a");
    list->slots[1].user = dup("b");
    asf_candidate_list_free(0, list);
}

} // namespace
