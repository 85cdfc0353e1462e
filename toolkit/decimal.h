// Arithmetic on decimal numbers held as text: compare, subtract and their building blocks.
#pragma once

// Negative when a < b, 0 when equal, positive when a > b; changes neither text.
int szsravn(const char *a, const char *b);
// a becomes the text of a - b, so it must hold strlen(a) + strlen(b) + 3 bytes:
// an empty a minus ".9" gives "-0.9", whose sign and "0" both come on top of
// the operands. Gives -1 for a negative difference, else the code of its first
// character (0 when it is empty).
int szminus(char *a, const char *b);
int summi(char *r, const char *b, int exchange, int addition, int negation);
int szsign(char *text);
void szalign(char *x, char *y);
int szadd(char *x, char *y);
int szsub(char *x, char *y);
