// Arithmetic on decimal numbers held as text: compare, subtract and their building blocks.
// Each of szsravn, szminus and summi takes its work texts from the heap and
// frees them before it returns; a failed allocation ends the program through
// SYSERR_NO_MEMORY with "szsravn:", "szminus:" or "summi:".
#pragma once

// Numbers are decimal texts: leading characters other than digits and "."
// are skipped (a "-" among them makes it negative), the number is the run of
// digits and one point after them, and an empty number is 0. The result value
// of the three operations below is -1 for a negative result, else the code of
// its text's first character: 0 for zero, 48-57 for a positive one; only the
// sign is meant to be read.
//
// Compares a with b by the result value of a - b: negative when a < b, 0 when
// equal, positive when a > b; changes neither text.
int szsravn(const char *a, const char *b);
// a becomes the result text of a - b: "-" for a negative value, integer digits
// without leading zeros ("0" before a fraction), the fraction without trailing
// zeros, and the empty text for zero. So a must hold strlen(a) + strlen(b) + 3
// bytes: an empty a minus ".9" gives "-0.9", whose sign and "0" both come on
// top of the operands. b does not change. Gives the result value.
int szminus(char *a, const char *b);
// The core of szminus: r (a magnitude) becomes r + b or r - b (with `exchange`,
// b + r or b - r), with "-" first when `negation` asks for it and the text is
// not empty. Same result text, buffer rule and result value as szminus.
int summi(char *r, const char *b, int exchange, int addition, int negation);
// Reduces the writable text to its number proper (digits and the first point)
// in place; gives 1 when a "-" came before it, else 0.
int szsign(char *text);
// Brings two writable magnitudes to the same length with the point in the
// same place: zeros (and a point) after the shorter fraction, zeros in front of
// the shorter text. Each buffer must hold the longer result and a NUL.
void szalign(char *x, char *y);
// Aligned x and y of length n: x becomes their digit sum, n + 1 characters
// (a carry digit or "0" first). x must hold n + 2 bytes; y is left as it is.
// Gives 1 when a point was met, else 0.
int szadd(char *x, char *y);
// Aligned x and y of length n: x becomes the larger minus the smaller, n + 1
// characters, with "-" just before the first significant digit when y was the
// larger (the texts are exchanged first then, so y changes too). x must hold
// n + 2 bytes. Gives 1 when a point was met, else 0.
int szsub(char *x, char *y);
