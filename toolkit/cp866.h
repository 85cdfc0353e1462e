// Cyrillic code pages: cp866 upper-casing, name comparison, pattern search, cp866 to cp1251.
#pragma once

// The capital of a cp866 byte: a-z, а-п (0xA0-0xAF), р-я (0xE0-0xEF), є (0xF3)
// and ї (0xF5) move to their capitals; every other byte, ё included, stays.
char UPCH866(char c);
// Upper-cases the writable text in place by UPCH866; gives `text`.
char *UPPER866(char *text);
// The library's name comparison: byte by byte after UPCH866, blanks after the
// end of the shorter text ignored. Gives -1, 0 or 1 by the first bytes that
// differ, read as signed chars (so bytes from 0x80 sort before ASCII). Neither
// text may be null.
int SZCMP(const char *a, const char *b);
// The 1-based position of the first occurrence of `pattern` in `text` at or
// after offset `start` (0-based), letter case ignored as by UPCH866; 0 when
// there is none, when the pattern is empty, or when `start` is negative or
// past the end.
int STRAT(const char *text, const char *pattern, int start);
// Converts the writable cp866 text to cp1251 in place, byte for byte (the
// length stays); gives `text`. The letters А-я go to their places in cp1251,
// and so do Ё ё Є є Ї ї Ў ў and the signs of cp866's last row that cp1251 has.
// cp866 has no place for the Ukrainian І and і: every Latin I and i becomes
// the Cyrillic І (0xB2) and і (0xB3) of cp1251, in any text, so a Latin word
// comes out with Cyrillic І and і ("Kiev" as "Kіev"). The box-drawing bytes
// 0xC0-0xCF move down by 0x10; the other box-drawing bytes, the rest of ASCII
// and the signs cp1251 lacks stay as they are.
char *DOS2WIN(char *text);
