#pragma once
// The version list: a plain run of 8-byte records (unique id, version; both
// 32-bit little-endian), no header and no count. Everything in it comes from
// the network, so the reader takes whole records only, trusts no length and
// gives up after a fixed number of records.
#include <cstddef>
#include <cstdint>

constexpr size_t kVersionRecordSize = 8;
// A real list holds a few records; this bounds the work a hostile server can cause.
constexpr size_t kMaxVersionRecords = 8192;

inline uint32_t readLittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Gathers one record. read(buffer, wanted, delivered) answers false on failure;
// a read may deliver fewer bytes than asked without the data having ended, so
// only a read that delivers nothing ends the data. False unless 8 bytes came.
template <class Read>
bool readVersionRecord(Read& read, uint8_t (&record)[kVersionRecordSize]) {
    size_t have = 0;
    while (have < kVersionRecordSize) {
        uint32_t wanted = uint32_t(kVersionRecordSize - have);
        uint32_t delivered = 0;
        if (!read(record + have, wanted, delivered)) return false;
        if (delivered == 0 || delivered > wanted) return false;
        have += delivered;
    }
    return true;
}

// The version of the first record with the given id; 0 when the data ends,
// a read fails or a record is cut short before one is found.
template <class Read>
int32_t findListedVersion(Read&& read, uint32_t uniqueId, size_t maxRecords = kMaxVersionRecords) {
    uint8_t record[kVersionRecordSize];
    for (size_t n = 0; n < maxRecords; ++n) {
        if (!readVersionRecord(read, record)) return 0;
        if (readLittleEndian32(record) == uniqueId) return int32_t(readLittleEndian32(record + 4));
    }
    return 0;
}
