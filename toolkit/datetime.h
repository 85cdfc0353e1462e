// Date and time texts of the local clock, and reading a date text back.
#pragma once

#include <ctime>

// The clock the texts are taken from; tests may point it elsewhere. Default: time().
extern std::time_t (*Datetime_clock)(void);

int DATESTR(char *buffer, int mode);
int TIMESTR(char *buffer, int separators, int seconds);
int DATEPAD6(char *text);
void DATEPARSE(char *text, int *day, int *month, int *year);
