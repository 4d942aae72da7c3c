// The large-object, client-file and routine messages on golden packets written by hand from
// their layouts, as one table of traces against their text: the blob messages, SQ_LODATA's
// request and reply forms, the client-file operations with their pairing and the write
// transfers, and the fast-path messages with and without the routine description.
#include "trace_fixture.h"

#include "int8.h"
#include "sqlrt/wire/sqli_msgcodes.h"

using trace_test::run_printer;
using trace_test::trace;

namespace {

std::string b16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string b32(int32_t v) { return trace_test::be32(static_cast<uint32_t>(v)); }
// A counted text: the length leaves out the pad, which is a NUL after an odd text. "abc" becomes
// 00 03, the three letters and 00.
std::string btext(const std::string &t)
{
    return b16(static_cast<int>(t.size())) + t + (t.size() % 2 != 0 ? std::string(1, '\0') : "");
}
// Packs a 64-bit number in the library's sign and magnitude form, low 32 bits first in data. Zero
// gets sign 1, because a sign of 0 would mean NULL. For 0x1000, data[0] is 0x1000 and data[1] is
// 0.
std::string stored_int8(int64_t x)
{
    vlm_int8_t v{};
    v.sign = x < 0 ? -1 : 1;
    const uint64_t m = x < 0 ? static_cast<uint64_t>(-x) : static_cast<uint64_t>(x);
    v.data[0] = static_cast<uint32_t>(m);
    v.data[1] = static_cast<uint32_t>(m >> 32);
    std::string b(INT8_STORED_SIZE, '\0');
    stint8(&v, b.data());
    return b;
}
// Zero-filled to 16 digits, so 5 is 0x0000000000000005. That is 18 characters and a NUL, within
// the 24 of the buffer.
std::string hex64(uint64_t x)
{
    char t[24];
    std::snprintf(t, sizeof t, "0x%016llx", static_cast<unsigned long long>(x));
    return t;
}

const std::string lo_eot = b16(SQ_EOT);
// Heading of a client record with n payload bytes, as printed under -notimestamp. Deriving n from
// the packet keeps the table free of hand-counted sizes.
std::string cs_head(size_t n) { return "\nC->S (" + std::to_string(n) + ")\t\t\t\n"; }
std::string sc_head(size_t n) { return "\nS->C (" + std::to_string(n) + ")\t\t\t\n"; }
// An internal version giving capability bit 0x2000 (and 0x8).
const std::string wide_version = b16(SQ_INTERNALVER) + b16(308) + lo_eot;
// The text printed for wide_version. The two go together: a row that sends the one has to expect
// the other.
const std::string wide_lines = "\tSQ_INTERNALVER\n\t\tInternal Version Number: 308\n\tSQ_EOT\n";

// One record of a trace: its direction, "CS" or "SC", and its payload.
struct packet {
    const char *tag;
    std::string bytes;
};

// Puts the heading in front of each packet's text, choosing the direction by the first letter of
// the tag. There must be a text for each packet, as texts is indexed by the packet's number.
std::string heads(const std::vector<packet> &packets, const std::vector<std::string> &texts)
{
    std::string out;
    for (size_t i = 0; i < packets.size(); ++i)
        out += (packets[i].tag[0] == 'C' ? cs_head(packets[i].bytes.size()) : sc_head(packets[i].bytes.size())) + texts[i];
    return out;
}

TEST(LoMessages, GoldenPacketsAgainstTheirText)
{
    const std::string exfp = b16(SQ_EXFPROUTINE) + b32(9) + b16(1) + b16(1);
    const std::string exfp_lines = "\tSQ_EXFPROUTINE\n\t\tRoutine handle: 9 [0x9]\n\t\tBind #........: 1\n\t\tSending fparam: TRUE\n";
    // The done flag is a single byte with no pad after it, so what follows in the packet starts at
    // an odd offset.
    const std::string fparam_head = b16(SQ_FPARAM) + stored_int8(5) + b32(3) + "y";
    const std::string fparam_head_lines = "\tSQ_FPARAM\n\t\tFunc State: " + hex64(5) + "\n\t\tRequest....: 3 [0x3]\n\t\tIs Done....: y\n";
    // The routine description: one return value and one parameter, with their shape under 0x8.
    auto description = [](bool shape) {
        // Length in 4 bytes, then precision and scale in 2 each. They are sent for a value only
        // under capability 0x8.
        const std::string sh = shape ? b32(4) + b16(10) + b16(0) : "";
        // Routine id, row id and column id come first, then the return values and the parameters,
        // each list led by its count. The null flag of a value is one unpadded byte: 0 for the
        // return value and 1 for the parameter, so both words are seen in the text.
        return b32(77) + stored_int8(0) + b32(2) + b16(1) + std::string(1, '\0') + b16(2) + b32(0) + sh + b16(1) +
               std::string(1, '\1') + b16(2) + b32(0) + sh;
    };
    auto description_lines = [](bool shape) {
        // Must follow the same flag as the bytes above. Numbers are shown in decimal and in hex,
        // and a zero has no 0x in the brackets.
        const std::string sh = shape ? "\t\t\tLength..: 4 [0x4]\n\t\t\tPrec....: 10 [0xa]\n\t\t\tScale...: 0 [0]\n" : "";
        return "\t\tRoutine id.: 77 [0x4d]\n\t\tRowi.......:" + hex64(0) + "\n\t\tColumn id..: 2 [0x2]\n"
               "\t\t# return...: 1\n\t\t    1) Null....: FALSE\n\t\t\tType ...INT; NULLABLE\n\t\t\tExtended: 0 [0]\n" +
               sh + "\n\t\t# Params...: 1\n\t\t    1) Null....: TRUE\n\t\t\tType ...INT; NULLABLE\n\t\t\tExtended: 0 [0]\n" + sh + "\n";
    };
    const std::string getroutine = b16(SQ_GETROUTINE) + b32(9);
    // Operation 3 starts a client-file write, which the SQ_FILE_WRITE messages after it belong to.
    const std::string file3 = b16(SQ_FILE) + b16(3);
    const std::string write_chunk = b16(SQ_FILE_WRITE) + btext("abc");
    // Under the capability of 4-byte sizes a chunk's size is 4 bytes.
    const std::string wide_chunk = b16(SQ_FILE_WRITE) + b32(3) + "abc" + std::string(1, '\0');
    // Several messages have no mark of their own for request or reply, so the rows play whole
    // exchanges. SQ_FILE operation 4 is read as offset and whence, then as a new position, then as
    // offset and whence again. Operation 6 has no body in the request and a status in the reply.
    // SQ_FILE_READ gives a 4-byte total first and a 2-byte buffer size with data next; SQ_EOT
    // brings it back to the total.
    struct row {
        const char *what;
        // A file write alternates between two states, with SQ_EOT between them: chunks, which
        // print just the message name, and then a total. In the 64-bit row two 3-byte chunks are
        // followed by the total 6 as an 8-byte integer, and after that a chunk is expected again.
        // In the nested row three starts are followed by two rounds of chunk and total.
        std::vector<packet> packets;
        // One text for each packet, without its heading. For SQ_LODATA the pieces are read until
        // their sizes reach the total: 3 and 2 make the 5 of the operation 3 row, with a pad after
        // the odd piece. Each piece shows its size only.
        std::vector<std::string> texts;
    } rows[] = {
        {"SQ_BLOB of length 0, SQ_BBIND, SQ_SBBIND, SQ_FETCHBLOB",
         {{"CS", b16(SQ_BBIND) + b16(2) + b16(SQ_SBBIND) + b16(SQ_BLOB) + b16(0) + b16(SQ_FETCHBLOB) + std::string(56, 'b') + lo_eot}},
         {"\tSQ_BBIND\n\t\t#blobs: 2\n\tSQ_SBBIND\n\tSQ_BLOB\n\t\t<0 bytes of BLOB DATA>\n\tSQ_FETCHBLOB\n\tSQ_EOT\n"}},
        {"SQ_LODATA op 2 with total 0 reads one size field; the reply op 0 with a negative total one more",
         {{"CS", b16(SQ_LODATA) + b16(2) + b16(4) + b32(0) + b16(100) + b16(0) + lo_eot},
          {"SC", b16(SQ_LODATA) + b16(0) + b32(-1) + b16(6) + lo_eot}},
         {"\tSQ_LODATA\n\t\t Optype : 2\n\t\t lofd :4\n\t\t Total Size: 0\n\t\t Chunk Size: 100\n\t\t Size: 0\n\tSQ_EOT\n",
          "\tSQ_LODATA\n\t\t Optype : 0\n\t\t Total Size: -1\n\tSQ_EOT\n"}},
        {"SQ_LODATA op 3 with its offset and two pieces; the reply op 2's RSAM error",
         {{"CS", b16(SQ_LODATA) + b16(3) + b16(4) + b32(5) + b16(100) + stored_int8(0x1000) + b16(0) + b16(3) + "abc" +
                     std::string(1, '\0') + b16(2) + "de" + lo_eot},
          {"SC", b16(SQ_LODATA) + b16(2) + b32(-12) + lo_eot}},
         {"\tSQ_LODATA\n\t\t Optype : 3\n\t\t lofd :4\n\t\t Total Size: 5\n\t\t Chunk Size: 100\n\t\t Offset: " + hex64(0x1000) +
              "\n\t\t Whence : 0\n\t\t Size: 3\n\t\t Size: 2\n\tSQ_EOT\n",
          "\tSQ_LODATA\n\t\t Optype : 2\n\t\t RSAM Error: -12\n\tSQ_EOT\n"}},
        {"SQ_FILE op 4 three times: request, reply, request again",
         {{"SC", b16(SQ_FILE) + b16(4) + stored_int8(16) + b32(0) + lo_eot},
          {"CS", b16(SQ_FILE) + b16(4) + stored_int8(32) + lo_eot},
          {"SC", b16(SQ_FILE) + b16(4) + stored_int8(64) + b32(1) + lo_eot}},
         {"\tSQ_FILE\n\t\tOptype..: 4\n\t\tOffset: " + hex64(16) + "\n\t\tWhence: 0\n\tSQ_EOT\n",
          "\tSQ_FILE\n\t\tOptype..: 4\n\t\tNew position: " + hex64(32) + "\n\tSQ_EOT\n",
          "\tSQ_FILE\n\t\tOptype..: 4\n\t\tOffset: " + hex64(64) + "\n\t\tWhence: 1\n\tSQ_EOT\n"}},
        {"SQ_FILE open and read; a status request and its reply, paired by the last operation; the descriptor exchanges",
         {{"SC", b16(SQ_FILE) + b16(0) + b16(3) + "a.b" + std::string(1, '\0') + b32(1) + b32(0) + b32(0) + b16(SQ_FILE) +
                     b16(2) + b16(512) + b32(100) + b16(SQ_FILE) + b16(8) + b16(SQ_FILE) + b16(6) + lo_eot},
          {"CS", b16(SQ_FILE) + b16(6) + b16(0) + b16(SQ_FILE) + b16(8) + b16(3) + b16(SQ_FILE) + b16(9) + b16(3) + lo_eot},
          {"SC", b16(SQ_FILE) + b16(9) + b16(0) + lo_eot}},
         {"\tSQ_FILE\n\t\tOptype..: 0\n\t\tFilename length :3\n\t\tMode: 1\n\t\tFlags: 0\n\t\tOffset: 0\n\tSQ_FILE\n"
          "\t\tOptype..: 2\n\t\tBuffer Size :512\n\t\tRead Amount: 100\n\tSQ_FILE\n\t\tOptype..: 8\n\tSQ_FILE\n"
          "\t\tOptype..: 6\n\tSQ_EOT\n",
          "\tSQ_FILE\n\t\tOptype..: 6\n\t\tStatus: 0\n\tSQ_FILE\n\t\tOptype..: 8\n\t\tFile descriptor: 3\n\tSQ_FILE\n"
          "\t\tOptype..: 9\n\t\tFile descriptor: 3\n\tSQ_EOT\n",
          "\tSQ_FILE\n\t\tOptype..: 9\n\t\tStatus: 0\n\tSQ_EOT\n"}},
        {"SQ_FILE_READ twice in one record, then after SQ_EOT",
         {{"CS", b16(SQ_FILE_READ) + b32(10) + b16(SQ_FILE_READ) + b16(4) + "abcd" + lo_eot + b16(SQ_FILE_READ) + b32(20)}},
         {"\tSQ_FILE_READ\n\t\tTotal Size: 10\n\tSQ_FILE_READ\n\t\tBuffer size :4\n\tSQ_EOT\n\tSQ_FILE_READ\n\t\tTotal Size: 20\n"}},
        {"a client-file write through its states, with 64-bit sizes",
         {{"CS", wide_version},
          {"SC", file3 + lo_eot},
          {"CS", wide_chunk + wide_chunk + lo_eot},
          {"CS", b16(SQ_FILE_WRITE) + stored_int8(6) + lo_eot},
          {"CS", wide_chunk + lo_eot}},
         {wide_lines, "\tSQ_FILE\n\t\tOptype..: 3\n\tSQ_EOT\n", "\tSQ_FILE_WRITE\n\tSQ_FILE_WRITE\n\tSQ_EOT\n",
          "\tSQ_FILE_WRITE\n\t\tTotal Size : " + hex64(6) + "\n\tSQ_EOT\n", "\tSQ_FILE_WRITE\n\tSQ_EOT\n"}},
        {"a third nested transfer pushes nothing: the top one starts again",
         {{"SC", file3 + file3 + file3 + lo_eot},
          {"CS", write_chunk + lo_eot},
          {"CS", b16(SQ_FILE_WRITE) + b32(3) + lo_eot},
          {"CS", write_chunk + lo_eot},
          {"CS", b16(SQ_FILE_WRITE) + b32(3) + lo_eot}},
         {"\tSQ_FILE\n\t\tOptype..: 3\n\tSQ_FILE\n\t\tOptype..: 3\n\tSQ_FILE\n\t\tOptype..: 3\n\tSQ_EOT\n",
          "\tSQ_FILE_WRITE\n\tSQ_EOT\n", "\tSQ_FILE_WRITE\n\t\tTotal Size: 3\n\tSQ_EOT\n", "\tSQ_FILE_WRITE\n\tSQ_EOT\n",
          "\tSQ_FILE_WRITE\n\t\tTotal Size: 3\n\tSQ_EOT\n"}},
        {"SQ_FPARAM after SQ_EXFPROUTINE: the state, the request and the done flag only",
         {{"CS", exfp + fparam_head + lo_eot}}, {exfp_lines + fparam_head_lines + "\tSQ_EOT\n"}},
        {"SQ_GETROUTINE request and reply; SQ_FPARAM after the reply without capability 0x8",
         {{"CS", b16(SQ_GETROUTINE) + btext("function f(int)") + b16(1) + lo_eot},
          {"SC", getroutine + fparam_head + description(false) + lo_eot}},
         {"\tSQ_GETROUTINE\n\t\tSignature..: \"function f(int)\" [15]\n\t\tSend fparam: TRUE\n\tSQ_EOT\n",
          "\tSQ_GETROUTINE\n\t\tRoutine handle: 9 [0x9]\n" + fparam_head_lines + description_lines(false) + "\tSQ_EOT\n"}},
        {"and with capability 0x8 the shape of each value",
         {{"CS", wide_version},
          {"CS", b16(SQ_GETROUTINE) + btext("f") + b16(0) + lo_eot},
          {"SC", getroutine + fparam_head + description(true) + lo_eot}},
         {wide_lines, "\tSQ_GETROUTINE\n\t\tSignature..: \"f\" [1]\n\t\tSend fparam: FALSE\n\tSQ_EOT\n",
          "\tSQ_GETROUTINE\n\t\tRoutine handle: 9 [0x9]\n" + fparam_head_lines + description_lines(true) + "\tSQ_EOT\n"}},
        {"SQ_DGETROUTINE, SQ_DEXFPROUTINE, SQ_FPROUTINE and SQ_FP_PROCINFO",
         {{"CS", b16(SQ_DGETROUTINE) + btext("g") + b16(0) + b16(1) + b16(SQ_DEXFPROUTINE) + btext("db") + b32(1) + b16(0) +
                     b16(0) + b16(SQ_FPROUTINE) + b16(0) + lo_eot},
          {"SC", b16(SQ_FP_PROCINFO) + b16(1) + b32(0x10) + btext("c") + btext("n") + lo_eot}},
         {"\tSQ_DGETROUTINE\n\t\tSignature..: \"g\" [1]\n\t\tSend fparam: FALSE\n\t\tSend proc info: TRUE\n"
          "\tSQ_DEXFPROUTINE\n\t\tDatabase.....: \"db\" [2]\n\t\tRoutine handle: 1 [0x1]\n\t\tBind #........: 0\n"
          "\t\tSending fparam: FALSE\n\tSQ_FPROUTINE\n\t\t# values: 0\n\tSQ_EOT\n",
          "\tSQ_FP_PROCINFO\n\t\t# Output Params.: 1\n\t\t\tBoolean modifiers: 16 [0x10]\n\t\t\tCommutator: \"c\" [1]\n"
          "\t\t\tNegator: \"n\" [1]\n\tSQ_EOT\n"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        trace t;
        for (const packet &p : r.packets)
            t.data(p.tag, 0, p.bytes);
        // The printer gets a trace of its own for each row, so capabilities, pending operations
        // and nested transfers do not carry over from one row to the next.
        const auto res = run_printer(t.bytes, {"-notimestamp"});
        EXPECT_EQ(res.status, 0);
        // The version line is printed once, ahead of the first record's heading. Comparing the
        // whole output also catches text that no row expects.
        EXPECT_EQ(res.out, "SQLIDBG Version 1\n" + heads(r.packets, r.texts));
    }
}

// The blob data with -blob, and the blob counters by direction; a blob of length 0 counts
// nowhere.
TEST(LoMessages, BlobDataAndItsCounters)
{
    // The client sends blobs of 3 and 0 bytes, the server blobs of 4 and 2. The put average is 3 /
    // 1 and the fetch average (4 + 2) / 2, both 3. Had the empty blob been counted, there would be
    // 2 puts with an average of 1.5.
    trace t;
    t.data("CS", 1, b16(SQ_BLOB) + b16(3) + "abc" + std::string(1, '\0') + b16(SQ_BLOB) + b16(0) + lo_eot)
        .data("SC", 2, b16(SQ_BLOB) + b16(4) + "wxyz" + b16(SQ_BLOB) + b16(2) + "uv" + lo_eot);
    const auto r = run_printer(t.bytes, {"-blob", "-summary", "-notimestamp"});
    EXPECT_EQ(r.status, 0);
    // The bytes of "abc" in the client's dump; the next check finds "wxyz" in the server's.
    EXPECT_NE(r.out.find(" 61 62 63"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 77 78 79 7a"), std::string::npos);
    // The spacing and spelling of these lines are those of the printer's output and have to match
    // it exactly.
    EXPECT_NE(r.out.find(" Number of       blob put = 1, averge size of each   put is 3.000000\n"), std::string::npos);
    EXPECT_NE(r.out.find(" Number of     blob fetch = 2, averge size of each fetch is 3.000000\n"), std::string::npos);
}

} // namespace
