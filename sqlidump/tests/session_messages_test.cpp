// The connection, session, distributed-query and remote-catalogue messages on golden
// packets written by hand from their layouts, as one table of traces against their text;
// the connection table through real message bytes on two traced threads.
#include "trace_fixture.h"

#include "sqlrt/wire/sqli_msgcodes.h"

using trace_test::run_printer;
using trace_test::trace;

namespace {

// High byte first. Negative values come out in two's complement, -1 as FF FF, which the rows with
// negative counts and codes rely on.
std::string w16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string w32(int32_t v) { return trace_test::be32(static_cast<uint32_t>(v)); }
// A length, the bytes, and a zero byte when the length is odd. The length leaves the padding out:
// "ABC" is 00 03, three letters and 00, six bytes in all. An empty text is just the two zero bytes
// of its length, the same as w16(0).
std::string txt(const std::string &t) { return w16(static_cast<int>(t.size())) + t + (t.size() % 2 != 0 ? std::string(1, '\0') : ""); }
// The number in brackets is the text's own length without padding, so "ABC" shows as [3].
std::string shown(const char *label, const std::string &t)
{
    return std::string(label) + " \"" + t + "\" [" + std::to_string(t.size()) + "]\n";
}

const std::string end_of = w16(SQ_EOT);
// The length covers the whole payload, message codes and the closing SQ_EOT included: SQ_INFO, one
// subcode and SQ_EOT make 6. The padding byte of an odd text counts too.
std::string head_cs(size_t n) { return "\nC->S (" + std::to_string(n) + ")\t\t\t\n"; }
std::string head_sc(size_t n) { return "\nS->C (" + std::to_string(n) + ")\t\t\t\n"; }
// The internal version that gives the capability bits of the remote-catalogue fields.
std::string internal_version(int v) { return w16(SQ_INTERNALVER) + w16(v) + end_of; }
// Has to show the same number that internal_version() was given, since that packet and these lines
// are used as a pair.
std::string internal_lines(int v) { return "\tSQ_INTERNALVER\n\t\tInternal Version Number: " + std::to_string(v) + "\n\tSQ_EOT\n"; }

// SQ_REMTAB of table o.t with the given middle (after the seven numbers) and trailing blocks.
std::string remtab(int columns, int indexes, const std::string &after_type, const std::string &rest)
{
    // Of the seven numbers only the row count is 32 bits wide. The fixed values 8, 3, 7, 30 and 1
    // are repeated as text in remtab_lines(), so a change here needs the same change there.
    // after_type is empty or holds the 32-bit table type id, which comes before the npused field
    // of remtab_tail().
    return w16(SQ_REMTAB) + txt("o") + txt("t") + w16(columns) + w16(indexes) + w16(8) + w32(3) + w16(7) + w16(30) +
           w16(1) + after_type + rest;
}
std::string remtab_lines(int columns, int indexes)
{
    // Stops after the type line, so that a caller can put the ddt_xid line in before the tail when
    // the packet has one.
    return "\tSQ_REMTAB\n" + shown("\t\tOwner........:", "o") + shown("\t\tTable........:", "t") +
           "\t\t# of columns.: " + std::to_string(columns) + "\n\t\t# of indexes.: " + std::to_string(indexes) +
           "\n\t\trow size.....: 8\n\t\t# of rows....: 3\n\t\tmajor version: 7\n\t\tminor version: 30\n"
           "\t\ttype.........: 1\n";
}
// npused, ps and no permissions (flag2 when the capability has it).
std::string remtab_tail(bool flag2) { return w32(2) + (flag2 ? w32(5) : "") + w16(4) + w16(0); }
// Takes the same flag as remtab_tail(), as the ddt_flag2 line appears only when its four bytes are
// in the packet. The empty line at the end closes the table's part before the first column.
std::string remtab_tail_lines(bool flag2)
{
    return std::string("\t\t# npused.....: 2\n") + (flag2 ? "\t\tddt_flag2....: 5\n" : "") + "\t\tps...........: 4\n\t\t# of perm....: 0\n\n";
}
// A column c of type 2, length 4, flags 1, min 0, max 9, no column permissions.
std::string column(const std::string &name) { return txt(name) + w16(2) + w16(4) + w32(1) + w32(0) + w32(9) + w16(0); }
// Ends with a permission count of 0, for which column_lines() has no line. With the extended
// capability, a count of extended types has to follow directly after it.
std::string column_lines(const std::string &name)
{
    return shown("\t\tColumn...........:", name) +
           "\t\t\tType.............: 2\n\t\t\tLength...........: 4\n\t\t\tFlags............: 0x1\n"
           "\t\t\tSpace #/min value: 0\n\t\t\tMax value: 9\n";
}

// The packets and their expected text are built side by side from the same small values, so a
// field read at the wrong width or in the wrong order shifts everything after it and shows up as a
// text difference.
TEST(SessionMessages, GoldenPacketsAgainstTheirText)
{
    std::string index = txt("ix") + w16(1);
    std::string index_lines = shown("\t\tIndex name:", "ix") + "\t\t\tFlag....: 0x1\n";
    // An index entry has sixteen column slots whether used or not, and each prints a line. Here
    // the first two hold columns 1 and 2 and the other fourteen hold 0.
    for (int k = 0; k < 16; ++k) {
        index += w16(k < 2 ? k + 1 : 0);
        index_lines += "\t\t\tColumn #: " + std::to_string(k < 2 ? k + 1 : 0) + "\n";
    }
    // Levels is 16 bits wide while leaves, unique and cluster are 32, so these four fields take 14
    // bytes.
    index += w16(2) + w32(10) + w32(3) + w32(0);
    index_lines += "\t\t\tLevels......: 2\n\t\t\tLeaves......: 10\n\t\t\t# unique....: 3\n\t\t\tCluster.....: 0\n\n";
    // The mode is a single byte with no padding after it, so the five 32-bit numbers start at
    // offset 13 of the description, which is 33 bytes long.
    const std::string xtype = txt("own") + txt("udt") + "m" + w32(4) + w32(8) + w32(41) + w32(0) + w32(0);
    const std::string xtype_lines = shown("\t\t\t\tType owner.:", "own") + shown("\t\t\t\tType name..:", "udt") +
                                    "\t\t\t\tddxt_mode..: m\n\t\t\t\tddxt_len...: 4\n\t\t\t\tddxt_maxlen: 8\n"
                                    "\t\t\t\tddxt_type..: 41\n\t\t\t\tddxt_flags.: 0\n\t\t\t\tddxt_source: 0\n\n";
    // The lengths 3 and 2 do not shorten the data: all 128 bytes are sent, which makes the XID 140
    // bytes. With two codes, RMID, flags, the error number and SQ_EOT the packet comes to the 156
    // in its head line.
    const std::string xid = w32(1) + w32(3) + w32(2) + std::string(128, 'x');
    // The narrow layout: no table type id, no ddt_flag2 and no count of extended types after the
    // column, so the index follows the column at once.
    const std::string plain_remtab = remtab(1, 1, "", remtab_tail(false) + column("c") + index) + end_of;
    // The wide layout, with the three forms of the extended-type count. After -1 nothing follows
    // and no line is printed; after 0 come one owner and one name; after 2 come two full
    // descriptions. A wrong choice for one column would misread the next.
    const std::string wide_remtab = remtab(3, 0, w32(1000), remtab_tail(true) + column("a") + w16(-1) + column("b") + w16(0) +
                                                              txt("o2") + txt("n2") + column("c") + w16(2) + xtype + xtype) +
                                    end_of;
    struct row {
        const char *what;
        // Holds request and reply in one trace where the reply cannot be read alone: the owner
        // field in an SQ_REMPROC reply is there only if the request's owner was empty, and
        // SQ_TXSTATE has its number only in a server record.
        trace t;
        // Left empty in rows 8, 9, 10 and 15, which are filled in below by position. A row added
        // or removed before them shifts those positions, so the indexes have to be changed with
        // it.
        std::string out;
    } rows[] = {
        {"SQ_CONNECT DEFAULT without names", trace().data("CS", 0, w16(SQ_CONNECT) + w16(1) + w16(0) + w16(0) + end_of),
         head_cs(10) + "\tSQ_CONNECT\n\t\tDEFAULT\n\tSQ_EOT\n"},
        {"SQ_CONNECT to a named connection", trace().data("CS", 0, w16(SQ_CONNECT) + w16(0) + txt("db@srv") + txt("c1") + end_of),
         head_cs(18) + "\tSQ_CONNECT\n" + shown("\t\t", "db@srv") + shown("\t\t", "c1") + "\tSQ_EOT\n"},
        {"SQ_INFO ending at once", trace().data("CS", 0, w16(SQ_INFO) + w16(0) + end_of),
         head_cs(6) + "\tSQ_INFO\n\t\tINFO_DONE\n\tSQ_EOT\n"},
        {"SQ_INFO with a subcode outside the list", trace().data("CS", 0, w16(SQ_INFO) + w16(9) + end_of),
         head_cs(6) + "\tSQ_INFO\n\tSQ_EOT\n"},
        {"INFO_ENV with two pairs, the second name odd; then attributes",
         trace().data("CS", 0, w16(SQ_INFO) + w16(6) + w16(26) + w16(6) + w16(4) + txt("DBTEMP") + txt("/tmp") + txt("ABC") +
                                   txt("xy") + w16(0) + w16(4) + w16(8) + w32(0x11) + w32(0x22) + w16(0) + end_of),
         head_cs(52) + "\tSQ_INFO\n\t\tINFO_ENV\n\t\t\tName Length = 6\n\t\t\tValue Length = 4\n"
                       "\t\t\t\"DBTEMP\"=\"/tmp\"\n\t\t\t\"ABC\"=\"xy\"\n\t\tINFO_CAPABILITY\n"
                       "\t\t\tAttribute: 0x11\n\t\t\tAttribute: 0x22\n\t\tINFO_DONE\n\tSQ_EOT\n"},
        {"SQ_TXSTATE in a client record has no field, in a server record one number",
         trace().data("CS", 0, w16(SQ_TXSTATE) + end_of).data("SC", 0, w16(SQ_TXSTATE) + w16(1) + end_of),
         head_cs(4) + "\tSQ_TXSTATE\n\tSQ_EOT\n" + head_sc(6) + "\tSQ_TXSTATE\n\t\t1\n\tSQ_EOT\n"},
        {"two SQ_SERVEROWNER exchanges: request, reply, request, reply",
         trace()
             .data("CS", 0, w16(SQ_SERVEROWNER) + end_of)
             .data("SC", 0, w16(SQ_SERVEROWNER) + txt("velm") + end_of)
             .data("CS", 0, w16(SQ_SERVEROWNER) + end_of)
             .data("SC", 0, w16(SQ_SERVEROWNER) + txt("velm") + end_of),
         head_cs(4) + "\tSQ_SERVEROWNER\n\tSQ_EOT\n" + head_sc(10) + "\tSQ_SERVEROWNER\n" +
             shown("\t\tServer Owner Name: ", "velm") + "\tSQ_EOT\n" + head_cs(4) + "\tSQ_SERVEROWNER\n\tSQ_EOT\n" +
             head_sc(10) + "\tSQ_SERVEROWNER\n" + shown("\t\tServer Owner Name: ", "velm") + "\tSQ_EOT\n"},
        {"SQ_MISCFLAGS mode 64, then 256, and the form-0 message after it",
         trace().data("CS", 0, w16(SQ_MISCFLAGS) + w16(64) + w32(1) + w32(2) + w16(SQ_MISCFLAGS) + w16(256) + w32(77) +
                                   txt("db") + w16(SQ_MISCFLAGS) + w32(5) + w16(SQ_MISCFLAGS) + w16(1) + end_of),
         head_cs(36) + "\tSQ_MISCFLAGS\n\t\tMode..: 64\n\tSQ_MISCFLAGS\n\t\tMode..: 256\n\t\t\tUDR id: 77\n" +
             shown("\t\t\tDatabase:", "db") + "\tSQ_MISCFLAGS\n\t\tpc_boolmods: 5\n\tSQ_MISCFLAGS\n\t\tMode..: 1\n\tSQ_EOT\n"},
        {"SQ_XSTART with its XID, SQ_XERR", trace().data("CS", 0, w16(SQ_XSTART) + xid + w32(0) + w32(2) + w16(SQ_XERR) + w16(-5) + end_of),
         ""},
        {"SQ_REMTAB without the extended capability",
         trace().data("SC", 0, plain_remtab),
         ""},
        {"SQ_REMTAB with a table type id below 2048, columns with extended-type counts -1, 0 and 2",
         trace().data("CS", 0, internal_version(304)).data("SC", 0, wide_remtab),
         ""},
        {"SQ_REMPROC with an empty owner: the reply carries the owner",
         trace()
             .data("CS", 0, w16(SQ_REMPROC) + txt("db") + w16(0) + txt("p") + txt("u") + end_of)
             .data("SC", 0, w16(SQ_REMPROC) + w16(1) + w16(1) + w16(2) + w16(4) + txt("owner") + end_of),
         head_cs(18) + "\tSQ_REMPROC\n" + shown("\t\tDatabase:", "db") + shown("\t\tOwner...:", "") + shown("\t\tName....:", "p") +
             shown("\t\tdbuserstr....:", "u") + "\tSQ_EOT\n" + head_sc(20) + "\tSQ_REMPROC\n\t\t# of args...: 1\n"
             "\t\t# of returns: 1\n\t\t\tType.: INT; NULLABLE\n\n\t\t\tLength: 4 (0x4)\n" + shown("\t\tOwner......:", "owner") +
             "\tSQ_EOT\n"},
        {"SQ_REMPROC with a given owner: the reply has no owner field",
         trace()
             .data("CS", 0, w16(SQ_REMPROC) + txt("db") + txt("me") + txt("p") + txt("u") + end_of)
             .data("SC", 0, w16(SQ_REMPROC) + w16(0) + w16(0) + end_of),
         head_cs(20) + "\tSQ_REMPROC\n" + shown("\t\tDatabase:", "db") + shown("\t\tOwner...:", "me") + shown("\t\tName....:", "p") +
             shown("\t\tdbuserstr....:", "u") + "\tSQ_EOT\n" + head_sc(8) +
             "\tSQ_REMPROC\n\t\t# of args...: 0\n\t\t# of returns: 0\n\tSQ_EOT\n"},
        {"SQ_REMUTYPE request and a reply of 0x0042",
         trace()
             .data("CS", 0, w16(SQ_REMUTYPE) + txt("db") + txt("u") + end_of)
             .data("SC", 0, w16(SQ_REMUTYPE) + w16(0x42) + end_of),
         head_cs(12) + "\tSQ_REMUTYPE\n" + shown("\t\tDatabase:", "db") + shown("\t\tUser....:", "u") + "\tSQ_EOT\n" +
             head_sc(6) + "\tSQ_REMUTYPE\n\t\tUtype: B\n\tSQ_EOT\n"},
        {"SQ_DPREPARE request and reply", trace()
             .data("CS", 0, w16(SQ_DPREPARE) + w16(0) + txt("select 1") + end_of)
             .data("SC", 0, w16(SQ_DPREPARE) + w16(12) + end_of),
         head_cs(16) + "\tSQ_DPREPARE\n\t\t# input values: 0\n" + shown("\t\tCMD...........:", "select 1") + "\tSQ_EOT\n" +
             head_sc(6) + "\tSQ_DPREPARE\n\t\tID: 12\n\tSQ_EOT\n"},
        {"SQ_GETHIERARCHY reply with one pair and a negative count",
         trace()
             .data("CS", 0, w16(SQ_GETHIERARCHY) + txt("db") + txt("o") + txt("t") + end_of)
             .data("SC", 0, w16(SQ_GETHIERARCHY) + w16(1) + txt("o") + txt("t") + txt("po") + txt("pt") + end_of)
             .data("CS", 0, w16(SQ_GETHIERARCHY) + txt("db") + txt("o") + txt("t") + end_of)
             .data("SC", 0, w16(SQ_GETHIERARCHY) + w16(-3) + end_of),
         ""},
    };
    // The rows whose text is long are completed here, from the same pieces.
    rows[8].out = head_cs(156) + "\tSQ_XSTART\n\n\t\t\tFormat:1 \n\n\t\t\tLGTRID:3 \n\n\t\t\tLBQUAL:2 \n";
    // No internal version record comes before this packet, so it is read in the narrow layout.
    rows[9].out = head_sc(plain_remtab.size()) + remtab_lines(1, 1) + remtab_tail_lines(false) + column_lines("c") + index_lines + "\tSQ_EOT\n";
    // The client's version record of 6 bytes comes first, and what it sets has to last into the
    // server record for the extra fields to be read. Column "a" with count -1 runs straight into
    // column "b", while the count lines for 0 and 2 do appear.
    rows[10].out = head_cs(6) + internal_lines(304) + head_sc(wide_remtab.size()) + remtab_lines(3, 0) + "\t\tddt_xid......: 1000\n\n" +
                   remtab_tail_lines(true) + column_lines("a") + column_lines("b") +
                   "\t\t\tCount of xtd types..: 0\n\n" + shown("\t\t\t\tType owner.:", "o2") + shown("\t\t\t\tType name..:", "n2") +
                   "\n" + column_lines("c") + "\t\t\tCount of xtd types..: 2\n\n" + xtype_lines + xtype_lines + "\tSQ_EOT\n";
    // Each one-letter text takes 4 bytes with its padding, so the request is 2 + 3 * 4 + 2 = 16.
    // The second reply's count of -3 is printed as it is and treated as no pairs: the SQ_EOT right
    // after it must still be recognised.
    rows[15].out = head_cs(16) + "\tSQ_GETHIERARCHY\n" + shown("\t\tDatabase.....:", "db") + shown("\t\tOwner........:", "o") +
                   shown("\t\tTable........:", "t") + "\tSQ_EOT\n" + head_sc(22) +
                   "\tSQ_GETHIERARCHY\n\t\tNumber of hierarchy pairs: 1\n\n" + shown("\t\tTable Owner..:", "o") +
                   shown("\t\tTable Name...:", "t") + shown("\t\tParent Owner.:", "po") + shown("\t\tParent Name..:", "pt") +
                   "\tSQ_EOT\n" + head_cs(16) + "\tSQ_GETHIERARCHY\n" + shown("\t\tDatabase.....:", "db") +
                   shown("\t\tOwner........:", "o") + shown("\t\tTable........:", "t") + "\tSQ_EOT\n" + head_sc(6) +
                   "\tSQ_GETHIERARCHY\n\t\tNumber of hierarchy pairs: -3\n\tSQ_EOT\n";
    for (row &r : rows) {
        SCOPED_TRACE(r.what);
        const auto res = run_printer(r.t.bytes, {"-notimestamp"});
        EXPECT_EQ(res.status, 0);
        const std::string v1 = "SQLIDBG Version 1\n";
        // An assertion and not an expectation, because the substr below would throw on an output
        // shorter than the version line.
        ASSERT_EQ(res.out.substr(0, v1.size()), v1);
        std::string body = res.out.substr(v1.size());
        // Compares the pointers and not the texts, which works because r refers to the array
        // element itself.
        if (r.what == rows[8].what) {
            // Only the beginning is compared here, as a hex dump of the XID's data comes next. The
            // search below picks up again after the dump, at RMID.
            EXPECT_EQ(body.substr(0, r.out.size()), r.out);
            EXPECT_NE(body.find("HEX DUMP:"), std::string::npos);
            // The 16-bit code FF FB is read as signed and widened, so it shows as -5 and as
            // 0xfffffffb.
            EXPECT_NE(body.find("\n\t\t\tRMID:  0 \n\n\t\t\tFlags: 2 \n\tSQ_XERR\n\n\t\t\tCode:    -5 (0xfffffffb)\n\tSQ_EOT\n"),
                      std::string::npos)
                << body;
            continue;
        }
        EXPECT_EQ(body, r.out);
    }
}

} // namespace

namespace {

// The connection entry each record belongs to, as the verbose lines show it, while two traced
// threads connect, switch and disconnect through real message bytes.
TEST(SessionMessages, TheConnectionTableThroughMessages)
{
    // The three messages share one layout here: code, kind, a database text and a connection name.
    // The database place is an empty text for SQ_SETCONN and SQ_DISCONNECT, and the name is empty
    // for the default connection or when the kind alone tells what to disconnect.
    auto connect = [](int code, int kind, const std::string &name) {
        return w16(code) + w16(kind) + (code == SQ_CONNECT ? txt("db@srv") : w16(0)) + (name.empty() ? w16(0) : txt(name)) +
               end_of;
    };
    // The entry in each remark below is the one in force after that record's message, so it shows
    // in the verbose lines only at the thread's next record. The records holding just SQ_EOT are
    // there to make the last change of a thread visible before the other takes over.
    trace t;
    t.thread("0000000a")
        .data("CS", 0, connect(SQ_CONNECT, 0, "c1"))     // A: entry 1
        .data("CS", 0, connect(SQ_CONNECT, 0, "c2"))     // A: entry 2
        .data("CS", 0, connect(SQ_SETCONN, 0, "c"))      // A: the first name that starts with "c", entry 1
        .data("CS", 0, end_of)
        .thread("0000000b")                              // B: entry 3
        .data("CS", 0, connect(SQ_CONNECT, 1, ""))      // B: entry 4, default
        .data("CS", 0, connect(SQ_CONNECT, 0, "b2"))     // B: entry 5
        .data("CS", 0, end_of)
        .thread("0000000a")                              // A: its active entry, 1
        .data("CS", 0, connect(SQ_SETCONN, 0, "c2"))     // A: entry 2
        .data("CS", 0, connect(SQ_DISCONNECT, 3, ""))    // A: entry 2 cleared, entry 1 again
        .data("CS", 0, end_of)
        .thread("0000000b")                              // B: its active entry, 5
        .data("CS", 0, connect(SQ_DISCONNECT, 0, "b2"))  // B: entry 5 cleared; the entry remembered is A's,
                                                         // so B's first, 3
        .data("CS", 0, connect(SQ_DISCONNECT, 2, ""))    // B: all of B's entries cleared, not A's
        .thread("0000000a")                              // A: its entries are still there; none is active
        .data("CS", 0, end_of);                          // since its SETCONN, so its first, 0
    ::setenv("SQLIDUMPDBG", "1", 1);
    // Has to run while the variable is set, as the verbose lines depend on it. It is cleared
    // straight afterwards so that it does not carry over into other tests of the same process.
    const auto r = run_printer(t.bytes, {"-notimestamp"});
    ::unsetenv("SQLIDUMPDBG");
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> entries;
    std::istringstream lines(r.err);
    // Keeps only lines that begin with "Thread: " and takes the text from after those 8 characters
    // up to " Stmt", which is the entry number and the thread.
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("Thread: ", 0) == 0)
            entries.push_back(l.substr(8, l.find(" Stmt") - 8));
    // One line for each of the 13 data records, giving the entry before the record's own message
    // acts. Connecting c1 is thus listed under entry 0, and entry 1 first appears with the connect
    // of c2. Near the end, the disconnect of b2 runs under 5 and the next record of that thread
    // under 3.
    EXPECT_EQ(entries, (std::vector<std::string>{"0 (0xa)", "1 (0xa)", "2 (0xa)", "1 (0xa)", "3 (0xb)", "4 (0xb)",
                                                  "5 (0xb)", "1 (0xa)", "2 (0xa)", "1 (0xa)", "5 (0xb)", "3 (0xb)",
                                                  "0 (0xa)"}))
        << r.err;
}

} // namespace
