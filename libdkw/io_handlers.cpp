// The output handler through which the library shows messages, and the input handler that
// asks for a line of text in a dialog.
#include "dkw_internal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/msgbox.h"

namespace {

// Shows a message or asks for one line of text, with the route chosen by process-wide state. In
// tq_windows_output_handler, mode 1 writes to stderr, mode 2 opens a message box and other values
// drop the text. tq_windows_input_handler stores the request in prompt, runs the dialog, and
// copies out what dkw_input_dialog_proc left in answer. Both are single statics: prompt must be
// set before the dialog starts, and answer read before the next request replaces it.
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr int32_t ANSWER_CONTROL = 100;
constexpr size_t ANSWER_SIZE = 256;

// At 0 the output handler shows nothing, so messages stay silent until a caller selects mode 1 or
// 2.
std::atomic<int32_t> output_mode{0};
char answer[ANSWER_SIZE];
std::string prompt;

const plat_ui_control input_controls[] = {
    {ANSWER_CONTROL, PLAT_UI_EDIT, "", 8, 8, 184, 14, 0, nullptr},
    {PLAT_UI_IDOK, PLAT_UI_BUTTON, "OK", 40, 30, 50, 14, PLAT_UI_DEFAULT, nullptr},
    {PLAT_UI_IDCANCEL, PLAT_UI_BUTTON, "Cancel", 110, 30, 50, 14, 0, nullptr},
};
const plat_ui_template input_template = {0, "DLG_GET_INPUT", "Input", 200, 52, 3, input_controls};

} // namespace

const plat_ui_template *dkw_input_template() { return &input_template; }
const char *dkw_input_answer() { return answer; }
void dkw_set_input_prompt(const char *text) { prompt = text != nullptr ? text : ""; }

extern "C" {

intptr_t dkw_input_dialog_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    switch (msg) {
    case PLAT_UI_INIT:
        if (!prompt.empty())
            plat_ui_set_text(w, prompt.c_str());
        return 1;
    case PLAT_UI_COMMAND:
        switch (PLAT_UI_COMMAND_ID(wparam)) {
        case PLAT_UI_IDOK:
            answer[0] = '\0';
            plat_ui_get_text(plat_ui_item(w, ANSWER_CONTROL), answer, static_cast<int32_t>(sizeof answer));
            plat_ui_end_dialog(w, PLAT_UI_IDOK);
            return 1;
        case PLAT_UI_IDCANCEL:
            // Cancelling empties the answer, so the input handler hands back an empty string and
            // not the text of an earlier dialog.
            answer[0] = '\0';
            plat_ui_end_dialog(w, PLAT_UI_IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// The previous mode is returned, so a caller can switch temporarily and restore it afterwards.
VLM_API int32_t tq_windows_set_output_mode(int32_t mode) { return output_mode.exchange(mode); }

VLM_API void tq_windows_output_handler(const char *text)
{
    if (text == nullptr)
        text = "";
    switch (output_mode.load()) {
    case 1:
        std::fputs(text, stderr);
        std::fflush(stderr);
        break;
    case 2:
        plat_message_box(nullptr, text, "LibTQ: Message...", MB_TASKMODAL | MB_ICONINFORMATION);
        break;
    default:
        break;
    }
}

VLM_API void tq_windows_input_handler(const char *request, char *response, long len)
{
    const plat_hwnd focus = dkw_module_instance() != nullptr ? plat_ui_focus() : 0;
    if (focus == 0) {
        // Nobody to ask: the request is reported, cut where a whole character ends.
        std::string msg = request != nullptr ? "Cannot process input request \"" + std::string(request) + "\"."
                                             : std::string("Cannot process input request.");
        // The limit of 255 bytes keeps the last byte of answer free for the terminator.
        const size_t n = dkw_whole_chars(msg.c_str(), sizeof answer - 1);
        std::memcpy(answer, msg.data(), n);
        answer[n] = '\0';
        tq_windows_output_handler(answer);
        if (response != nullptr && len > 0)
            response[0] = '\0';
        return;
    }
    dkw_set_input_prompt(request);
    plat_ui_dialog_box(&input_template, focus, &dkw_input_dialog_proc, 0);
    if (response != nullptr && len > 0) {
        std::strncpy(response, answer, static_cast<size_t>(len));
        // strncpy adds no terminator when the answer fills the buffer. With len 4 and the answer
        // "hello" it copies "hell", and this line makes that "hel".
        response[len - 1] = '\0';
    }
}

} // extern "C"
