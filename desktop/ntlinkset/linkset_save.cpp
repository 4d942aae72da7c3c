// Saving: the environment by scope (per user, or per machine when this user may write the
// machine's settings), and the server and host entries with the protocol list.
#include "linkset_separate.h"
#include "linkset_state.h"
#include "linkset_texts.h"

#include "platform/registry.h"

#include <cstring>

namespace linkset {

namespace {

bool is_per_user(const state &s) { return s.scope == "CU"; }

// Stores one setting in the NAME=value form, for example DEFAULT_USER_SETTING=CU; 0 means it was
// stored.
int32_t set_scope_value(const state &s, plat_hkey root, const char *value)
{
    const std::string text = std::string(scope_setting) + "=" + value;
    return s.calls.set_env(root, text.c_str(), CFGREG_FORM_1);
}

// Per machine: the block's scope setting stored empty there, the scope itself per user.
bool save_machine(state &s)
{
    // The result is that of the machine's settings alone. The user's scope is written even if they
    // failed.
    const bool saved = save_environment_to(s, PLAT_HKEY_LOCAL_MACHINE, "");
    set_scope_value(s, PLAT_HKEY_CURRENT_USER, s.scope.c_str());
    return saved;
}

// Sets the scope and the check box together so that they agree; without an environment page only
// the scope changes.
void check_per_user_box(state &s)
{
    s.scope = "CU";
    if (s.environment_page != 0)
        plat_ui_set_check(plat_ui_item(s.environment_page, per_user_box), 1);
}

} // namespace

// Writes the block first, then the separate values, then the scope setting. The first failure ends
// it, and what was written before stays written. The block must not be null.
bool save_environment_to(state &s, plat_hkey root, const char *dus)
{
    void *block = s.block;
    if (s.calls.env(root, CFGREG_ENV_WRITE, &block, nullptr) != 0)
        return false;
    for (const separate_value &v : separate_values) {
        const char *field = v.field(*s.block);
        // strnlen stops at the field's room, so a field filled to its last byte without a
        // terminator is not read past its end.
        const std::string text = std::string(v.name) + "=" + std::string(field, strnlen(field, v.bytes));
        if (s.calls.set_env(root, text.c_str(), CFGREG_FORM_1) != 0)
            return false;
    }
    std::memset(s.block->reserved, 0, sizeof s.block->reserved);
    // Copies at most two characters, which "CU" just fills; the memset before it supplies the
    // terminator.
    std::strncpy(s.block->reserved, dus, scope_bytes - 1);
    return set_scope_value(s, root, dus) == 0;
}

// True only when the edits were stored. Both answers to the question give false, since they change
// the scope or the settings in memory without saving the edits.
bool save_environment(state &s, plat_hwnd owner)
{
    if (s.block == nullptr)
        return false;
    if (is_per_user(s))
        return save_environment_to(s, PLAT_HKEY_CURRENT_USER, "CU");
    if (s.kind != kind_nt)
        return save_machine(s);
    // The machine's settings are saved by whoever may write them.
    if (s.calls.machine_writable(PLAT_HKEY_LOCAL_MACHINE) == 1)
        return save_machine(s);
    const int32_t answer =
        plat_ui_message_box(owner, text_of(s, machine_question).c_str(), text_of(s, machine_question_title).c_str(),
                            PLAT_UI_MB_YESNO | PLAT_UI_MB_QUESTION);
    if (answer == PLAT_UI_IDYES) {
        // The machine's settings as they are stored; the edits are dropped.
        load_from(s, PLAT_HKEY_LOCAL_MACHINE, owner);
        if (s.refill_environment != nullptr && s.environment_page != 0)
            s.refill_environment(s.environment_page);
        // Set after the load, so it holds whatever scope load_from() left behind.
        s.scope = "LM";
        set_scope_value(s, PLAT_HKEY_CURRENT_USER, "LM");
    } else if (answer == PLAT_UI_IDNO) {
        // Nothing is written yet; with the scope now "CU", the next save goes to the user's
        // settings.
        check_per_user_box(s);
    }
    return false;
}

void save_servers(state &s, plat_hwnd owner)
{
    if (s.block == nullptr)
        return;
    // Deleted entries keep their slot in the list, so they have to be skipped here. A failed entry
    // does not stop the ones after it.
    for (size_t i = 0; i < s.servers.size(); ++i) {
        if (s.server_deleted[i])
            continue;
        const int32_t rc =
            s.calls.sqlhosts(s.block->velmortasqlhosts, CFGREG_OP_WRITE, s.set, CFGREG_FORM_1, &s.servers[i]);
        if (rc == CFGREG_NO_ENTRY)
            message(s, owner, server_write_failed, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        else if (rc == PLAT_ERROR_ACCESS_DENIED)
            message(s, owner, server_access_denied, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
    }
}

void save_hosts(state &s)
{
    for (size_t i = 0; i < s.hosts.size(); ++i)
        if (!s.host_deleted[i])
            s.calls.netrc(CFGREG_OP_WRITE, &s.hosts[i]);
    if (!s.protocols_unsaved)
        return;
    // The list is written as one run of terminated names with an extra null at the end: "ab" and
    // "cde" make 3 + 4 + 1 = 8 bytes, with a count of 2.
    std::string run;
    for (const std::string &p : s.protocols) {
        run += p;
        run += '\0';
    }
    run += '\0';
    uint32_t size = static_cast<uint32_t>(run.size());
    int32_t count = static_cast<int32_t>(s.protocols.size());
    s.calls.protocol_enum(CFGREG_OP_WRITE, run.data(), &size, &count);
    s.protocols_unsaved = false;
}

void page_apply(state &s, int32_t page, plat_hwnd owner)
{
    // The numbers are those of the sheet's pages; the About page, 3, has nothing to save.
    switch (page) {
    case 0:
        save_environment(s, owner);
        break;
    case 1:
        save_servers(s, owner);
        break;
    case 2:
        save_hosts(s);
        break;
    default:
        break;
    }
}

} // namespace linkset
