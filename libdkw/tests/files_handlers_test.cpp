// Client files on a scratch file, the output handler's modes and the input handler with and
// without a window to own its dialog.
#include "dkw_fixture.h"

#include <cerrno>

#include "platform/crt.h"
#include "platform/ui.h"
#include "scratch_dir.h"

namespace {

using dkw_test::dkw_fixture;
using dkw_test::seen;

// Each test makes the library's own calls and checks the return values, the captured stderr text
// or the events recorded. The dialog tests hand a script to the platform's UI driver, open a
// dialog that the script works through, and then read the failure text and the answer kept by the
// library. The base SetUp leaves the output mode at 0, so a test that expects printed text sets
// its own mode first.
class DkwFilesHandlers : public dkw_fixture {};

TEST_F(DkwFilesHandlers, FileCallsOnAScratchFile)
{
    kit_test::scratch_dir dir("dkw_files");
    const std::string path = (dir.path() / "data.bin").string();
    int32_t fd = tq_file_open(path.c_str(), TQ_O_CREAT | TQ_O_RDWR, PLAT_S_IREAD | PLAT_S_IWRITE);
    ASSERT_GE(fd, 0) << tq_file_errno();
    const char bytes[] = "0123456789abcdefghij";
    EXPECT_EQ(tq_file_write(fd, bytes, 20), 20);
    EXPECT_EQ(tq_file_seek(fd, 0, 0), 0);
    char buf[32] = {};
    EXPECT_EQ(tq_file_read(fd, buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(tq_file_tell(fd), 10);
    // Origin 2 counts from the end, so offset 0 gives the size of the file, 20. A read from there
    // returns 0, which sets the end of the file apart from the -1 of a failure.
    EXPECT_EQ(tq_file_seek(fd, 0, 2), 20);
    EXPECT_EQ(tq_file_read(fd, buf, 10), 0) << "at the end";
    EXPECT_EQ(tq_file_sync(fd), 0);
    tq_file_close(fd);
    // The closed descriptor is used at once, before another open could be given the same number.
    EXPECT_EQ(tq_file_read(fd, buf, 1), -1);
    EXPECT_EQ(tq_file_errno(), EBADF);

    // Opened again for reading, in text mode and in binary mode alike.
    for (long mode_bit : {static_cast<long>(TQ_O_TEXT), 0L}) {
        int32_t again = tq_file_open(path.c_str(), TQ_O_RDONLY | mode_bit, 0);
        ASSERT_GE(again, 0);
        // The request is for all 32 bytes of buf and gets the 20 in the file. The data holds no
        // line ends, so text mode has nothing to translate and both modes give the same count.
        EXPECT_EQ(tq_file_read(again, buf, 32), 20);
        tq_file_close(again);
    }
    EXPECT_EQ(tq_file_open((dir.path() / "missing").c_str(), TQ_O_RDONLY, 0), -1);
    EXPECT_EQ(tq_file_errno(), ENOENT);
    EXPECT_EQ(tq_file_allocate(5), 5);

    // The recorder is registered only now, so the single event counted below belongs to the unlink
    // call and not to the failed read and open above.
    ASSERT_NE(record_thread_events(), nullptr);
    EXPECT_EQ(tq_file_unlink(fd), -1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -7401);
    EXPECT_EQ(seen()[0].level, TQ_LIB_NOIMP);
}

TEST_F(DkwFilesHandlers, OutputModes)
{
    // The call returns the mode it replaces: 0 from SetUp, then the 1 set here.
    EXPECT_EQ(tq_windows_set_output_mode(1), 0);
    EXPECT_EQ(tq_windows_set_output_mode(2), 1);
    // Mode 1 writes the text as it is, while mode 2 puts a heading before it and a line end after
    // it. Mode 0 writes nothing, and neither does 7.
    const struct {
        int32_t mode;
        const char *expect;
    } cases[] = {
        {0, ""},
        {1, "no line end added"},
        {2, "LibTQ: Message...: no line end added\n"},
        {7, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        tq_windows_set_output_mode(c.mode);
        ::testing::internal::CaptureStderr();
        tq_windows_output_handler("no line end added");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.expect);
    }
}

TEST_F(DkwFilesHandlers, InputWithoutAWindowReportsTheRequest)
{
    // Mode 1 adds nothing to the message, so the captured text can be compared whole.
    tq_windows_set_output_mode(1);
    // The words before the request take 30 characters, so with 300 more the message passes the
    // limit of 255. What is printed ends after 225 of the r's, without the closing quote and full
    // stop.
    const std::string long_request(300, 'r');
    const struct {
        const char *what;
        const char *request;
        long len;
        std::string printed;
        const char *response;
    } cases[] = {
        {"a request", "Your name?", 16, "Cannot process input request \"Your name?\".", ""},
        {"no request", nullptr, 16, "Cannot process input request.", ""},
        {"no room for the response", "Q", 0, "Cannot process input request \"Q\".", "untouched"},
        {"a request too long for the buffer", long_request.c_str(), 16,
         ("Cannot process input request \"" + long_request).substr(0, 255), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Filled anew for each case, so the row with length 0 can show that no byte is written,
        // while the other rows show the text replaced by an empty one.
        char response[16] = "untouched";
        ::testing::internal::CaptureStderr();
        tq_windows_input_handler(c.request, response, c.len);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_STREQ(response, c.response);
    }
}

// An outer dialog whose button asks for input: the focus window owns the input dialog.
intptr_t asking_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_INIT) {
        // The focus has to be inside this dialog before the button asks for input, because the
        // input handler takes its owner from the focus window.
        plat_ui_set_focus(plat_ui_item(w, 8));
        return 0;
    }
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(wparam) == 7) {
        char response[8];
        // The filler makes sure that a terminator found later was written by the handler. Eight
        // bytes hold seven characters and the terminator, so "Bartholomew" arrives as "Barthol".
        std::memset(response, '#', sizeof response);
        tq_windows_input_handler("Who are you?", response, sizeof response);
        // Copying the response into control 8 lets the script check it with its "expect 8" step.
        plat_ui_set_text(plat_ui_item(w, 8), response);
        return 1;
    }
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(wparam) == PLAT_UI_IDCANCEL)
        plat_ui_end_dialog(w, PLAT_UI_IDCANCEL);
    return 0;
}

TEST_F(DkwFilesHandlers, TheFocusWindowOwnsTheInputDialog)
{
    dtqlib_dllmain(reinterpret_cast<void *>(&tq_init_library), DKW_PROCESS_ATTACH, nullptr);
    const plat_ui_control controls[] = {
        {7, PLAT_UI_BUTTON, "Ask", 4, 4, 40, 14, 0, nullptr},
        {8, PLAT_UI_EDIT, "", 4, 24, 80, 14, 0, nullptr},
    };
    const plat_ui_template outer = {900, nullptr, "Outer", 100, 50, 2, controls};
    // The script has to be in place before the dialog opens. Its first click opens the input
    // dialog, the next two steps act inside that one, and the last two act on the outer dialog
    // again.
    ASSERT_EQ(plat_ui_driver_begin("click 7\n"
                                   "type 100 Bartholomew\n"
                                   "click ok\n"
                                   "expect 8 Barthol\n"
                                   "close\n"),
              1)
        << plat_ui_driver_failure();
    plat_ui_dialog_box(&outer, 0, &asking_proc, 0);
    const std::string transcript = plat_ui_driver_transcript();
    EXPECT_STREQ(plat_ui_driver_failure(), "") << transcript;
    EXPECT_NE(transcript.find("\"Input\""), std::string::npos) << transcript;
    // With no steps left, the "expect" and "close" steps are known to have run.
    EXPECT_EQ(plat_ui_driver_steps_left(), 0);
    plat_ui_driver_end();
    EXPECT_STREQ(dkw_input_answer(), "Bartholomew") << "the whole answer is kept; the response is cut";
}

// The input dialog's procedure, with the dialog's caption noted at each command.
std::string caption_at_command;
// The caption is read before the command is passed on, since OK or Cancel may end the dialog and
// its text with it.
intptr_t noting_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    if (msg == PLAT_UI_COMMAND) {
        char buf[64] = {};
        plat_ui_get_text(w, buf, sizeof buf);
        caption_at_command = buf;
    }
    return dkw_input_dialog_proc(w, msg, wparam, lparam);
}

TEST_F(DkwFilesHandlers, TheDialogProcedureTakesThePromptAndTheAnswer)
{
    const struct {
        const char *what;
        const char *prompt;
        const char *script;
        const char *caption;
        const char *answer;
    } cases[] = {
        {"OK", "Who are you?", "type 100 Ann\nclick ok\n", "Who are you?", "Ann"},
        {"Cancel empties the answer", "Again?", "type 100 Bob\nclick cancel\n", "Again?", ""},
        {"an empty prompt keeps the caption", "", "type 100 x\nclick ok\n", "Input", "x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The prompt is set before the dialog opens, as the procedure shows it as the caption. An
        // empty one leaves the template's own "Input" there.
        dkw_set_input_prompt(c.prompt);
        // Cleared so that a case in which no command arrives cannot pass on the caption of the
        // case before.
        caption_at_command.clear();
        ASSERT_EQ(plat_ui_driver_begin(c.script), 1) << plat_ui_driver_failure();
        plat_ui_dialog_box(dkw_input_template(), 0, &noting_proc, 0);
        EXPECT_STREQ(plat_ui_driver_failure(), "") << plat_ui_driver_transcript();
        plat_ui_driver_end();
        EXPECT_EQ(caption_at_command, c.caption);
        EXPECT_STREQ(dkw_input_answer(), c.answer);
    }
}

} // namespace
