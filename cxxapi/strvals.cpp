// Character values: the text, its varying-length form for the routine interface, and its
// conversions to numbers read from the whole text.
#include <climits>
#include <cstdio>
#include <cstring>

#include "scalar_internal.h"
#include "sqltypes.h"
#include "typed_value.h"

// Relies on the base constructor having set isNull from the descriptor. A datum that cannot be
// read leaves status_ at -1. A null datum of a non-"text" type is passed over without an error,
// while for "text" TakeBytes refuses it unless the length is 0.
ITStringValImpl::ITStringValImpl(ITMVDesc *desc) : ITScalarValImpl(desc), var_(nullptr)
{
    if (isNull)
        return;
    if (raw_text()) {
        if (!TakeBytes(desc->datum, desc->dataLength))
            status_ = -1;
    } else if (desc->datum != nullptr) {
        if (!TakeVar(static_cast<TQ_LVARCHAR *>(desc->datum)))
            status_ = -1;
    }
}

ITStringValImpl::~ITStringValImpl() noexcept(false)
{
    if (var_ != nullptr)
        (void)tq_var_free(var_);
}

// Decides how a datum is laid out: bare bytes with a separate length for the type named exactly
// "text", a TQ_LVARCHAR for any other name or none. The constructor, Data and SetData must agree
// on this.
bool ITStringValImpl::raw_text() const
{
    const ITString &name = const_cast<ITTypeInfo &>(typeInfo).Name();
    return !name.IsNull() && std::strcmp(name.Data(), "text") == 0;
}

// The converted copy belongs to this method and is freed once printable has taken the text; v
// stays the caller's.
bool ITStringValImpl::TakeVar(TQ_LVARCHAR *v)
{
    char *copy = tq_lvarchar_to_string(v);
    if (copy == nullptr)
        return false;
    printable = copy;
    tq_free(copy);
    return true;
}

bool ITStringValImpl::TakeBytes(const void *bytes, long length)
{
    if (length < 0 || (length > 0 && bytes == nullptr))
        return false;
    // A wrapper that lends the bytes: the conversion copies them and ends the copy.
    TQ_LVARCHAR *wrap = tq_new_var(0);
    if (wrap == nullptr)
        return false;
    tq_set_varlen(wrap, length);
    tq_set_varptr(wrap, static_cast<char *>(const_cast<void *>(bytes)));
    // Zero length gives an empty text that is not null, without going through the conversion.
    const bool taken = length == 0 ? (printable = "", true) : TakeVar(wrap);
    (void)tq_var_free(wrap);
    return taken;
}

const ITString &ITStringValImpl::Printable()
{
    // The display text of a null goes into printable itself, so isNull and not the content of
    // printable tells whether the value is null.
    if (isNull)
        printable = it_null_text;
    return printable;
}

// A null pointer makes the value null, while "" is stored as an empty, non-null text. The argument
// of Updated is the new null state.
int ITStringValImpl::Store(const char *text)
{
    if (text == nullptr) {
        printable = ITString::Null;
        Updated(1);
        return 1;
    }
    printable = text;
    Updated(0);
    return 1;
}

int ITStringValImpl::FromPrintable(const ITString &text)
{
    printable = text;
    Updated(text.IsNull() ? 1 : 0);
    return 1;
}

namespace {

bool answers(ITValue *v, const GUID &iid)
{
    void *p = nullptr;
    if (v->QueryInterface(iid, &p) != 0)
        return false;
    // QueryInterface handed out a reference; releasing it leaves the count as it was, since only
    // the answer matters.
    static_cast<ITEssential *>(p)->Release();
    return true;
}

} // namespace

int ITStringValImpl::CompatibleType(ITValue *v)
{
    if (v == nullptr)
        return 0;
    const ITTypeInfo &theirs = v->TypeOf();
    if (theirs.IsConstructed() || theirs.IsRow())
        return 0;
    return answers(v, ITRawDataIID) || answers(v, ITLargeObjectIID) || answers(v, ITDateTimeIID) ? 0 : 1;
}

int ITStringValImpl::LessThan(ITValue *v)
{
    // A null on either side gives 0, so 0 in both directions does not mean the values are equal.
    if (v == nullptr || isNull || v->IsNull())
        return 0;
    return printable.LessThan(v->Printable());
}

// Tells only equal (0) from different (1), with no order; -2 means the other side gave no text.
int ITStringValImpl::Compare(ITConversions *other)
{
    ITString theirs;
    if (!other->ConvertTo(theirs))
        return -2;
    return printable.Equal(theirs) ? 0 : 1;
}

// For "text" the pointer leads into printable. Otherwise each call builds a new TQ_LVARCHAR and
// frees the previous one, so an earlier result dies at the next call or with this object. A null
// text yields an empty one.
void *ITStringValImpl::Data()
{
    if (raw_text())
        return const_cast<char *>(printable.Data());
    TQ_LVARCHAR *made = tq_string_to_lvarchar(printable.IsNull() ? "" : printable.Data());
    if (var_ != nullptr)
        (void)tq_var_free(var_);
    var_ = made;
    return var_;
}

long ITStringValImpl::DataLength()
{
    return printable.Length();
}

int ITStringValImpl::SetData(void *data, long length, ITPreserveData *)
{
    // Length 0 means null here whatever data is, unlike in TakeBytes, so it is tested before the
    // pointer.
    if (length == 0) {
        printable = ITString::Null;
        Updated(1);
        return 1;
    }
    if (length < 0 || data == nullptr)
        return 0;
    const ITString before = printable;
    // In the TQ_LVARCHAR form, length has served only for the checks above. On failure the old
    // text returns and Updated is not called.
    if (!(raw_text() ? TakeBytes(data, length) : TakeVar(static_cast<TQ_LVARCHAR *>(data)))) {
        printable = before;
        return 0;
    }
    Updated(0);
    return 1;
}

int ITStringValImpl::ConvertTo(ITString &v)
{
    if (isNull)
        return 0;
    v = printable;
    return 1;
}

// Lends the pointer into printable without copying, so it holds only while the text is unchanged.
int ITStringValImpl::ConvertTo(const char *&v)
{
    if (isNull)
        return 0;
    v = printable.Data();
    return 1;
}

int ITStringValImpl::ConvertTo(double &v)
{
    double d = 0;
    if (isNull || !it_read_double(printable.Data(), d))
        return 0;
    v = d;
    return 1;
}

int ITStringValImpl::ConvertTo(float &v)
{
    double d = 0;
    // The bounds are the largest finite float: "1e39" reads as a double but is refused here,
    // before a cast that could not represent it.
    if (isNull || !it_read_double(printable.Data(), d) || d > 3.4028234663852886e38 || d < -3.4028234663852886e38)
        return 0;
    v = static_cast<float>(d);
    return 1;
}

int ITStringValImpl::ConvertTo(long &v)
{
    long l = 0;
    if (isNull || !it_read_long(printable.Data(), l))
        return 0;
    v = l;
    return 1;
}

int ITStringValImpl::ConvertTo(int &v)
{
    long l = 0;
    // Reads through the long conversion, which also refuses nulls, then narrows: "3000000000"
    // fails here where long has 64 bits. v is written only on success.
    if (!ConvertTo(l) || l < INT32_MIN || l > INT32_MAX)
        return 0;
    v = static_cast<int>(l);
    return 1;
}

int ITStringValImpl::ConvertTo(short &v)
{
    long l = 0;
    if (!ConvertTo(l) || l < SHRT_MIN || l > SHRT_MAX)
        return 0;
    v = static_cast<short>(l);
    return 1;
}

int ITStringValImpl::ConvertFrom(const ITString &v)
{
    return Store(v.Data());
}

int ITStringValImpl::ConvertFrom(const char *v)
{
    return Store(v);
}

int ITStringValImpl::ConvertFrom(double v)
{
    if (risnull(CDOUBLETYPE, &v))
        return SetNull();
    char text[40];
    // %g keeps six significant digits, so 1234567.0 is stored as "1.23457e+06".
    std::snprintf(text, sizeof text, "%g", v);
    return Store(text);
}

int ITStringValImpl::ConvertFrom(float v)
{
    // The null test has to see the float itself, before it is widened for the double conversion.
    if (risnull(CFLOATTYPE, &v))
        return SetNull();
    return ConvertFrom(static_cast<double>(v));
}

int ITStringValImpl::ConvertFrom(long v)
{
    // The long NULL marker is the smallest 32-bit integer, as for the runtime's long hosts.
    if (v == INT32_MIN)
        return SetNull();
    char text[24];
    std::snprintf(text, sizeof text, "%ld", v);
    return Store(text);
}

int ITStringValImpl::ConvertFrom(int v)
{
    if (risnull(CINTTYPE, &v))
        return SetNull();
    char text[16];
    std::snprintf(text, sizeof text, "%d", v);
    return Store(text);
}

int ITStringValImpl::ConvertFrom(short v)
{
    if (risnull(CSHORTTYPE, &v))
        return SetNull();
    // Eight bytes suffice: the longest short, "-32768", takes seven with its terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(v));
    return Store(text);
}

ITValue *ITStringValImpl::MakeValue(ITMVDesc *desc)
{
    return Make<ITStringValImpl>(desc);
}
