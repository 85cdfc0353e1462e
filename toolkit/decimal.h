// Arithmetic on decimal numbers held as text: compare, subtract and their building blocks.
#pragma once

int szsravn(const char *a, const char *b);
int szminus(char *a, const char *b);
int summi(char *r, const char *b, int exchange, int addition, int negation);
int szsign(char *text);
void szalign(char *x, char *y);
int szadd(char *x, char *y);
int szsub(char *x, char *y);
