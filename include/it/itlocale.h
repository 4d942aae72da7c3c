// The client locale for applications and for ITString: comparison, searching, copying and
// measuring of multibyte and wide strings, classes, case, conversions between forms and code
// sets, and dates, datetimes, numbers and money by the locale's conventions.  Wide
// characters are unsigned 32-bit values; a length of -1 means "through the terminator".
// Every operation works on the runtime's current locale and leaves its error in GetError.
#ifndef IT_ITLOCALE_H
#define IT_ITLOCALE_H

#include "datetime.h"
#include "decimal.h"
#include "it/iterrmgr.h"

class IT_API ITLocale : public ITErrorManager {
public:
    // The process's instance, made when there is none; each call is matched by one release.
    static const ITLocale *Current();
    ITLocale(const ITLocale &other) : ITErrorManager(other) {}
    ITLocale &operator=(const ITLocale &other)
    {
        ITErrorManager::operator=(other);
        return *this;
    }
    ~ITLocale() override;

    // The error of the last locale operation (0 after success).
    int GetError() const;

    int MCollate(const char *s1, const char *s2, int bytes1 = -1, int bytes2 = -1) const;
    int MConcatenate(char *to, const char *from, int toBytes = -1, int fromBytes = -1) const;
    int MNConcatenate(char *to, const char *from, int n, int toBytes = -1, int fromBytes = -1) const;
    int MCopy(char *to, const char *from, int fromBytes = -1) const;
    int MNCopy(char *to, const char *from, int n, int fromBytes = -1) const;
    char *MScan(const char *s, const char *c, int sBytes = -1, int cBytes = -1) const;
    char *MRScan(const char *s, const char *c, int sBytes = -1, int cBytes = -1) const;
    char *MSpan(const char *s, const char *set, int sBytes = -1, int setBytes = -1) const;
    int MSpanSize(const char *s, const char *set, int sBytes = -1, int setBytes = -1) const;
    int MComplSpanSize(const char *s, const char *set, int sBytes = -1, int setBytes = -1) const;
    char *MFindSubstr(const char *s, const char *sub, int sBytes = -1, int subBytes = -1) const;
    int MLength(const char *s, int bytes = -1) const;
    int MNTSBytes(const char *s, int bytes = -1) const;
    int MNTSLength(const char *s, int bytes = -1) const;

    // The source length comes before the destination length here.
    int WCollate(const unsigned int *w1, const unsigned int *w2, int length1 = -1, int length2 = -1) const;
    int WConcatenate(unsigned int *to, const unsigned int *from, int fromLength = -1, int toLength = -1) const;
    int WNConcatenate(unsigned int *to, const unsigned int *from, int n, int fromLength = -1,
                      int toLength = -1) const;
    int WCopy(unsigned int *to, const unsigned int *from, int fromLength = -1) const;
    int WNCopy(unsigned int *to, const unsigned int *from, int n, int fromLength = -1) const;
    unsigned int *WScan(const unsigned int *w, unsigned int c, int length = -1) const;
    unsigned int *WRScan(const unsigned int *w, unsigned int c, int length = -1) const;
    unsigned int *WSpan(const unsigned int *w, const unsigned int *set, int wLength = -1, int setLength = -1) const;
    int WSpanSize(const unsigned int *w, const unsigned int *set, int wLength = -1, int setLength = -1) const;
    int WComplSpanSize(const unsigned int *w, const unsigned int *set, int wLength = -1,
                       int setLength = -1) const;
    unsigned int *WFindSubstr(const unsigned int *w, const unsigned int *sub, int wLength = -1,
                              int subLength = -1) const;
    int WLength(const unsigned int *w) const;
    int WNTSLength(const unsigned int *w, int length = -1) const;

    // Classes: a multibyte character within a byte limit, or a wide character; 1 or 0.
    int IsAlnum(const char *c, int bytes) const;
    int IsAlpha(const char *c, int bytes) const;
    int IsBlank(const char *c, int bytes) const;
    int IsCntrl(const char *c, int bytes) const;
    int IsDigit(const char *c, int bytes) const;
    int IsGraph(const char *c, int bytes) const;
    int IsLower(const char *c, int bytes) const;
    int IsPrint(const char *c, int bytes) const;
    int IsPunct(const char *c, int bytes) const;
    int IsSpace(const char *c, int bytes) const;
    int IsUpper(const char *c, int bytes) const;
    int IsXDigit(const char *c, int bytes) const;
    int IsAlnum(unsigned int c) const;
    int IsAlpha(unsigned int c) const;
    int IsBlank(unsigned int c) const;
    int IsCntrl(unsigned int c) const;
    int IsDigit(unsigned int c) const;
    int IsGraph(unsigned int c) const;
    int IsLower(unsigned int c) const;
    int IsPrint(unsigned int c) const;
    int IsPunct(unsigned int c) const;
    int IsSpace(unsigned int c) const;
    int IsUpper(unsigned int c) const;
    int IsXDigit(unsigned int c) const;

    // One character mapped into to: the bytes written, the bytes taken in fromBytes.
    unsigned short ToUpper(char *to, const char *from, unsigned short &fromBytes, int limit) const;
    unsigned short ToLower(char *to, const char *from, unsigned short &fromBytes, int limit) const;
    unsigned int ToUpper(unsigned int c) const;
    unsigned int ToLower(unsigned int c) const;

    int MToWString(unsigned int *to, const char *from, int toLimit, int fromBytes = -1) const;
    unsigned int MToWChar(const char *c, int bytes = -1) const;
    int WToMString(char *to, const unsigned int *from, int toLimit, int fromLength = -1) const;
    int WToMChar(char *to, unsigned int c) const;
    int MCharBytes() const;
    int MCharLen(const char *s, int bytes) const;
    char *MNextChar(const char *s, int bytes) const;
    char *MPrevChar(const char *start, const char *position) const;

    int ConvertCodeset(char *to, const char *from, const char *toLocale, const char *fromLocale) const;
    int NeedToConvertCodeset(const char *locale1, const char *locale2) const;
    int SizeForCodesetConversion(const char *toLocale, const char *fromLocale, int bytes) const;
    // CLIENT_LOCALE, or null.
    const char *LocaleName() const;

    long ConvertDate(const ITString &text, const ITString &format = ITString::Null) const;
    ITString FormatDate(const long *date, const ITString &format = ITString::Null) const;
    dtime_t ConvertDatetime(const ITString &text, const ITString &format = ITString::Null) const;
    ITString FormatDatetime(const dtime_t *value, const ITString &format = ITString::Null) const;
    dec_t ConvertNumber(const ITString &text, const ITString &format = ITString::Null) const;
    ITString FormatNumber(const dec_t *value, const ITString &format = ITString::Null) const;
    dec_t ConvertMoney(const ITString &text, const ITString &format = ITString::Null) const;
    ITString FormatMoney(const dec_t *value, const ITString &format = ITString::Null) const;

private:
    ITLocale();
    friend struct it_locale_access;
};

#endif
