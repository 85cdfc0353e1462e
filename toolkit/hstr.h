// Heap strings, counted string lists, counted integer arrays and the fatal error reporter.
#pragma once

#include <cstddef>
#include <cstdint>

typedef char *Hstr;          // owns one NUL-terminated text on the C heap, or null
typedef char **Marray;       // element 0: "INI*" and the count; elements 1..n: the items
typedef int32_t *Iarray;     // element 0: the count; elements 1..n: the values
typedef int32_t *Larray;     // the same, for the "long" values (32-bit here too)

// Every block of the library is taken through these, so that tests can make
// an allocation fail. The hook, when set, replaces the C heap's realloc.
extern void *(*Heap_realloc_hook)(void *block, std::size_t size);
void *Heap_realloc(void *block, std::size_t size);
void *Heap_alloc(std::size_t size);
void Heap_free(void *block);

char *STRCPY(Hstr *var, const char *source);
// A count outside 0..32767 (also a sum of lengths beyond 32767 in STRPLUS and
// what is built on it) ends the program through SYSERR with code 8.
char *STRSIM(Hstr *var, int count, char fill);
char *STRNEW(int count);
char *PADL(Hstr *var, int width, char fill);
char *PADR(Hstr *var, int width, char fill);
char *STRPLUS(Hstr *var, const char *a, const char *b);
char *STRCAT(Hstr *var, const char *text);
char *STRJOIN(Hstr *var, const char *first, ...) __attribute__((sentinel));
char *STRADD(Hstr *var, const char *first, ...) __attribute__((sentinel));
void STRFREE(Hstr *var);
void STRFREEALL(Hstr *first, ...) __attribute__((sentinel));

// A count outside 0..99999 ends the program through SYSERR with code 8.
Marray M_ASIZE(Marray *list, int count);
int M_LEN(Marray list);
int M_ADD(Marray *list, const char *text);
int M_SPLIT(const char *text, Marray *list, char separator);
void M_FREE(Marray *list);
void M_FREEALL(Marray *first, ...) __attribute__((sentinel));

Iarray I_ASIZE(Iarray *array, int count);
int I_LEN(Iarray array);
void I_FREE(Iarray *array);
Larray L_ASIZE(Larray *array, int count);
int L_LEN(Larray array);
void L_FREE(Larray *array);

// Beep, a box captioned "System" with the text ("Out of memory" for code 8),
// then the process ends with exit status 3. Never returns.
[[noreturn]] void SYSERR(const char *text, int code);
