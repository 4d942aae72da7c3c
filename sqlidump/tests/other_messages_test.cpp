// The messages the other golden tables leave out, on golden packets written from their
// layouts: those without fields, the transaction, XA and catalogue messages with fields,
// both forms of the codes that travel as request and reply.  With these every code from 1
// to 123 is decoded in some golden packet (tests/golden_coverage.py checks that).
#include "trace_fixture.h"

#include "sqlrt/wire/sqli_msgcodes.h"

using trace_test::run_printer;
using trace_test::trace;

namespace {

// Puts the high byte first, as the trace has it, and keeps the low 16 bits. A negative number
// comes out in two's complement: -239 becomes the bytes ff 11.
std::string o16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
// The cast to unsigned keeps the bit pattern, so negative values can go through the same helper as
// the others.
std::string o32(int32_t v) { return trace_test::be32(static_cast<uint32_t>(v)); }
// A text field whose length counts the text alone and not the zero byte that evens it out. "c1"
// gives 00 02 63 31, "x" gives 00 01 78 00, and the empty text is just 00 00.
std::string otext(const std::string &t)
{
    return o16(static_cast<int>(t.size())) + t + (t.size() % 2 != 0 ? std::string(1, '\0') : "");
}
// The line the printer is expected to give for a text field. The label brings its own tabs, and
// one space always stands before the quote, so the label "\t\t" with "c1" gives two tabs, a space,
// "c1" in quotes and [2]. The number is the length without the pad byte.
std::string oshown(const char *label, const std::string &t)
{
    return std::string(label) + " \"" + t + "\" [" + std::to_string(t.size()) + "]\n";
}
// Closes the packets of these tables. Where SQ_EOT then appears in the expected text, the messages
// before it must have consumed exactly their own bytes; one byte too many or too few would spoil
// this code.
const std::string o_eot = o16(SQ_EOT);

// One record of a trace together with its expected print. The tag is "CS" for client to server or
// "SC" for the reverse; expected_of looks at its first letter alone.
struct other_packet {
    const char *tag;
    std::string bytes;
    std::string text;   // what the packet prints after its header line
};

// Puts the packets into one trace and prints that in a single run, so what the decoder remembers
// from a request is still there for the reply that follows it. With -notimestamp the header lines
// hold nothing that varies beyond direction and size.
std::string run_packets(const std::vector<other_packet> &packets, int *status)
{
    trace t;
    for (const other_packet &p : packets)
        t.data(p.tag, 0, p.bytes);
    const auto r = run_printer(t.bytes, {"-notimestamp"});
    *status = r.status;
    return r.out;
}

// Builds the full output that run_packets should return: the version line once, then for each
// packet a blank line, its header and its text. The size in the header comes from the bytes
// themselves, so a packet "CS" of 4 bytes is headed C->S (4) and three tabs, and a changed layout
// needs no change here.
std::string expected_of(const std::vector<other_packet> &packets)
{
    std::string out = "SQLIDBG Version 1\n";
    for (const other_packet &p : packets)
        out += std::string("\n") + (p.tag[0] == 'C' ? "C->S" : "S->C") + " (" + std::to_string(p.bytes.size()) + ")\t\t\t\n" +
               p.text;
    return out;
}

// Puts the codes back to back in one packet. Because none of them has fields, a decoder branch
// that consumed even one byte would throw the codes behind it out of step and change the rest of
// the output.
TEST(OtherMessages, MessagesWithoutFields)
{
    const int codes[] = {SQ_RELEASE,   SQ_CMMTWORK,  SQ_SVPOINT,   SQ_SCROLL,    SQ_PCOMMAND,     SQ_POPEN,    SQ_PCLOSE,
                         SQ_PFETCH,    SQ_PDELETE,   SQ_PUPDATE,   SQ_PUEXECUTE, SQ_PPUT,         SQ_BEGIN,    SQ_DBCLOSE,
                         SQ_FERR,      SQ_HOLD,      SQ_LOCKWAIT,  SQ_REMPERMS,  SQ_DEFER,        SQ_EXIT,     SQ_DLEXIT,
                         SQ_EXPROC,    SQ_TXPREPARE, SQ_TXREADONLY, SQ_TXFORGET, SQ_TXINQUIRE,    SQ_DESCBIND, SQ_TRIGLVL,
                         SQ_ARCHIVE,   SQ_PLOAD,     SQ_VKASSIST,  SQ_DDR,       SQ_VKUTIL,       SQ_AUTOFREE, SQ_NDESC_ID,
                         SQ_BEGIN_NOREPL};
    // Bytes and expected text grow in the same loop, so their order cannot differ and a further
    // code needs just an entry in the list. The 36 codes make 72 bytes, and with SQ_EOT the header
    // must say 74.
    std::string bytes, text;
    for (int c : codes) {
        bytes += o16(c);
        text += std::string("\t") + sqlidump::sq_name(c) + "\n";
    }
    const std::vector<other_packet> packets = {{"CS", bytes + o_eot, text + "\tSQ_EOT\n"}};
    int status = -1;
    EXPECT_EQ(run_packets(packets, &status), expected_of(packets));
    EXPECT_EQ(status, 0);
}

// Compares messages that carry fields with their complete print. For several codes the direction
// selects the layout: SQ_VERSION from the client has no fields, but from the server it brings a
// text, and SQ_REMVIEW is three texts one way and a single text the other. Such pairs stand as two
// packets in one row.
TEST(OtherMessages, MessagesWithFieldsAgainstTheirText)
{
    // Some layouts need care when they are edited. In SQ_SETGTRID "host" and 15 zero bytes make
    // the 19 bytes that are shown, and one more zero is the pad before the numbers. SQ_DFPARAM has
    // two single-byte fields, the "n" and the null flag, and neither is followed by a pad, so the
    // numbers behind them start at odd places.
    struct row {
        const char *what;
        // The values are chosen to show signs as well. The last 16-bit field of SQ_DRAIN_MEM is -1
        // and prints as 0xffffffff, which means it is widened with its sign before the hexadecimal
        // print. In SQ_UUID the single bytes are signed too: fb prints as -5 and ff as -1.
        std::vector<other_packet> packets;
    } rows[] = {
        {"SQ_CURNAME, SQ_TUPID, SQ_RBWORK, SQ_ISOLEVEL, SQ_NLS, SQ_REMDML, SQ_XACTSTAT",
         {{"CS",
           o16(SQ_CURNAME) + otext("c1") + o16(SQ_TUPID) + o32(5) + o16(SQ_RBWORK) + o16(0) + o16(SQ_ISOLEVEL) + o16(3) +
               o16(SQ_NLS) + o16(1) + o16(SQ_REMDML) + o16(2) + o16(SQ_XACTSTAT) + o16(1) + o16(2) + o16(0) + o_eot,
           "\tSQ_CURNAME\n" + oshown("\t\t", "c1") + "\tSQ_TUPID\n\t\tFirst rowid: 5\n\tSQ_RBWORK\n\t\tSavepoint: 0\n\tSQ_ISOLEVEL\n\t\t3\n"
                                  "\tSQ_NLS\n\t\t1\n\tSQ_REMDML\n\t\tFlag..: 2\n\tSQ_XACTSTAT\n\t\tEvent..: 1\n"
                                  "\t\tNew Level..: 2\n\t\tOld Level..: 0\n\tSQ_EOT\n"}}},
        {"SQ_PUTERR: the rows inserted, then the error",
         {{"SC", o16(SQ_PUTERR) + o32(2) + o16(-239) + o16(-100) + o16(0) + otext("x") + o_eot,
           "\tSQ_PUTERR\n\t\t# rows inserted......: 2\n\t\tSQL error..........: -239\n\t\tISQM/RSAM error......: -100\n"
           "\t\tOffset into statement: 0\n" + oshown("\t\tError message......:", "x") + "\tSQ_EOT\n"}}},
        {"SQ_DBOPEN, not exclusive and exclusive",
         {{"CS", o16(SQ_DBOPEN) + otext("db") + o16(0) + o16(SQ_DBOPEN) + otext("db") + o16(1) + o_eot,
           "\tSQ_DBOPEN\n" + oshown("\t\t", "db") + "\t\tNOT EXCLUSIVE\n\tSQ_DBOPEN\n" + oshown("\t\t", "db") +
               "\t\t EXCLUSIVE\n\tSQ_EOT\n"}}},
        {"SQ_VERSION request, then the reply's version text",
         {{"CS", o16(SQ_VERSION) + o_eot, "\tSQ_VERSION\n\tSQ_EOT\n"},
          {"SC", o16(SQ_VERSION) + otext("7.31") + o_eot, "\tSQ_VERSION\n\t\t\"7.31\" [4]\n\tSQ_EOT\n"}}},
        {"SQ_XCLOSE, SQ_XOPEN and SQ_XRECOVER",
         {{"CS",
           o16(SQ_XOPEN) + otext("DB=x") + o32(1) + o32(0) + o16(SQ_XRECOVER) + o32(0) + o32(10) + o32(0x1000000) +
               o16(SQ_XCLOSE) + otext("") + o32(1) + o32(0) + o_eot,
           "\tSQ_XOPEN\n" + oshown("\t\tInfo.....:", "DB=x") + "\n\t\t\tRMID:  1 \n\n\t\t\tFlags: 0 \n\tSQ_XRECOVER\n"
           "\n\t\t\tStart: 0 \n\n\t\t\tEnd:   10 \n\n\t\t\tFlags: 16777216 \n\tSQ_XCLOSE\n" + oshown("\t\tInfo.....:", "") +
               "\n\t\t\tRMID:  1 \n\n\t\t\tFlags: 0 \n\tSQ_EOT\n"}}},
        {"SQ_SETGTRID", {{"CS", o16(SQ_SETGTRID) + o32(0x10) + std::string("host") + std::string(15, '\0') + std::string(1, '\0') +
                                    o32(7) + o32(8) + o32(9) + o_eot,
                          "\tSQ_SETGTRID\n\t\tFlags....: 0x10\n\t\tHost Name: \"host\" [19]\n\t\tStamp....: 7\n"
                          "\t\tMagic....: 8\n\t\tServer...: 9\n\tSQ_EOT\n"}}},
        {"SQ_DCATALOG, SQ_REMNAME, SQ_DISTFETCH and SQ_REASSOC",
         {{"CS",
           o16(SQ_DCATALOG) + otext("d") + otext("o") + otext("t") + o16(7) + o16(30) + o16(SQ_REMNAME) + otext("s") +
               otext("d") + otext("o") + otext("t") + o16(SQ_DISTFETCH) + otext("d") + otext("o") + otext("t") + otext("c") +
               o16(SQ_REASSOC) + otext("srv") + otext("db") + o16(2) + o32(3) + otext("") + otext("") + o_eot,
           "\tSQ_DCATALOG\n" + oshown("\t\tDatabase.....:", "d") + oshown("\t\tOwner........:", "o") +
               oshown("\t\tTable........:", "t") + "\t\tMajor version: 7\n\t\tMinor version: 30\n\tSQ_REMNAME\n" +
               oshown("\t\tServer..:", "s") + oshown("\t\tDatabase:", "d") + oshown("\t\tOwner...:", "o") +
               oshown("\t\tTable...:", "t") + "\tSQ_DISTFETCH\n" + oshown("\t\tDatabase:", "d") + oshown("\t\tOwner...:", "o") +
               oshown("\t\tTable...:", "t") + oshown("\t\tColumn..:", "c") + "\tSQ_REASSOC\n" +
               oshown("\t\tServer Name....:", "srv") + oshown("\t\tDatabase Name..:", "db") +
               "\t\tStatement type.: 2 [0x2]\n\t\tStatement Opts.: 3 [0x3]\n" + oshown("\t\tDb Location....:", "") +
               oshown("\t\tLogfile path...:", "") + "\tSQ_EOT\n"}}},
        {"SQ_REMVIEW and SQ_REMPPERMS, each a request and a reply",
         {{"CS", o16(SQ_REMVIEW) + otext("d") + otext("o") + otext("v") + o16(SQ_REMPPERMS) + otext("d") + otext("o") +
                     otext("p") + otext("u") + o_eot,
           "\tSQ_REMVIEW\n" + oshown("\t\tDatabase:", "d") + oshown("\t\tOwner...:", "o") + oshown("\t\tName....:", "v") +
               "\tSQ_REMPPERMS\n" + oshown("\t\tDatabase.:", "d") + oshown("\t\tOwner....:", "o") +
               oshown("\t\tProcedure:", "p") + oshown("\t\tUser.....:", "u") + "\tSQ_EOT\n"},
          {"SC", o16(SQ_REMVIEW) + otext("select 1") + o16(SQ_REMPPERMS) + o16(1) + o_eot,
           "\tSQ_REMVIEW\n" + oshown("\t\tView:", "select 1") + "\tSQ_REMPPERMS\n\t\tPermission: 1\n\tSQ_EOT\n"}}},
        {"SQ_SETCONN by name and SQ_DISCONNECT of the current connection",
         {{"CS", o16(SQ_SETCONN) + o16(0) + o16(0) + otext("c1") + o16(SQ_DISCONNECT) + o16(3) + o16(0) + o16(0) + o_eot,
           "\tSQ_SETCONN\n" + oshown("\t\t", "c1") + "\tSQ_DISCONNECT\n\t\tCURRENT\n\tSQ_EOT\n"}}},
        {"SQ_DRAIN_MEM and SQ_CALLBACK", {{"SC", o16(SQ_DRAIN_MEM) + o16(1) + o16(2) + o16(-1) + o16(SQ_CALLBACK) + o16(4) +
                                                     o16(5) + o16(6) + o_eot,
                                           "\tSQ_DRAIN_MEM\n\t\tMessage type:    1 (0x1)\n\t\tTransition type:    2 (0x2)\n"
                                           "\t\tFlag:    -1 (0xffffffff)\n\tSQ_CALLBACK\n\t\tMessage type:    4 (0x4)\n"
                                           "\t\tTransition type:    5 (0x5)\n\t\tFlag:    6 (0x6)\n\tSQ_EOT\n"}}},
        {"SQ_UUID request and reply",
         {{"CS", o16(SQ_UUID) + o_eot, "\tSQ_UUID\n\tSQ_EOT\n"},
          {"SC", o16(SQ_UUID) + o32(100) + o16(2) + o16(3) + std::string("\x04\xfb\x01\x02\x03\x04\x05\xff", 8) + o_eot,
           "\tSQ_UUID\n\t\t Time Low = 100\n\t\t Time Mid = 2\n\t\t Time_hi_and_version = 3\n\t\t Clock_seq_hi_reserved = 4\n"
           "\t\t Clock_seq_low = -5\n\t\t Node \n\t\t\t Node[0] = 1\n\t\t\t Node[1] = 2\n\t\t\t Node[2] = 3\n"
           "\t\t\t Node[3] = 4\n\t\t\t Node[4] = 5\n\t\t\t Node[5] = -1\n\tSQ_EOT\n"}}},
        {"SQ_CDR is not decodable",
         {{"SC", o16(SQ_CDR) + o_eot,
           "\tSQ_CDR\n\nERROR: Invalid msg type: 96 (0x60).  Reset Message to skip forward to next packet!\n"}}},
        {"SQ_DFPARAM after SQ_DGETROUTINE's reply: the description with type names",
         {{"CS", o16(SQ_DGETROUTINE) + otext("f") + o16(1) + o16(0) + o_eot,
           "\tSQ_DGETROUTINE\n" + oshown("\t\tSignature..:", "f") + "\t\tSend fparam: TRUE\n\t\tSend proc info: FALSE\n\tSQ_EOT\n"},
          {"SC",
           o16(SQ_DGETROUTINE) + o32(4) + o16(SQ_DFPARAM) + std::string(10, '\0') + o32(1) + "n" + o32(2) + std::string(10, '\0') +
               o32(3) + o16(1) + std::string(1, '\0') + o16(2) + otext("o") + otext("t") + o16(0) + o_eot,
           "\tSQ_DGETROUTINE\n\t\tRoutine handle: 4 [0x4]\n\tSQ_DFPARAM\n\t\tFunc State: " + std::string(24, ' ') +
               "\n\t\tRequest....: 1 [0x1]\n\t\tIs Done....: n\n\t\tRoutine id.: 2 [0x2]\n\t\tRowi.......:" +
               std::string(24, ' ') + "\n\t\tColumn id..: 3 [0x3]\n\t\t# return...: 1\n"
               "\t\t    1) Null....: FALSE\n\t\t\tType ...INT; NULLABLE\n" +
               oshown("\t\t\tType Owner:", "o") + oshown("\t\t\tType Name:", "t") + "\n\t\t# Params...: 0\n\tSQ_EOT\n"}}},
    };
    for (const row &r : rows) {
        // The rows share the checks below, so without this a failure would not say which row it
        // belongs to.
        SCOPED_TRACE(r.what);
        int status = -1;
        // The whole output is compared, not parts of it, so a surplus line fails as surely as a
        // missing one. Each row is printed from a trace of its own; a reply that depends on its
        // request therefore has to stay in the same row.
        EXPECT_EQ(run_packets(r.packets, &status), expected_of(r.packets));
        // This holds for the SQ_CDR row too. A message that cannot be decoded prints an error and
        // drops the remainder of its packet, here the SQ_EOT, but the run still ends with status
        // 0.
        EXPECT_EQ(status, 0);
    }
}

// The X messages with their XID; the data bytes are dumped whatever their lengths say.
TEST(OtherMessages, XaMessagesCarryTheirXid)
{
    // Three numbers and a data area of fixed size, 12 + 128 = 140 bytes. The length 200 is
    // deliberately larger than the area: a decoder that took the size of the data from 200 and 2
    // would look for 202 bytes and lose its place.
    const std::string xid = o32(1) + o32(200) + o32(2) + std::string(128, 'q');
    // The lengths are expected as they were sent, so 200 is printed although the data area holds
    // 128 bytes.
    const std::string xid_lines = "\n\t\t\tFormat:1 \n\n\t\t\tLGTRID:200 \n\n\t\t\tLBQUAL:2 \n";
    for (int code : {SQ_XROLLBACK, SQ_XCOMMIT, SQ_XEND, SQ_XFORGET, SQ_XPREPARE, SQ_XASTATE}) {
        SCOPED_TRACE(sqlidump::sq_name(code));
        // SQ_XASTATE is the one code of this list whose message ends after the XID. The others go
        // on with two more numbers, printed as RMID and Flags.
        const bool with_rm = code != SQ_XASTATE;
        int status = -1;
        // The text of the packet is left empty because expected_of is not used here. The output is
        // checked piece by piece, which leaves the exact layout of the dump open.
        const std::string out = run_packets(
            {{"CS", o16(code) + xid + (with_rm ? o32(3) + o32(0x4000000) : "") + o_eot, ""}}, &status);
        EXPECT_EQ(status, 0);
        // The name and the three numbers are searched as one string, so nothing may be printed
        // between them.
        EXPECT_NE(out.find(std::string("\t") + sqlidump::sq_name(code) + "\n" + xid_lines), std::string::npos) << out;
        // 71 is the hexadecimal code of the letter q. Four in a row are enough to show that the
        // data was dumped, without depending on how the dump breaks its lines.
        EXPECT_NE(out.find(" 71 71 71 71"), std::string::npos);
        // These lines can come out right only if exactly 128 data bytes were passed over, since
        // the numbers follow directly behind them. The flags 0x4000000 are expected in decimal,
        // 67108864.
        const std::string tail = with_rm ? "\n\t\t\tRMID:  3 \n\n\t\t\tFlags: 67108864 \n\tSQ_EOT\n" : "\tSQ_EOT\n";
        EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    }
}

} // namespace
