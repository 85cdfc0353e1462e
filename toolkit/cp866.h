// Cyrillic code pages: cp866 upper-casing, name comparison, pattern search, cp866 to cp1251.
#pragma once

char UPCH866(char c);
char *UPPER866(char *text);
int SZCMP(const char *a, const char *b);
int STRAT(const char *text, const char *pattern, int start);
char *DOS2WIN(char *text);
