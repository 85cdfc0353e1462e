// Text utilities: trimming, pieces, filling, the blank test, integer texts, number texts, file test.
#pragma once

#include <cstdint>

#include "toolkit/hstr.h"

// Cuts trailing blanks, carriage returns and line feeds of the writable text in place; gives `text`.
char *RTRIM(char *text);
// RTRIM, then moves the text over its leading blanks (blanks only); gives `text`.
char *ALLTRIM(char *text);
// *var (a heap string the caller owns) becomes up to `length` characters of
// `text` from the 1-based `position` (length 0: the text's length), the empty
// text when the position is outside the text; it has room for `length`
// characters. Gives *var. A length outside 0..32767 ends the program through
// SYSERR_NO_MEMORY with "STRSIM:".
char *SUBSTR(const char *text, Hstr *var, int position, int length);
// *var becomes the characters of `text` from the 1-based `position` up to the
// first `delimiter` or the end (the empty text for a position outside the
// text). Gives *var. Fails as SUBSTR does.
char *TOKEN(const char *text, Hstr *var, int position, char delimiter);
// `count` copies of `c` and a NUL: the buffer must hold count + 1 bytes. Gives `buffer`.
char *FILLCH(char *buffer, int count, char c);
// 1 when the text holds nothing but blanks, "0" and "." (the empty text too), else 0.
int ISBLANK(const char *text);
// Writes every digit of any 32-bit value, "-" first for a negative one, and 0
// as the empty text: the buffer must hold 12 bytes.
char *ITOS(char *buffer, int value);
// Exactly `width` characters and a NUL (width+1 bytes): "-" for a negative value,
// the digits left-justified, blanks after them; digits beyond the width are dropped.
char *ITOSN(char *buffer, int value, int width);
// *var becomes the digits of `value` with `fill` on their left up to `width`
// (0 has no digits: all fill); every digit is kept when there are more than
// `width` of them. Gives *var; fails through SYSERR_NO_MEMORY as STRSIM does.
char *ULTOS(uint32_t value, Hstr *var, int width, char fill);
// The signed integer at the start of the text after blanks and signs (any "-"
// among them makes it negative); 0 without digits. A value beyond 32 bits wraps
// around (modulo 2^32).
int32_t STOL(const char *text);
// Shapes a writable number text in place: after an optional leading "-", drops
// "+", blanks and leading zeros; with a point, drops the fraction's trailing
// zeros and a point left last. So "-0012.50" becomes "-12.5" and "0" the empty text.
void NUMTRIM(char *text);
// Right-justifies the writable text in its own width: trailing blanks go, and
// the text moves right with zeros in front; every blank inside becomes "0" as
// well. Gives `text`.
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
