// Opening a table file, reading and checking its header and field descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <climits>
#include <cstring>

#include "dbf/engine.h"
#include "toolkit/cp866.h"
#include "toolkit/text.h"

static_assert(std::endian::native == std::endian::little,
              "the header and descriptors are read straight into little-endian records");

namespace {

const char kHeaderError[] = "Dbfuse - Ошибка в заголовке...";
const int kMaxRecordLength = 32764;  // record length x 1 + 3 must fit a heap string
const int kDescriptorSize = 32;

Hstr Failure_text = nullptr;  // process-wide, so that it is never a leak after SYSERR

[[noreturn]] void refuse(void) { SYSERR(kHeaderError, 3); }

int read_exactly(int fd, void *buffer, int size) {
    ssize_t got = read(fd, buffer, static_cast<size_t>(size));
    return got == size ? 0 : -1;
}

}  // namespace

void Dbf_fail(const char *text, const char *detail, int code) {
    STRPLUS(&Failure_text, text, detail ? detail : "");
    SYSERR(Failure_text, code);
}

char *Dbf_file_name(const char *name, Hstr *file_name) {
    TOKEN(name ? name : "", file_name, 1, '.');
    return STRCAT(file_name, ".dbf");
}

int Dbf_open_file(const char *file_name) {
    // Only a negative descriptor is a failure: 0 is valid when standard input is closed.
    int fd = open(file_name, O_RDWR);
    if (fd < 0) Dbf_fail("Dbfuse - Ошибка открытия файла ", file_name, 2);
    return fd;
}

void Dbf_load_structure(int fd, DB *db, int32_t *size) {
    off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, 0, SEEK_SET) != 0) refuse();
    if (read_exactly(fd, &db->header, static_cast<int>(sizeof db->header)) != 0) refuse();

    const int32_t header_length = db->header.header_length;
    const int32_t record_length = db->header.record_length;
    if (record_length < 1 || record_length > kMaxRecordLength) refuse();
    if (header_length < kDescriptorSize || end < header_length) refuse();

    const int16_t count = static_cast<int16_t>(header_length / kDescriptorSize - 1);
    // One entry at least, so that a table without fields does not look like a failed allocation.
    std::size_t bytes = sizeof(Field) * static_cast<std::size_t>(count > 0 ? count : 1);
    db->fields = static_cast<Field *>(Heap_alloc(bytes));
    if (db->fields == nullptr) SYSERR("Dbfuse-Field:", 8);
    std::memset(db->fields, 0, bytes);
    db->field_count = count;

    int32_t used = 1;  // the deletion flag
    for (int i = 0; i < count; ++i) {
        unsigned char descriptor[kDescriptorSize];
        if (read_exactly(fd, descriptor, kDescriptorSize) != 0) refuse();
        Field *field = &db->fields[i];
        std::memcpy(field, descriptor, kDescriptorSize);
        field->name[10] = '\0';  // a damaged name must not run into the type letter
        int32_t length = descriptor[16];
        field->length_byte = descriptor[16];
        field->decimals = descriptor[17];
        if (UPCH866(field->type) == 'C') {
            length = descriptor[16] | (descriptor[17] << 8);
            field->decimals = 0;
        }
        if (length > record_length - used) refuse();
        field->offset = static_cast<int16_t>(used);
        field->length = static_cast<int16_t>(length);
        used += length;
    }
    *size = end > INT32_MAX ? INT32_MAX : static_cast<int32_t>(end);
}

int Dbfcheck(const char *name) {
    Hstr file_name = nullptr;
    Dbf_file_name(name, &file_name);
    int fd = Dbf_open_file(file_name);
    DB db;
    std::memset(&db, 0, sizeof db);
    int32_t size = 0;
    Dbf_load_structure(fd, &db, &size);
    Heap_free(db.fields);
    close(fd);
    STRFREE(&file_name);
    return 0;
}
