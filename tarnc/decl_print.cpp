// The C text a declaration is written with for each C host type code.
#include "decl_nodes.h"

#include "sqltypes.h"

const char *p_ctype_text(int code, int code2, const char *structure_name)
{
    switch (code) {
    case CCHARTYPE: case CFIXCHARTYPE: case CSTRINGTYPE: case CVARCHARTYPE: case CFILETYPE:
    case CLVARCHARTYPE: case CBOOLEANTYPE:
        return "  char";
    case CSHORTTYPE:
        return code2 == 85 ? "short int" : "short";
    case CINTTYPE:
        return "int";
    case CLONGTYPE:
        return code2 == 86 ? "long int" : "long";
    case CFLOATTYPE:
        return "float";
    case CDOUBLETYPE:
        return "double";
    case CDECIMALTYPE: case CMONEYTYPE:
        return "  dec_t";
    case CDATETYPE:
        // The runtime stores a day number in 4 bytes: a long would keep stale upper bytes.
        return "  int";
    case CDATETIMETYPE:
        return "  dtime_t";
    case CLOCTYPE:
        return "  loc_t";
    case CINTERVALTYPE:
        return "  intrvl_t";
    case CINT8TYPE:
        return "  vlm_int8_t";
    case CCOLLECTIONTYPE: case CROWTYPE:
        return "  vlm_collection_t *";
    case CFIXEDBINARYTYPE:
        if (code2 == 82)
            return "  vlm_lo_stat_t";
        if (code2 == 83)
            return "  vlm_lo_create_spec_t";
        return structure_name;
    case CVARBINARYTYPE: case CLVARCHARPTRTYPE:
        return "  void";
    case 91:
        return "void";
    default:
        return nullptr;
    }
}
