// Opening a table file, reading and checking its header and field descriptors, counting its records.
//
// Every reader here has a trying face, which gives -1 and the refusal (its
// code and text) instead of ending the program, and a fatal face that hands
// that refusal to SYSERR: one body, as the engine and the front ends need
// the same rules and the same texts.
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

int refused(Dbf_refusal *refusal, int code, const char *text) {
    refusal->code = code;
    refusal->text = text;
    return -1;
}

// A refusal whose text is `text` followed by `detail` (null: nothing), kept in Failure_text.
int refused_with(Dbf_refusal *refusal, const char *text, const char *detail, int code) {
    STRPLUS(&Failure_text, text, detail ? detail : "");
    return refused(refusal, code, Failure_text);
}

int bad_header(Dbf_refusal *refusal) { return refused(refusal, SYSERR_BAD_TABLE, kHeaderError); }

int read_exactly(int fd, void *buffer, int size) {
    ssize_t got = read(fd, buffer, static_cast<size_t>(size));
    return got == size ? 0 : -1;
}

int beyond_limit(Dbf_refusal *refusal, const char *what, long long value, long long limit) {
    char text[160];
    std::snprintf(text, sizeof text, "Dbfuse - %s %lld больше предельной %lld", what, value, limit);
    return refused_with(refusal, text, nullptr, SYSERR_BAD_TABLE);
}

int32_t unsigned16(int16_t value) { return static_cast<uint16_t>(value); }

// Whole record slots between the header and the end of the file; a last
// byte 0x1A is the end-of-file byte and no part of a record. -1 when that
// byte cannot be read.
int64_t record_slots(int fd, int64_t size, int32_t header_length, int32_t record_length) {
    int64_t data = size - header_length;
    if (data <= 0) return 0;
    unsigned char last = 0;
    if (pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) return -1;
    if (last == kEndOfFile) --data;
    return data / record_length;
}

// Slots from `first` (counted from 0) on that begin with a deletion flag (a
// blank or "*"): past the count the header states, anything else (NULs, an
// end-of-file byte, a fragment) is no record and the table ends before it.
// -1 when a read fails.
int64_t flagged_slots(int fd, int32_t header_length, int32_t record_length, int64_t first, int64_t slots) {
    unsigned char chunk[16384];
    const int64_t per_read = record_length <= static_cast<int32_t>(sizeof chunk) ? sizeof chunk / record_length : 1;
    int64_t slot = first;
    while (slot < slots) {
        const int64_t records = per_read < slots - slot ? per_read : slots - slot;
        const size_t bytes = per_read > 1 ? static_cast<size_t>(records * record_length) : 1;
        const off_t at = static_cast<off_t>(header_length + slot * record_length);
        if (pread(fd, chunk, bytes, at) != static_cast<ssize_t>(bytes)) return -1;
        for (int64_t i = 0; i < records; ++i) {
            const unsigned char flag = chunk[i * record_length];
            if (flag != ' ' && flag != '*') return slot + i;
        }
        slot += records;
    }
    return slots;
}

// The records of the table into header->count: those the header states,
// which the file must hold, and the flagged slots after them (writers that
// never update the count).
int count_records(int fd, const char *file_name, Dbf_header *header, int64_t size, Dbf_refusal *refusal) {
    const int32_t header_length = header->header_length;
    const int32_t record_length = header->record_length;
    const int64_t slots = record_slots(fd, size, header_length, record_length);
    if (slots < 0) return bad_header(refusal);
    // Record numbers are 32-bit in the engine and in the index files.
    if (slots > INT32_MAX) {
        char text[200];
        std::snprintf(text, sizeof text, "Dbfuse - В файле %s больше %d записей", file_name, INT32_MAX);
        return refused_with(refusal, text, nullptr, SYSERR_BAD_TABLE);
    }
    const int64_t stated = static_cast<uint32_t>(header->count);
    if (stated > slots) {
        char text[200];
        std::snprintf(text, sizeof text, "Dbfuse - Файл %s короче заголовка: %lld записей из %lld", file_name,
                      static_cast<long long>(slots), static_cast<long long>(stated));
        return refused_with(refusal, text, nullptr, SYSERR_BAD_TABLE);
    }
    const int64_t records = flagged_slots(fd, header_length, record_length, stated, slots);
    if (records < 0) return bad_header(refusal);
    header->count = static_cast<int32_t>(records);
    return 0;
}

// The classic descriptors of a dBASE 7 table, which follow its language
// driver's name: each 48-byte one read as its 32-byte form into `raw` (room
// for `slots`), its whole name into `names` (DBF7_NAME_SIZE + 1 bytes each).
// Gives the slots read up to the terminator, or -1 for a short read.
int read_level7_descriptors(int fd, unsigned char *raw, char *names, int slots, Dbf_structure *seen) {
    unsigned char preface[DBF7_PREFACE_SIZE];
    if (read_exactly(fd, preface, DBF7_PREFACE_SIZE) != 0) return -1;
    if (seen != nullptr) {
        std::memcpy(seen->language_driver, preface, DBF7_NAME_SIZE);
        seen->language_driver[DBF7_NAME_SIZE] = '\0';
    }
    int read_slots = 0;
    for (; read_slots < slots; ++read_slots) {
        unsigned char slot[DBF7_DESCRIPTOR_SIZE];
        const ssize_t got = read(fd, slot, DBF7_DESCRIPTOR_SIZE);
        if (got >= 1 && Dbf_is_terminator(slot)) break;
        if (got != DBF7_DESCRIPTOR_SIZE) return -1;
        Dbf_descriptor7_convert(slot, raw + static_cast<std::ptrdiff_t>(read_slots) * DBF_DESCRIPTOR_SIZE,
                                names + static_cast<std::ptrdiff_t>(read_slots) * (DBF7_NAME_SIZE + 1));
    }
    return read_slots;
}

// The 32-byte descriptors after the header, into `raw` (room for `slots`);
// gives the slots read up to the terminator, or -1 for a short read.
int read_classic_descriptors(int fd, unsigned char *raw, int slots) {
    int read_slots = 0;
    while (read_slots < slots) {
        unsigned char *slot = raw + static_cast<std::ptrdiff_t>(read_slots) * DBF_DESCRIPTOR_SIZE;
        const ssize_t got = read(fd, slot, DBF_DESCRIPTOR_SIZE);
        if (got >= 1 && Dbf_is_terminator(slot)) break;
        if (got != DBF_DESCRIPTOR_SIZE) return -1;
        ++read_slots;
    }
    return read_slots;
}

// The body of Dbf_try_read_descriptors; `seen` (when given) learns that the
// header was read. For a dBASE 7 table *names (when asked for) gets the
// fields' whole names, DBF7_NAME_SIZE + 1 bytes each, one heap block the
// caller frees; null for any other table.
int read_descriptors(int fd, Dbf_header *header, unsigned char **descriptors, int *count, Dbf_structure *seen,
                     Dbf_refusal *refusal, char **names = nullptr) {
    *count = 0;
    *descriptors = nullptr;
    if (names != nullptr) *names = nullptr;
    if (lseek(fd, 0, SEEK_SET) != 0) return bad_header(refusal);
    std::memset(header, 0, sizeof *header);
    const int header_read = read_exactly(fd, header, static_cast<int>(sizeof *header));
    // What a short file holds of a header is kept too, for a front end to tell a damaged table from no table.
    if (seen != nullptr) seen->header = *header;
    if (header_read != 0) return bad_header(refusal);
    if (seen != nullptr) seen->reached = DBF_READ_HEADER;
    const int32_t header_length = unsigned16(header->header_length);
    if (header_length > kMaxHeaderLength) return beyond_limit(refusal, "Длина заголовка", header_length, kMaxHeaderLength);

    const int level7 = Dbf_is_level7(header->version);
    const int slots = level7 ? (header_length - DBF_DESCRIPTOR_SIZE - DBF7_PREFACE_SIZE) / DBF7_DESCRIPTOR_SIZE
                             : header_length / DBF_DESCRIPTOR_SIZE - 1;
    if (slots <= 0) return 0;
    auto *raw = static_cast<unsigned char *>(Heap_alloc(static_cast<size_t>(slots) * DBF_DESCRIPTOR_SIZE));
    char *whole_names =
        level7 ? static_cast<char *>(Heap_alloc(static_cast<size_t>(slots) * (DBF7_NAME_SIZE + 1))) : nullptr;
    if (raw == nullptr || (level7 && whole_names == nullptr)) {
        Heap_free(raw);
        Heap_free(whole_names);
        return refused(refusal, SYSERR_NO_MEMORY, "Dbfuse-Field:");
    }
    const int read_slots = level7 ? read_level7_descriptors(fd, raw, whole_names, slots, seen)
                                  : read_classic_descriptors(fd, raw, slots);
    if (read_slots < 0) {
        Heap_free(raw);
        Heap_free(whole_names);
        return bad_header(refusal);
    }
    *count = Dbf_field_slots(raw, read_slots, unsigned16(header->record_length));
    *descriptors = raw;
    if (names != nullptr) {
        *names = whole_names;
    } else {
        Heap_free(whole_names);
    }
    return 0;
}

// A dBASE 7 field's whole name over the one its 32-byte form holds (`names` null: none).
void take_whole_name(const char *names, int i, char *name) {
    if (names == nullptr) return;
    std::memcpy(name, names + static_cast<std::ptrdiff_t>(i) * (DBF7_NAME_SIZE + 1), DBF7_NAME_SIZE + 1);
}

// The descriptors at `raw` read by the format's rules, into `seen` (when given).
int show_descriptors(const unsigned char *raw, const char *names, int count, int short_char, Dbf_structure *seen,
                     Dbf_refusal *refusal) {
    if (seen == nullptr) return 0;
    seen->reached = DBF_READ_DESCRIPTORS;
    if (count == 0) return 0;
    seen->fields = static_cast<Dbf_descriptor *>(Heap_alloc(sizeof(Dbf_descriptor) * static_cast<size_t>(count)));
    if (seen->fields == nullptr) return refused(refusal, SYSERR_NO_MEMORY, "Dbfuse-Field:");
    for (int i = 0; i < count; ++i) {
        Dbf_descriptor_read(raw + static_cast<std::ptrdiff_t>(i) * DBF_DESCRIPTOR_SIZE, short_char, &seen->fields[i]);
        take_whole_name(names, i, seen->fields[i].name);
    }
    seen->field_count = count;
    return 0;
}

// The fields of `db` from the `count` descriptors at `raw`, checked against
// the record length; -1 when they do not fit it.
int take_fields(const unsigned char *raw, const char *names, int count, int short_char, int32_t record_length,
                DB *db, Dbf_refusal *refusal) {
    // One entry at least, so that a table without fields does not look like a failed allocation.
    std::size_t bytes = sizeof(Field) * static_cast<std::size_t>(count > 0 ? count : 1);
    db->fields = static_cast<Field *>(Heap_alloc(bytes));
    if (db->fields == nullptr) return refused(refusal, SYSERR_NO_MEMORY, "Dbfuse-Field:");
    std::memset(db->fields, 0, bytes);
    db->field_count = static_cast<int16_t>(count);

    int32_t used = 1;  // the deletion flag
    for (int i = 0; i < count; ++i) {
        const unsigned char *descriptor = raw + static_cast<std::ptrdiff_t>(i) * DBF_DESCRIPTOR_SIZE;
        Dbf_descriptor read;
        Dbf_descriptor_read(descriptor, short_char, &read);
        Field *field = &db->fields[i];
        std::memcpy(field->name, read.name, sizeof field->name);
        take_whole_name(names, i, field->name);
        field->type = read.type;
        std::memcpy(field->rest, descriptor + 18, sizeof field->rest);
        field->length_byte = descriptor[16];
        field->decimals = static_cast<unsigned char>(read.decimals);
        if (read.length > record_length - used) return bad_header(refusal);
        field->offset = static_cast<int16_t>(used);
        field->length = static_cast<int16_t>(read.length);
        used += read.length;
    }
    return 0;
}

// The one body of Dbf_load_structure and Dbftrystruct: `seen` (when given)
// gets the header, the size and the descriptors as far as they were read.
int load_structure(int fd, const char *file_name, DB *db, int64_t *size, Dbf_structure *seen,
                   Dbf_refusal *refusal) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0) return bad_header(refusal);
    int count = 0;
    unsigned char *raw = nullptr;
    char *names = nullptr;
    if (seen != nullptr) seen->size = end;
    if (read_descriptors(fd, &db->header, &raw, &count, seen, refusal, &names) != 0) return -1;

    const int32_t header_length = db->header.header_length;
    const int32_t record_length = unsigned16(db->header.record_length);
    const int short_char = Dbf_short_char_lengths(raw, count, record_length);
    int result = show_descriptors(raw, names, count, short_char, seen, refusal);
    if (result == 0 && record_length > kMaxRecordLength) {
        result = beyond_limit(refusal, "Длина записи", record_length, kMaxRecordLength);
    } else if (result == 0 && (record_length < 1 || header_length < DBF_DESCRIPTOR_SIZE || end < header_length)) {
        result = bad_header(refusal);
    } else if (result == 0) {
        result = take_fields(raw, names, count, short_char, record_length, db, refusal);
    }
    Heap_free(raw);
    Heap_free(names);
    if (result != 0) return -1;
    if (count_records(fd, file_name, &db->header, end, refusal) != 0) return -1;
    if (seen != nullptr) {
        seen->records = db->header.count;
        seen->reached = DBF_CHECKED;
    }
    *size = end;
    return 0;
}

}  // namespace

void Dbf_fail(const char *text, const char *detail, int code) {
    Dbf_refusal refusal;
    refused_with(&refusal, text, detail, code);
    Dbf_refuse(&refusal);
}

void Dbf_refuse(const Dbf_refusal *refusal) { SYSERR(refusal->text, refusal->code); }

char *Dbf_file_name(const char *name, Hstr *file_name) {
    TOKEN(name ? name : "", file_name, 1, '.');
    return STRCAT(file_name, ".dbf");
}

int Dbf_try_open_file(const char *file_name, unsigned char *read_only, int *fd, Dbf_refusal *refusal) {
    Hstr found = nullptr;
    FFIND(file_name, &found);
    // Only a negative descriptor is a failure: 0 is valid when standard input is closed.
    *fd = open(found, O_RDWR | O_CLOEXEC);
    *read_only = 0;
    // A file the user may only read, or on a read-only medium, is still a table to read.
    if (*fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        *fd = open(found, O_RDONLY | O_CLOEXEC);
        *read_only = 1;
    }
    STRFREE(&found);
    if (*fd < 0) return refused_with(refusal, "Dbfuse - Ошибка открытия файла ", file_name, SYSERR_OPEN_FAILED);
    return 0;
}

int Dbf_open_file(const char *file_name, unsigned char *read_only) {
    int fd = -1;
    Dbf_refusal refusal;
    if (Dbf_try_open_file(file_name, read_only, &fd, &refusal) != 0) Dbf_refuse(&refusal);
    return fd;
}

int Dbf_try_read_descriptors(int fd, Dbf_header *header, unsigned char **descriptors, int *count,
                             Dbf_refusal *refusal) {
    return read_descriptors(fd, header, descriptors, count, nullptr, refusal);
}

unsigned char *Dbf_read_descriptors(int fd, Dbf_header *header, int *count) {
    unsigned char *raw = nullptr;
    Dbf_refusal refusal;
    if (Dbf_try_read_descriptors(fd, header, &raw, count, &refusal) != 0) Dbf_refuse(&refusal);
    return raw;
}

int Dbf_try_load_structure(int fd, const char *file_name, DB *db, int64_t *size, Dbf_refusal *refusal) {
    return load_structure(fd, file_name, db, size, nullptr, refusal);
}

void Dbf_load_structure(int fd, const char *file_name, DB *db, int64_t *size) {
    Dbf_refusal refusal;
    if (Dbf_try_load_structure(fd, file_name, db, size, &refusal) != 0) Dbf_refuse(&refusal);
}

int Dbf_try_structure(const char *file_name, Dbf_structure *structure, Dbf_refusal *refusal) {
    std::memset(structure, 0, sizeof *structure);
    unsigned char read_only = 0;
    int fd = -1;
    if (Dbf_try_open_file(file_name, &read_only, &fd, refusal) != 0) return -1;
    structure->reached = DBF_OPENED;
    DB db;
    std::memset(&db, 0, sizeof db);
    int64_t size = 0;
    const int result = load_structure(fd, file_name, &db, &size, structure, refusal);
    Heap_free(db.fields);
    close(fd);
    return result;
}

int Dbftrystruct(const char *name, Dbf_structure *structure, Dbf_refusal *refusal) {
    Hstr file_name = nullptr;
    Dbf_file_name(name, &file_name);
    const int result = Dbf_try_structure(file_name, structure, refusal);
    STRFREE(&file_name);
    return result;
}

void Dbf_structure_free(Dbf_structure *structure) {
    Heap_free(structure->fields);
    structure->fields = nullptr;
    structure->field_count = 0;
}

int Dbfcheck(const char *name) {
    Dbfreclen(name);
    return 0;
}

int32_t Dbfreclen(const char *name) {
    Dbf_structure structure;
    Dbf_refusal refusal;
    const int result = Dbftrystruct(name, &structure, &refusal);
    const int32_t record_length = static_cast<uint16_t>(structure.header.record_length);
    Dbf_structure_free(&structure);
    if (result != 0) Dbf_refuse(&refusal);
    return record_length;
}
