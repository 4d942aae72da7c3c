// The string of the C++ interface: a value holding shared, reference-counted storage, null
// as distinct from empty; comparison, length, trimming and tokens follow the current locale.
#ifndef IT_ITSTRING_H
#define IT_ITSTRING_H

#include <iosfwd>

#include "it/itobject.h"

class ITSSString;

class IT_API ITString {
public:
    // The null string.
    ITString();
    // A copy of the text; the null string for a null pointer.
    ITString(const char *text);
    // As above; a non-zero flag first converts the text from the client code set to the
    // database code set (the text unchanged when either locale is unset or they agree).
    ITString(const char *text, int convert);
    ITString(const ITString &other);
    ~ITString();

    // 1 for the null string.
    int IsNull() const { return storage_ == nullptr ? 1 : 0; }
    // The text, or null.
    const char *Data() const;
    operator const char *() const { return Data(); }

    ITString &operator=(const ITString &other);
    ITString &operator=(const char *text);

    // Two nulls are equal, a null and a non-null are not; else the locale's collation.
    int Equal(const ITString &other) const;
    int Equal(const char *other) const;
    int EqualNoCase(const ITString &other) const;
    int EqualNoCase(const char *other) const;
    // A null is less than any non-null; else the locale's collation orders this text first.
    int LessThan(const ITString &other) const;
    int LessThan(const char *other) const;
    int LessThanNoCase(const ITString &other) const;
    int LessThanNoCase(const char *other) const;

    // Characters and bytes; 0 for null.
    int Length() const;
    int Size() const;

    ITString &Append(const char *text);
    ITString &Append(const ITString &other);
    // Cuts the text at the last occurrence of the first character of the argument.
    ITString &Trim(const char *chars);
    // Drops the trailing run of white space.
    ITString &TrimWhite();
    // h = h ^ ((h << 6) | (h << 3) | byte) over the bytes in 32 bits; 0 for null.
    long Hash() const;
    // The next token from the byte position, which moves past it; the null string at the end.
    ITString GetToken(int &position) const;
    // 1 when the text starts with a quote and that quote's last occurrence ends it.
    int IsQuoted() const;
    // Drops the enclosing quotes of a quoted text; 1, or 0 (null or not quoted).
    int Unquote();
    // The first occurrence of the first character of the argument, or null.
    const char *Scan(const char *chars) const;

    static const ITString Null;

private:
    friend struct it_string_access;
    ITSSString *storage_;
};

// Writes the text, or "null".
IT_API std::ostream &operator<<(std::ostream &out, const ITString &s);
// Makes the string null, then appends every line of the stream (terminators dropped).
IT_API std::istream &operator>>(std::istream &in, ITString &s);

// The number of parameter markers of an SQL text (outside literals, quoted names and comments).
IT_API int itCountQuestionMarks(const char *sql);

#endif
