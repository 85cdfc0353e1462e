// Text utilities: trimming, pieces, filling, the blank test, integer texts, number texts, file test.
#pragma once

#include <cstdint>

#include "toolkit/hstr.h"

char *RTRIM(char *text);
char *ALLTRIM(char *text);
char *SUBSTR(const char *text, Hstr *var, int position, int length);
char *TOKEN(const char *text, Hstr *var, int position, char delimiter);
char *FILLCH(char *buffer, int count, char c);
int ISBLANK(const char *text);
char *ITOS(char *buffer, int value);
char *ITOSN(char *buffer, int value, int width);
char *ULTOS(uint32_t value, Hstr *var, int width, char fill);
int32_t STOL(const char *text);
void NUMTRIM(char *text);
char *RJUST(char *text);
int FEXIST(const char *name);
