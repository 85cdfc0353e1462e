// Opening a table file, reading and checking its header and field descriptors, counting its records.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "dbf/descriptor.h"
#include "dbf/engine.h"
#include "toolkit/text.h"

static_assert(std::endian::native == std::endian::little,
              "the header and descriptors are read straight into little-endian records");

namespace {

const char kHeaderError[] = "Dbfuse - Ошибка в заголовке...";
const int kMaxRecordLength = 32764;  // record length x 1 + 3 must fit a heap string
const int kMaxHeaderLength = 32767;  // the header length is a signed 16-bit value
const unsigned char kEndOfFile = 0x1A;

Hstr Failure_text = nullptr;  // process-wide, so that it is never a leak after SYSERR

[[noreturn]] void refuse(void) { SYSERR(kHeaderError, SYSERR_BAD_TABLE); }

int read_exactly(int fd, void *buffer, int size) {
    ssize_t got = read(fd, buffer, static_cast<size_t>(size));
    return got == size ? 0 : -1;
}

[[noreturn]] void refuse_limit(const char *what, long long value, long long limit) {
    char text[160];
    std::snprintf(text, sizeof text, "Dbfuse - %s %lld больше предельной %lld", what, value, limit);
    Dbf_fail(text, nullptr, SYSERR_BAD_TABLE);
}

int32_t unsigned16(int16_t value) { return static_cast<uint16_t>(value); }

// Whole record slots between the header and the end of the file; a last
// byte 0x1A is the end-of-file byte and no part of a record.
int64_t record_slots(int fd, int64_t size, int32_t header_length, int32_t record_length) {
    int64_t data = size - header_length;
    if (data <= 0) return 0;
    unsigned char last = 0;
    if (pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) refuse();
    if (last == kEndOfFile) --data;
    return data / record_length;
}

// Slots from `first` (counted from 0) on that begin with a deletion flag (a
// blank or "*"): past the count the header states, anything else (NULs, an
// end-of-file byte, a fragment) is no record and the table ends before it.
int64_t flagged_slots(int fd, int32_t header_length, int32_t record_length, int64_t first, int64_t slots) {
    unsigned char chunk[16384];
    const int64_t per_read = record_length <= static_cast<int32_t>(sizeof chunk) ? sizeof chunk / record_length : 1;
    int64_t slot = first;
    while (slot < slots) {
        const int64_t records = per_read < slots - slot ? per_read : slots - slot;
        const size_t bytes = per_read > 1 ? static_cast<size_t>(records * record_length) : 1;
        const off_t at = static_cast<off_t>(header_length + slot * record_length);
        if (pread(fd, chunk, bytes, at) != static_cast<ssize_t>(bytes)) refuse();
        for (int64_t i = 0; i < records; ++i) {
            const unsigned char flag = chunk[i * record_length];
            if (flag != ' ' && flag != '*') return slot + i;
        }
        slot += records;
    }
    return slots;
}

// The records of the table: those the header states, which the file must
// hold, and the flagged slots after them (writers that never update the count).
int32_t record_count(int fd, const char *file_name, const Dbf_header *header, int64_t size) {
    const int32_t header_length = header->header_length;
    const int32_t record_length = header->record_length;
    const int64_t slots = record_slots(fd, size, header_length, record_length);
    // Record numbers are 32-bit in the engine and in the index files.
    if (slots > INT32_MAX) {
        char text[200];
        std::snprintf(text, sizeof text, "Dbfuse - В файле %s больше %d записей", file_name, INT32_MAX);
        Dbf_fail(text, nullptr, SYSERR_BAD_TABLE);
    }
    const int64_t stated = static_cast<uint32_t>(header->count);
    if (stated > slots) {
        char text[200];
        std::snprintf(text, sizeof text, "Dbfuse - Файл %s короче заголовка: %lld записей из %lld", file_name,
                      static_cast<long long>(slots), static_cast<long long>(stated));
        Dbf_fail(text, nullptr, SYSERR_BAD_TABLE);
    }
    return static_cast<int32_t>(flagged_slots(fd, header_length, record_length, stated, slots));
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

int Dbf_open_file(const char *file_name, unsigned char *read_only) {
    Hstr found = nullptr;
    FFIND(file_name, &found);
    // Only a negative descriptor is a failure: 0 is valid when standard input is closed.
    int fd = open(found, O_RDWR | O_CLOEXEC);
    *read_only = 0;
    // A file the user may only read, or on a read-only medium, is still a table to read.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = open(found, O_RDONLY | O_CLOEXEC);
        *read_only = 1;
    }
    STRFREE(&found);
    if (fd < 0) Dbf_fail("Dbfuse - Ошибка открытия файла ", file_name, SYSERR_OPEN_FAILED);
    return fd;
}

unsigned char *Dbf_read_descriptors(int fd, Dbf_header *header, int *count) {
    *count = 0;
    if (lseek(fd, 0, SEEK_SET) != 0) refuse();
    if (read_exactly(fd, header, static_cast<int>(sizeof *header)) != 0) refuse();
    const int32_t header_length = unsigned16(header->header_length);
    if (header_length > kMaxHeaderLength) refuse_limit("Длина заголовка", header_length, kMaxHeaderLength);

    const int slots = header_length / DBF_DESCRIPTOR_SIZE - 1;
    if (slots <= 0) return nullptr;
    auto *raw = static_cast<unsigned char *>(Heap_alloc(static_cast<size_t>(slots) * DBF_DESCRIPTOR_SIZE));
    if (raw == nullptr) SYSERR("Dbfuse-Field:", SYSERR_NO_MEMORY);
    int read_slots = 0;
    while (read_slots < slots) {
        unsigned char *slot = raw + static_cast<std::ptrdiff_t>(read_slots) * DBF_DESCRIPTOR_SIZE;
        const ssize_t got = read(fd, slot, DBF_DESCRIPTOR_SIZE);
        if (got >= 1 && Dbf_is_terminator(slot)) break;
        if (got != DBF_DESCRIPTOR_SIZE) {
            Heap_free(raw);
            refuse();
        }
        ++read_slots;
    }
    *count = read_slots;
    return raw;
}

void Dbf_load_structure(int fd, const char *file_name, DB *db, int64_t *size) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) refuse();
    int count = 0;
    unsigned char *raw = Dbf_read_descriptors(fd, &db->header, &count);

    const int32_t header_length = db->header.header_length;
    const int32_t record_length = unsigned16(db->header.record_length);
    if (record_length > kMaxRecordLength) refuse_limit("Длина записи", record_length, kMaxRecordLength);
    if (record_length < 1) refuse();
    if (header_length < DBF_DESCRIPTOR_SIZE || end < header_length) refuse();

    // One entry at least, so that a table without fields does not look like a failed allocation.
    std::size_t bytes = sizeof(Field) * static_cast<std::size_t>(count > 0 ? count : 1);
    db->fields = static_cast<Field *>(Heap_alloc(bytes));
    if (db->fields == nullptr) SYSERR("Dbfuse-Field:", SYSERR_NO_MEMORY);
    std::memset(db->fields, 0, bytes);
    db->field_count = static_cast<int16_t>(count);

    const int short_char = Dbf_short_char_lengths(raw, count, record_length);
    int32_t used = 1;  // the deletion flag
    for (int i = 0; i < count; ++i) {
        const unsigned char *descriptor = raw + static_cast<std::ptrdiff_t>(i) * DBF_DESCRIPTOR_SIZE;
        Dbf_descriptor read;
        Dbf_descriptor_read(descriptor, short_char, &read);
        Field *field = &db->fields[i];
        std::memcpy(field, descriptor, DBF_DESCRIPTOR_SIZE);
        std::memcpy(field->name, read.name, sizeof field->name);
        field->length_byte = descriptor[16];
        field->decimals = static_cast<unsigned char>(read.decimals);
        if (read.length > record_length - used) refuse();
        field->offset = static_cast<int16_t>(used);
        field->length = static_cast<int16_t>(read.length);
        used += read.length;
    }
    Heap_free(raw);
    db->header.count = record_count(fd, file_name, &db->header, end);
    *size = end;
}

namespace {

// The record length of the table `name`, its structure checked as Dbfuse checks it.
int32_t checked_record_length(const char *name) {
    Hstr file_name = nullptr;
    Dbf_file_name(name, &file_name);
    unsigned char read_only = 0;
    int fd = Dbf_open_file(file_name, &read_only);
    DB db;
    std::memset(&db, 0, sizeof db);
    int64_t size = 0;
    Dbf_load_structure(fd, file_name, &db, &size);
    Heap_free(db.fields);
    close(fd);
    STRFREE(&file_name);
    return db.header.record_length;
}

}  // namespace

int Dbfcheck(const char *name) {
    checked_record_length(name);
    return 0;
}

int32_t Dbfreclen(const char *name) { return checked_record_length(name); }
