// The version-list reader against readers that cut the data up the way a
// network library may: records split across reads, reads that deliver
// nothing, failures, and readers that claim more than they were asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/VersionList.h"

namespace {

constexpr uint32_t kOurs = 0x516E5434;  // 'QnT4'

std::vector<uint8_t> list(std::initializer_list<std::pair<uint32_t, int32_t>> records) {
    std::vector<uint8_t> bytes;
    for (auto [id, version] : records) {
        for (uint32_t v : {id, uint32_t(version)})
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    return bytes;
}

// Serves bytes in pieces of the given sizes (cycled); piece 0 is a read
// that delivers nothing, -1 a failed read.
struct PieceReader {
    std::vector<uint8_t> data;
    std::vector<int> pieces;
    size_t pos = 0;
    size_t calls = 0;
    bool operator()(uint8_t* buffer, uint32_t wanted, uint32_t& delivered) {
        int piece = pieces[calls++ % pieces.size()];
        delivered = 0;
        if (piece < 0) return false;
        size_t n = std::min({size_t(piece), size_t(wanted), data.size() - pos});
        if (n) std::memcpy(buffer, data.data() + pos, n);
        pos += n;
        delivered = uint32_t(n);
        return true;
    }
};

struct Case {
    const char* name;
    std::vector<uint8_t> data;
    std::vector<int> pieces;
    int32_t expected;
};

TEST(VersionList, ReadsWholeRecordsOnly) {
    const std::vector<uint8_t> second = list({{0x41424344, 1000}, {kOurs, 1000}, {kOurs, 7}});
    std::vector<uint8_t> seven = list({{kOurs, 1000}});
    seven.pop_back();
    const std::vector<Case> cases = {
        {"whole records", second, {8}, 1000},
        {"byte by byte", second, {1}, 1000},
        {"pieces across records", second, {3, 5, 7}, 1000},
        {"a large read is still one record", second, {4096}, 1000},
        {"first of ours wins", list({{kOurs, 999}, {kOurs, 1000}}), {8}, 999},
        {"negative version", list({{kOurs, -1}}), {8}, -1},
        {"empty", {}, {8}, 0},
        {"seven bytes", seven, {8}, 0},
        {"seven bytes in pieces", seven, {2, 5}, 0},
        {"id only in the second half of a record", list({{0, int32_t(kOurs)}, {1, 1000}}), {8}, 0},
        {"nothing delivered ends the data", second, {8, 0, 8}, 0},
        {"a failed read ends the search", second, {8, -1, 8}, 0},
        {"failure mid-record", second, {8, 4, -1, 4}, 0},
        {"id read backwards is not ours", list({{0x34546E51, 1000}}), {8}, 0},
    };
    for (const Case& c : cases) {
        PieceReader reader{c.data, c.pieces};
        EXPECT_EQ(findListedVersion(reader, kOurs), c.expected) << c.name;
    }
}

TEST(VersionList, NeverAsksBeyondTheRecord) {
    // Every request asks only for what the current record still lacks, so a
    // read can never run past the 8-byte buffer.
    PieceReader inner{list({{1, 1}, {2, 2}, {kOurs, 5}}), {3}};
    uint32_t largest = 0;
    auto read = [&](uint8_t* b, uint32_t wanted, uint32_t& got) {
        largest = std::max(largest, wanted);
        return inner(b, wanted, got);
    };
    EXPECT_EQ(findListedVersion(read, kOurs), 5);
    EXPECT_EQ(largest, kVersionRecordSize);
}

TEST(VersionList, ReaderClaimingMoreThanAskedIsRefused) {
    auto liar = [](uint8_t*, uint32_t wanted, uint32_t& got) {
        got = wanted + 1;
        return true;
    };
    EXPECT_EQ(findListedVersion(liar, kOurs), 0);
}

TEST(VersionList, GivesUpAfterTheRecordLimit) {
    // An endless list without our id: the reader stops after the limit.
    size_t calls = 0;
    auto endless = [&](uint8_t* b, uint32_t wanted, uint32_t& got) {
        ++calls;
        std::memset(b, 0, wanted);
        got = wanted;
        return true;
    };
    EXPECT_EQ(findListedVersion(endless, kOurs), 0);
    EXPECT_EQ(calls, kMaxVersionRecords);
    // Our record just inside the limit is still found.
    PieceReader edge{{}, {8}};
    for (size_t i = 0; i + 1 < kMaxVersionRecords; ++i) edge.data.insert(edge.data.end(), 8, 0);
    auto last = list({{kOurs, 1000}});
    edge.data.insert(edge.data.end(), last.begin(), last.end());
    EXPECT_EQ(findListedVersion(edge, kOurs), 1000);
}

}  // namespace
