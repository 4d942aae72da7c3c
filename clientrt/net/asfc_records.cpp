// The connect exchange's records: allocation, the free routines every failure path uses, and
// the starting states of the decoders.
#include "net/asfc_records.h"

#include <cstring>
#include <initializer_list>

#include "oslib/vlmos.h"

namespace {

// Allocates and releases the records that the connect codecs fill. New records come zeroed from
// asfc_alloc, so a decoder may stop at any point and the free routines find null in what it had
// not reached. Records with their own allocation are released whole, while the credential,
// protocol information, client information and data format stay with their holder and only lose or
// reset their contents. A password is wiped on its way through asf_conninfo_free and
// asf_credential_free.
void free_text(char *&text)
{
    asfc_release(text);
    text = nullptr;
}

// A secret's bytes are wiped before its memory goes back, so no later dump shows them.
void free_secret(char *&text)
{
    if (text != nullptr) {
        // Writes through a volatile pointer are kept even though the memory is freed next. The
        // loop ends at the text's NUL.
        volatile char *p = text;
        while (*p != '\0')
            *p++ = '\0';
    }
    free_text(text);
}

} // namespace

extern "C" {

// A request for 0 bytes asks for 1, so null means that memory ran out and not that the request was
// empty.
void *asfc_alloc(size_t n) { return vlmOS_alloc(nullptr, n == 0 ? 1 : n); }

void asfc_release(void *p)
{
    if (p != nullptr)
        vlmOS_free(nullptr, p);
}

char *asfc_strdup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    // Counts the NUL, so an empty text still gets an allocation of its own and differs from a null
    // one.
    size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(asfc_alloc(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

void asf_credential_free(asf_credential *cred)
{
    if (cred == nullptr)
        return;
    // Both pointers become null, so freeing the same credential again does nothing.
    free_text(cred->user);
    free_secret(cred->password);
}

void asf_protoinfo_free(asf_protoinfo *pi)
{
    // The names are arrays inside the record, so there is nothing to release and a reset is
    // enough.
    if (pi != nullptr)
        *pi = asf_protoinfo{};
}

void asf_conninfo_free(asf_conninfo *ci)
{
    if (ci == nullptr)
        return;
    free_text(ci->version);
    free_text(ci->stamp);
    free_text(ci->protocol);
    asf_credential_free(&ci->cred);
    asf_protoinfo_free(&ci->proto);
    asfc_release(ci);
}

void asf_connopts_free(asf_connopts *opts)
{
    if (opts == nullptr)
        return;
    // The list holds the addresses of the members so that free_text can clear them. A text added
    // to asf_connopts must be added here too.
    for (char **t : {&opts->server, &opts->primary, &opts->second, &opts->argument,
                     &opts->member, &opts->group})
        free_text(*t);
    asfc_release(opts);
}

void asf_opaque_free(asf_opaque *block)
{
    if (block == nullptr)
        return;
    asfc_release(block->data);
    asfc_release(block);
}

void asf_connstatus_free(asf_connstatus *status)
{
    if (status == nullptr)
        return;
    // nentries and ntexts must count only slots that exist, and a decoder therefore raises them
    // after filling a slot.
    if (status->entries != nullptr)
        for (int32_t i = 0; i < status->nentries; ++i)
            free_text(status->entries[i].message);
    asfc_release(status->entries);
    if (status->texts != nullptr)
        for (int32_t i = 0; i < status->ntexts; ++i)
            free_text(status->texts[i]);
    asfc_release(static_cast<void *>(status->texts));
    asfc_release(status);
}

void asf_connitem_free(asf_connitem *item)
{
    if (item == nullptr)
        return;
    switch (item->kind) {
    case ASFC_ITEM_OPTIONS:
        asf_connopts_free(static_cast<asf_connopts *>(item->ptr));
        break;
    case ASFC_ITEM_OPAQUE:
        asf_opaque_free(static_cast<asf_opaque *>(item->ptr));
        break;
    case ASFC_ITEM_STATUS:
        asf_connstatus_free(static_cast<asf_connstatus *>(item->ptr));
        break;
    // asf_connitem_new makes no other kinds, so just the item itself is released.
    default:
        break;
    }
    asfc_release(item);
}

void asf_clientinfo_free(asf_clientinfo *info)
{
    if (info == nullptr)
        return;
    for (char *&t : info->texts)
        free_text(t);
    // Has to follow the loop, since it overwrites the pointers.
    asf_clientinfo_defaults(info);
}

void asf_dataformat_free(asf_dataformat *df)
{
    if (df != nullptr)
        *df = asf_dataformat{};
}

// Copes with a list whose arrays are missing, which asfc_evlist_new relies on when one of its
// allocations fails.
void asfc_evlist_free(evlist *list)
{
    if (list == nullptr)
        return;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->names != nullptr)
            asfc_release(const_cast<char *>(list->names[i]));
        if (list->values != nullptr)
            asfc_release(list->values[i]);
    }
    asfc_release(static_cast<void *>(list->names));
    asfc_release(static_cast<void *>(list->values));
    asfc_release(list);
}

// Overwrites without freeing. A record that already holds texts goes through asf_clientinfo_free
// instead.
void asf_clientinfo_defaults(asf_clientinfo *info)
{
    *info = asf_clientinfo{};
    info->words[1] = -1;
    info->words[2] = -1;
    info->tail[0] = -1;
    info->tail[1] = -1;
}

void asf_dataformat_set(asf_dataformat *df, int32_t float_code, int32_t text_code)
{
    *df = asf_dataformat{{16, 16, 16}, float_code, text_code, 0};
}

asf_conninfo *asf_conninfo_new(void)
{
    return static_cast<asf_conninfo *>(asfc_alloc(sizeof(asf_conninfo)));
}

asf_connitem *asf_connitem_new(int16_t kind)
{
    // Size 0 marks an unknown kind, which is refused before anything is allocated.
    size_t size = kind == ASFC_ITEM_OPTIONS  ? sizeof(asf_connopts)
                  : kind == ASFC_ITEM_OPAQUE ? sizeof(asf_opaque)
                  : kind == ASFC_ITEM_STATUS ? sizeof(asf_connstatus)
                                             : 0;
    if (size == 0)
        return nullptr;
    auto *item = static_cast<asf_connitem *>(asfc_alloc(sizeof(asf_connitem)));
    if (item == nullptr)
        return nullptr;
    item->kind = kind;
    item->ptr = asfc_alloc(size);
    // The caller gets a whole item or none, never one with a null ptr.
    if (item->ptr == nullptr) {
        asfc_release(item);
        return nullptr;
    }
    return item;
}

evlist *asfc_evlist_new(int32_t slots)
{
    auto *list = static_cast<evlist *>(asfc_alloc(sizeof(evlist)));
    if (list == nullptr)
        return nullptr;
    // At least one slot is allocated, also for 0 or a negative number. count stays 0, and whoever
    // fills the list raises it up to the slots asked for.
    size_t n = static_cast<size_t>(slots > 0 ? slots : 1);
    list->names = static_cast<const char **>(asfc_alloc(n * sizeof(char *)));
    list->values = static_cast<char **>(asfc_alloc(n * sizeof(char *)));
    if (list->names == nullptr || list->values == nullptr) {
        asfc_evlist_free(list);
        return nullptr;
    }
    return list;
}

int32_t asfc_float_code(const char *text)
{
    if (text == nullptr || *text == '\0')
        return 1;
    // The comparison is exact, so "ieeei" in small letters gives 16.
    return std::strcmp(text, "IEEEI") == 0 ? 0 : 16;
}

} // extern "C"
