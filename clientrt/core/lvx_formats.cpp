// What a locale context prepares for the value types when it is loaded: the date format,
// the Gregorian flag, the month and era name lists and the DATETIME format table.
#include "core/lvx_env.h"
#include "core/lvx_value_seams.h"
#include "core/tcb.h"

#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_datetime.h"
#include "zq_langinfo.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

const char *const english_abbr[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                      "jul", "aug", "sep", "oct", "nov", "dec"};
const char *const english_full[12] = {"january", "february", "march",     "april",
                                      "may",     "june",     "july",      "august",
                                      "september", "october", "november", "december"};

unsigned char lower(const zq_locale *loc, unsigned char c)
{
    if (loc->single_byte != 0 && loc->lower_tab != nullptr)
        return loc->lower_tab[c];
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Puts a block of the names, lower-cased, in front of the chain: the count, the link and
// the pointers, then the texts, in one allocation.  A null name is left out.  0, or -1
// when memory runs out.
int32_t push_names(lvx_namelist *&chain, const zq_locale *loc, const char *const *names,
                   int32_t count)
{
    size_t texts = 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (names[i] != nullptr) {
            texts += std::strlen(names[i]) + 1;
            ++kept;
        }
    if (kept == 0)
        return 0;
    const size_t head = offsetof(lvx_namelist, names) + sizeof(char *) * static_cast<size_t>(kept);
    auto *block = static_cast<lvx_namelist *>(crtv_malloc(head + texts));
    if (block == nullptr)
        return -1;
    block->count = kept;
    block->next = chain;
    char *at = reinterpret_cast<char *>(block) + head;
    int32_t k = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (names[i] == nullptr)
            continue;
        block->names[k++] = at;
        for (const char *p = names[i]; *p != '\0'; ++p)
            *at++ = static_cast<char>(lower(loc, static_cast<unsigned char>(*p)));
        *at++ = '\0';
    }
    chain = block;
    return 0;
}

// The names of one kind from the locale, as a block in front of the chain.  A locale
// without names of the kind adds nothing.
int32_t push_locale_names(lvx_namelist *&chain, zq_locale *loc, int32_t kind)
{
    char **names = nullptr;
    int32_t count = 0;
    int32_t *word = _zq_ext_errno(loc);
    if (word != nullptr)
        *word = 0;
    if (zq_mbstimeinfo(loc, kind, &names, &count) != 0)
        return word != nullptr && *word == ZQ_ENOMEM ? -1 : 0;
    const int32_t rc = push_names(chain, loc, names, count);
    for (int32_t i = 0; i < count; ++i)
        _zq_ext_free(names[i]);
    _zq_ext_free(names);
    return rc;
}

void free_chain(lvx_namelist *&chain)
{
    while (chain != nullptr) {
        lvx_namelist *next = chain->next;
        crtv_free(chain);
        chain = next;
    }
}

void clear_date_fields(lvx_settings *st)
{
    crtv_free(st->date_format);
    st->date_format = nullptr;
    st->date_format_set = 0;
    for (int32_t &f : st->field_order)
        f = 0;
    st->era_kind = 0;
    st->dbdate_style = 0;
}

} // namespace

int32_t lvx_prepare_formats(lvx_context *ctx)
{
    lvx_settings *st = ctx->settings;
    auto *loc = static_cast<zq_locale *>(ctx->locale);
    clear_date_fields(st);
    // A date layout that cannot be chosen fails the load; its code is the locale error the
    // value functions report.
    if (int32_t rc = lvx_choose_date_format(ctx); rc != 0) {
        set_lvxerrno(rc);
        return -1;
    }
    const char *cal = zq_nl_langinfo(loc, ZQ_CALENDAR);
    st->gregorian = cal != nullptr && std::strncmp(cal, "gregorian", 9) == 0 ? 1 : 0;
    for (lvx_namelist **chain : {&st->month_abbr, &st->month_full, &st->era_second,
                                 &st->era_names})
        free_chain(*chain);
    // Dates are read in the locale's month names and, in a Gregorian locale, in the
    // English ones too, which are tried first.
    if (push_locale_names(st->month_abbr, loc, 4) != 0 ||
        push_locale_names(st->month_full, loc, 3) != 0 ||
        (st->gregorian != 0 && (push_names(st->month_abbr, loc, english_abbr, 12) != 0 ||
                                push_names(st->month_full, loc, english_full, 12) != 0)) ||
        push_locale_names(st->era_second, loc, 6) != 0 ||
        push_locale_names(st->era_names, loc, 5) != 0) {
        set_lvxerrno(-23102);
        return -1;
    }
    return lvx_build_dt_formats(ctx) == 0 ? 0 : -1;
}

void lvx_free_formats(lvx_context *ctx)
{
    lvx_settings *st = ctx->settings;
    for (lvx_namelist **chain : {&st->month_abbr, &st->month_full, &st->era_second,
                                 &st->era_names})
        free_chain(*chain);
    clear_date_fields(st);
}

extern "C" int32_t getlvxfmt()
{
    lvx_context *ctx = get_lvx_env();
    if (ctx == nullptr || ctx->settings == nullptr)
        return -1;
    if (lvx_loaded_modes(ctx->settings) == 0 && lvx_init() != 0)
        return -1;
    clear_date_fields(ctx->settings);
    return lvx_choose_date_format(ctx);
}
