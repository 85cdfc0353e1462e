// Heap strings, counted string lists, counted integer arrays and the fatal error reporter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/syserr.h"

typedef char *Hstr;          // owns one NUL-terminated text on the C heap, or null
typedef char **Marray;       // element 0: "INI*" and the count; elements 1..n: the items
typedef int32_t *Iarray;     // element 0: the count; elements 1..n: the values
typedef int32_t *Larray;     // the same, for the "long" values (32-bit here too)

// Every block of the library is taken through these, so that tests can make
// an allocation fail. The hook, when set, replaces the C heap's realloc.
extern void *(*Heap_realloc_hook)(void *block, std::size_t size);
// realloc through the hook: null on failure, and the block given stays as it was.
void *Heap_realloc(void *block, std::size_t size);
// A new block of `size` bytes, not cleared; null on failure. The callers turn null into SYSERR_NO_MEMORY.
void *Heap_alloc(std::size_t size);
// Frees a block of Heap_alloc or Heap_realloc; null is allowed.
void Heap_free(void *block);

// Every operation below on `var` (the address of the caller's variable) replaces
// its block by one of exactly the size the new text needs, leaves it non-null
// (PADL of a null variable to a width below 1 excepted), and gives the new text. A
// source text must not be the variable's own text: the block is resized before
// the source is read (STRCAT alone may take it). A failed allocation ends the
// program through SYSERR_NO_MEMORY with the operation's label ("STRCPY:", ...).
//
// The variable becomes a copy of `source`; null gives the empty text.
char *STRCPY(Hstr *var, const char *source);
// The variable becomes n copies of `fill` and a NUL (fill NUL: an empty text
// with room for n characters); gives its text. A count outside 0..32767 (also
// a sum of lengths beyond 32767 in STRPLUS and what is built on it) ends the
// program through SYSERR_NO_MEMORY with "STRSIM:", as does a failed allocation.
char *STRSIM(Hstr *var, int count, char fill);
// A fresh block of count + 1 NULs that the caller owns (free it with STRFREE
// or Heap_free); a count outside 0..32767 ends as STRSIM does.
char *STRNEW(int count);
// Right-justifies the text (null: empty) in `width`, `fill` on its left; a text
// at least as long as the width, or a negative width, leaves it as it is.
char *PADL(Hstr *var, int width, char fill);
// The variable becomes exactly `width` characters: the text (null: empty) cut
// or filled with `fill` on the right. A negative width ends through
// SYSERR_NO_MEMORY with "PADR:".
char *PADR(Hstr *var, int width, char fill);
// The variable becomes a followed by b (null: empty); neither may be its own text.
char *STRPLUS(Hstr *var, const char *a, const char *b);
// Appends `text` to the variable's text (null: empty); `text` may not be the variable's own.
char *STRCAT(Hstr *var, const char *text);
// STRCPY of `first`, then STRCAT of each further text up to the null that ends the list.
char *STRJOIN(Hstr *var, const char *first, ...) __attribute__((sentinel));
// STRCAT of each text from `first` on, up to the null that ends the list.
char *STRADD(Hstr *var, const char *first, ...) __attribute__((sentinel));
// Frees the variable's block, if any; the variable is null afterwards.
void STRFREE(Hstr *var);
// STRFREE of each variable up to the null that ends the list.
void STRFREEALL(Hstr *first, ...) __attribute__((sentinel));

// The list gets `count` items: items beyond it are freed, new ones are null,
// the rest are kept; a null or foreign list (M_LEN -1) starts empty and is not
// freed. Gives the new list, also stored in *list. A count outside 0..99999
// or a failed allocation ends the program through SYSERR_NO_MEMORY with "M_ASIZE:".
Marray M_ASIZE(Marray *list, int count);
// The count in the list's header; -1 for a null list or one whose element 0 does not begin with "INI".
int M_LEN(Marray list);
// Appends a copy of `text` as a new last item (a foreign list starts empty);
// gives the new count. Fails as M_ASIZE and STRCPY do.
int M_ADD(Marray *list, const char *text);
// The list becomes the pieces of `text` between `separator`s (none for null or
// the empty text; a separator at the end adds no empty piece, two in a row add
// one); gives the count. Fails as M_ASIZE does.
int M_SPLIT(const char *text, Marray *list, char separator);
// Frees every item, the header and the array; the variable is null afterwards.
void M_FREE(Marray *list);
// M_FREE of each list up to the null that ends the list.
void M_FREEALL(Marray *first, ...) __attribute__((sentinel));

// The array gets `count` values: the old ones are kept up to the count, new
// ones are 0; gives the new array, also stored in *array. A negative count or a
// failed allocation ends the program through SYSERR_NO_MEMORY with "I_ASIZE:".
Iarray I_ASIZE(Iarray *array, int count);
// The count of the array; -1 for null.
int I_LEN(Iarray array);
// Frees the array; the variable is null afterwards.
void I_FREE(Iarray *array);
// L_ASIZE, L_LEN and L_FREE: as I_ASIZE, I_LEN and I_FREE, with the label "L_ASIZE:".
Larray L_ASIZE(Larray *array, int count);
int L_LEN(Larray array);
void L_FREE(Larray *array);

// Beep, a box captioned "System" with the text ("Out of memory" for
// SYSERR_NO_MEMORY, toolkit/syserr.h), then the process ends with exit status
// 3 without running exit handlers. Never returns.
[[noreturn]] void SYSERR(const char *text, int code);
