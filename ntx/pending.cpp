// Temporary: the index operations the table engine calls, until the index engine lands.
#include "ntx/ntx.h"

namespace {
// Ends each index operation here in SYSERR with code 9 and a text that names it. As absent is
// declared noreturn, the functions with a result need no return statement, and no argument is
// looked at.
[[noreturn]] void absent(const char *operation) { SYSERR(operation, 9); }
}  // namespace

unsigned char Found_flag = 0;
char *Ntxuse(const char *, const char *) { absent("Ntxuse - index engine absent"); }
void Ntxfikt(void) { absent("Ntxfikt - index engine absent"); }
int ntxclose(const char *) { absent("ntxclose - index engine absent"); }
void Ntxrefresh(void) { absent("Ntxrefresh - index engine absent"); }
int32_t Ntxtop_index(void) { absent("Ntxtop - index engine absent"); }
void Ntxskip_index(int32_t) { absent("Ntxskip - index engine absent"); }
Ntobl *Ntxgorec(const char *, int32_t) { absent("Ntxgorec - index engine absent"); }
int Ntx_creat(const char *, const char *, int, int) { absent("Ntx_creat - index engine absent"); }
