// Heap string operations over a null-ended list of arguments: STRJOIN, STRADD, STRFREEALL.
#include <cstdarg>

#include "toolkit/hstr.h"

char *STRJOIN(Hstr *var, const char *first, ...)
{
    STRCPY(var, first);
    va_list texts;
    va_start(texts, first);
    for (const char *text = va_arg(texts, const char *); text != nullptr; text = va_arg(texts, const char *))
        STRCAT(var, text);
    va_end(texts);
    return *var;
}

char *STRADD(Hstr *var, const char *first, ...)
{
    va_list texts;
    va_start(texts, first);
    for (const char *text = first; text != nullptr; text = va_arg(texts, const char *))
        STRCAT(var, text);
    va_end(texts);
    return *var;
}

void STRFREEALL(Hstr *first, ...)
{
    va_list vars;
    va_start(vars, first);
    for (Hstr *var = first; var != nullptr; var = va_arg(vars, Hstr *))
        STRFREE(var);
    va_end(vars);
}
