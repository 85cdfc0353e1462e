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
// Writes every digit of any 32-bit value: the buffer must hold 12 bytes.
char *ITOS(char *buffer, int value);
// Exactly `width` characters and a NUL (width+1 bytes); digits beyond the width are dropped.
char *ITOSN(char *buffer, int value, int width);
// Every digit is kept when there are more than `width` of them.
char *ULTOS(uint32_t value, Hstr *var, int width, char fill);
// A value beyond 32 bits wraps around (modulo 2^32).
int32_t STOL(const char *text);
void NUMTRIM(char *text);
char *RJUST(char *text);
// 1 when `name` is an ordinary file, found as FFIND finds it; else 0.
int FEXIST(const char *name);
// The name under which the file `name` is opened: `name` itself when it
// exists, else the one entry of its folder whose name equals the last part
// of `name` ignoring ASCII letter case (the folder part is kept as given).
// With no such entry, or with more than one, `name` itself, so the caller's
// open fails as for a missing file. The result is written into *found (a
// heap string the caller owns) and returned.
char *FFIND(const char *name, Hstr *found);
