// Date and time texts of the local clock, and reading a date text back.
#pragma once

#include <ctime>

// The clock the texts are taken from; tests may point it elsewhere. Default: time().
extern std::time_t (*Datetime_clock)(void);

// Writes today's date of Datetime_clock into `buffer` (11 bytes suffice for
// every form) and gives the characters written. The mode is read as a signed
// 16-bit value: 0 "YYMMDD", below 100 "DD/MM/YY", 100 "YYYYMMDD", above 100
// "DD/MM/YYYY" (YY: years since 1900, less 100 from 2000 on).
int DATESTR(char *buffer, int mode);
// Writes the current time into `buffer` (9 bytes suffice) and gives the
// characters written: "HHMM", with `separators` "HH.MM", with `seconds`
// "HHMMSS" or "HH.MM.SS". `separators` is read as a signed 16-bit value.
int TIMESTR(char *buffer, int separators, int seconds);
// Pads a writable digit text shorter than 6 with zeros on the left to
// exactly 6 characters (the buffer must hold 7 bytes) and gives 6; a longer
// text stays as it is and its length comes back.
int DATEPAD6(char *text);
// Reads a date text ("YYMMDD" after DATEPAD6, or "YYYYMMDD" when longer) into
// the three integers; a two-digit year up to 90 is 20YY, above it 19YY. The
// text is padded in place (7 bytes of room). Nothing is validated: a part
// that cannot be read leaves its integer as it was.
void DATEPARSE(char *text, int *day, int *month, int *year);
