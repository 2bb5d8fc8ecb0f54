/*
 * Opens compressed tablebase files. open_compressed_file checks the fixed header, reads the full
 * header and verifies its trailing checksum. It then turns the contents into one CompressedIndex
 * allocation holding per-block checksums, block positions, distances and a decode table. A bit
 * reader (bits_start, bits_take_long, bits_used) walks the packed fields; read_code_lengths
 * recovers the code lengths and build_decode_table turns them into a canonical prefix-code table.
 * Block starts are stored as a checkpoint every 16 blocks plus 16-bit deltas that block_offset
 * reads back, and blocks the deltas cannot place are flagged in unplaced.
 */
#include "tablebase/compressed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <vector>

// All 64 bytes, including the zero fill after the text, must match the start of a file.
const char zuderada_banner[64] = "Zorva compressed endgame table, block format 1\n\x1a";

uint32_t checksum_table[256];
int32_t checksum_ready = 0;
int64_t tb_decomp_bytes = 0;
// When set, each index keeps the plain-data checksums, and the cache passes this flag on to
// decode_block.
int32_t tb_verify_checksums = 0;

void checksum_init()
{
    if (checksum_ready)
        return;
    for (uint32_t m = 0; m < 256; m++) {
        uint32_t c = m;
        for (int i = 0; i < 8; i++) {
            // The reverse of CRC-32's test: the polynomial goes in on a 0 bit.
            uint32_t out = c & 1;
            c >>= 1;
            if (out == 0)
                c ^= 0xEDB88320u;
        }
        checksum_table[m] = c;
    }
    checksum_ready = 1;
}

uint32_t checksum_update(const unsigned char* bytes, uint32_t length)
{
    checksum_init();
    // Starts at 0 with no final inversion; open_compressed_file compares the result with a
    // big-endian word.
    uint32_t c = 0;
    for (uint32_t i = 0; i < length; i++)
        c = checksum_table[(c ^ bytes[i]) & 255] ^ (c >> 8);
    return c;
}

void bits_start(BitReader& r, const unsigned char* at, const unsigned char* end)
{
    r.pos = at;
    r.end = end;
    r.overrun = 0;
    r.buffer = 0;
    // Four bytes prime the buffer; with count set to 16, bits_used treats count + 16 bits as
    // unread, so right after this it reports 0 of the 32 fetched bits used.
    for (int i = 0; i < 4; i++)
        r.buffer = (r.buffer << 8) | bits_fetch_byte(r);
    r.count = 16;
}

// Reads k bits most significant first, in pieces of at most 16: k = 20 takes 16 bits then 4 and
// returns first << 4 | second; k = 0 returns 0.
uint32_t bits_take_long(BitReader& r, int k)
{
    uint32_t value = 0;
    while (k > 16) {
        value = (value << 16) | bits_take(r, 16);
        k -= 16;
    }
    return k ? (value << k) | bits_take(r, k) : value;
}

uint64_t bits_used(const BitReader& r, const unsigned char* start)
{
    uint64_t fetched = uint64_t(r.pos - start) + r.overrun;
    return fetched * 8 - uint64_t(r.count + 16);
}

// The table has 2^k direct entries indexed by the next k bits, then up to 2n tree entries. A code
// of at most k bits fills its direct entries with symbol * 32 + length. For a longer code, its
// k-bit prefix entry holds the negated index of a pair of tree entries, and each tree entry holds
// either a symbol alone or another negative link.
int build_decode_table(int16_t* table, const unsigned char* lengths, int n, int k)
{
    int per_length[32] = {};
    int used = 0, single = 0;
    for (int s = 0; s < n; s++) {
        if (lengths[s] > 31)
            return tb_error(340, tb_err_broken);
        if (lengths[s]) {
            per_length[lengths[s]]++;
            used++;
            single = s;
        }
    }
    int direct = 1 << k;
    std::fill(table, table + direct + 2 * n, int16_t(0));
    if (used == 0)
        return 0;
    // A lone symbol must have length 1; every direct entry then holds it with a length field of 0.
    if (used == 1) {
        if (lengths[single] != 1)
            return tb_error(351, tb_err_broken);
        std::fill(table, table + direct, int16_t(single * 32));
        return 0;
    }
    // Checks that the lengths form a complete prefix code by pairing codes from the longest length
    // up. Lengths {1,2,2} give a carry of 2, halved to 1, at length 2, and 2, halved to 1, at
    // length 1, ending at 1; {1,2} leaves an odd carry at length 2 and fails.
    uint32_t carry = 0;
    for (int len = 31; len >= 1; len--) {
        carry += per_length[len];
        if (carry & 1)
            return tb_error(367, tb_err_broken);
        carry >>= 1;
    }
    if (carry != 1)
        return tb_error(371, tb_err_broken);

    // Canonical codes: by length, then by symbol. Codes up to k bits fill a
    // range of the direct part; longer ones go into the tree below it.
    uint32_t next_code[33] = {};
    // For lengths {1,2,2}, next_code[1] is 0 and next_code[2] is 2, giving codes 0, 10 and 11.
    uint32_t code = 0;
    for (int len = 1; len <= 31; len++) {
        code = (code + per_length[len - 1]) << 1;
        next_code[len] = code;
    }
    // Canonical order (code values rise along it), by a counting sort.
    int start[33] = {};
    for (int len = 1; len <= 31; len++)
        start[len + 1] = start[len] + per_length[len];
    std::vector<int> order(static_cast<size_t>(used));
    for (int s = 0; s < n; s++)
        if (lengths[s])
            order[size_t(start[lengths[s]]++)] = s;
    std::vector<uint32_t> codes(n, 0);
    int max_len = 0;
    for (int s : order) {
        int len = lengths[s];
        codes[s] = next_code[len]++;
        max_len = std::max(max_len, len);
        if (len <= k) {
            // With k = 8, the 2-bit code 10 fills entries 128 to 191.
            uint32_t first = codes[s] << (k - len), last = (codes[s] + 1) << (k - len);
            for (uint32_t p = first; p < last; p++)
                table[p] = int16_t(s * 32 + len);
        }
    }
    if (max_len <= k)
        return 0;

    // Level by level: the inner nodes of one level (prefixes of longer codes)
    // each get a pair of entries at the next free place, in code order, so a
    // level holds its leaves before its links.
    struct Node { uint32_t prefix; int slot; };
    // inner lists, in rising order, the distinct prefixes at the current depth of codes longer
    // than that depth, each with the slot its link goes into; at depth k that slot is the direct
    // entry equal to the prefix.
    std::vector<Node> inner, next_inner;
    for (int s : order) {
        int len = lengths[s];
        if (len <= k)
            continue;
        uint32_t prefix = codes[s] >> (len - k);
        if (inner.empty() || inner.back().prefix != prefix)
            inner.push_back({prefix, int(prefix)});
    }
    // Tree pairs are appended after the direct part, so with k = 8 the first link written is -256.
    int free_slot = direct;
    for (int depth = k + 1; depth <= max_len; depth++) {
        std::vector<int> base(inner.size());
        for (size_t i = 0; i < inner.size(); i++) {
            base[i] = free_slot;
            table[inner[i].slot] = int16_t(-free_slot);
            free_slot += 2;
        }
        next_inner.clear();
        size_t parent = 0;
        for (int s : order) {
            int len = lengths[s];
            if (len < depth)
                continue;
            uint32_t prefix = codes[s] >> (len - depth);
            // Codes rise along order, so a forward scan finds the parent, whose prefix is this
            // prefix without its last bit; the prefix's last bit then picks the first or second
            // entry of the pair.
            while (parent < inner.size() && inner[parent].prefix < (prefix >> 1))
                parent++;
            int slot = base[parent] + int(prefix & 1);
            if (len == depth)
                table[slot] = int16_t(s);
            else if (next_inner.empty() || next_inner.back().prefix != prefix)
                next_inner.push_back({prefix, slot});
        }
        inner.swap(next_inner);
    }
    return 0;
}

// A first bit of 1 means every length is 0. Up to 128 symbols, each length is a field of the 5-bit
// width read first, and a 0 is followed by a 4-bit count of further zeros. Larger alphabets first
// read 128 lengths for two 64-symbol codes, values and runs, and decode through them.
int read_code_lengths(BitReader& r, unsigned char* lengths, int n)
{
    if (bits_take(r, 1)) {
        std::memset(lengths, 0, size_t(n));
        return 0;
    }
    if (n <= 128) {
        int width = int(bits_take(r, 5));
        // Lengths stop at 31, so a width beyond 5 bits carries nothing.
        if (width > 17)
            return tb_error(447, tb_err_broken);
        int s = 0;
        while (s < n) {
            uint32_t len = bits_take_long(r, width);
            if (len > 31)
                return tb_error(449, tb_err_broken);
            lengths[s++] = (unsigned char)len;
            if (len == 0) {
                int run = int(bits_take(r, 4));
                if (s + run > n)
                    return tb_error(451, tb_err_broken);
                for (int i = 0; i < run; i++)
                    lengths[s++] = 0;
            }
        }
        return 0;
    }

    unsigned char nested[128];
    int err = read_code_lengths(r, nested, 128);
    if (err)
        return err;
    constexpr int width = 8;
    // Each is sized as build_decode_table needs for 64 symbols with k = 8: 256 direct entries and
    // 128 tree entries.
    int16_t values[(1 << width) + 2 * 64], runs[(1 << width) + 2 * 64];
    if ((err = build_decode_table(values, nested, 64, width)) != 0)
        return err;
    if ((err = build_decode_table(runs, nested + 64, 64, width)) != 0)
        return err;
    int s = 0;
    while (s < n) {
        int a = decode_symbol(r, values, width);
        // Values 0 to 31 are lengths; 32 to 63 repeat length a - 32, as many times as the next run
        // symbol gives.
        if (a < 32) {
            lengths[s++] = (unsigned char)a;
            continue;
        }
        int c = decode_symbol(r, runs, width);
        uint64_t repeat;
        // A run symbol under 32 gives c + 2 repeats; otherwise e = c - 32 extra bits give 2^e +
        // bits + 33, so c = 35 gives 41 to 48.
        if (c < 32)
            repeat = uint64_t(c) + 2;
        else {
            int e = c - 32;
            repeat = (uint64_t(1) << e) + bits_take_long(r, e) + 33;
        }
        if (uint64_t(s) + repeat > uint64_t(n))
            return tb_error(495, tb_err_broken);
        std::memset(lengths + s, a - 32, size_t(repeat));
        s += int(repeat);
    }
    return 0;
}

// Blocks 0 to 7 of a group of 16 lie deltas[i] after the group's checkpoint, and blocks 8 to 15
// lie deltas[i] before the next one: block 21 is checkpoints[1] + deltas[21], block 28 is
// checkpoints[2] - deltas[28].
uint32_t block_offset(const CompressedIndex* index, uint32_t i)
{
    uint32_t group = i / 16;
    if (i % 16 < 8)
        return index->checkpoints[group] + index->deltas[i];
    return index->checkpoints[group + 1] - index->deltas[i];
}

// Bytes from the current position to the end, or -1 when the stream cannot
// tell (it is then read until it runs short).
static int64_t bytes_left(FILE* file)
{
    off_t here = ftello(file);
    if (here < 0 || fseeko(file, 0, SEEK_END) != 0)
        return -1;
    off_t end = ftello(file);
    if (fseeko(file, here, SEEK_SET) != 0)
        return -1;
    return end < here ? -1 : int64_t(end - here);
}

int open_compressed_file(CompressedIndex** out, FILE* file, int)
{
    if (!out)
        return tb_error(705, tb_err_argument);
    checksum_init();
    *out = nullptr;

    unsigned char fixed[tb_fixed_header];
    // Measured before the fixed header is read, so it covers the whole header and compares
    // directly with header_length.
    int64_t available = bytes_left(file);
    if (std::fread(fixed, 1, tb_fixed_header, file) != size_t(tb_fixed_header))
        return tb_error(712, tb_err_read);
    if (std::memcmp(fixed, zuderada_banner, 64) != 0)
        return tb_error(715, tb_err_read);
    int32_t header_length = int32_t(read_be32(fixed + 64));
    int exponent = fixed[70];
    if (exponent > 16 || header_length < 84)
        return tb_error(724, tb_err_broken);
    uint32_t block_size = uint32_t(1) << exponent;
    if (fixed[71] != tb_distance_count)
        return tb_error(727, tb_err_broken);
    if (read_be32(fixed + 76) != tb_format_word)
        return tb_error(732, tb_err_broken);

    // The block count and the header length are independent fields: the
    // checksums and packed values of n blocks must lie inside the header
    // before either is read, and a file of no blocks holds no table.
    uint32_t n = read_be32(fixed + 72);
    // With n = 100 and exponent 13, the packed values take (125 * 13 + 7) / 8 = 204 bytes, and the
    // code lengths begin 800 + 204 bytes after the fixed header.
    uint64_t packed_bytes = ((uint64_t(n) + 25) * uint64_t(exponent) + 7) / 8;
    uint64_t code_start = tb_fixed_header + 8 * uint64_t(n) + packed_bytes;
    if (n == 0 || code_start + 4 > uint64_t(header_length))
        return tb_error(725, tb_err_broken);
    // A header longer than the file is short whatever it holds; knowing that
    // first spares a large allocation for a damaged length.
    if (available >= 0 && available < header_length)
        return tb_error(740, tb_err_read);

    unsigned char* header = static_cast<unsigned char*>(std::malloc(size_t(header_length)));
    if (!header)
        return tb_error(735, tb_err_memory);
    std::memcpy(header, fixed, tb_fixed_header);
    size_t rest = size_t(header_length) - tb_fixed_header;
    if (std::fread(header + tb_fixed_header, 1, rest, file) != rest) {
        std::free(header);
        return tb_error(740, tb_err_read);
    }
    if (checksum_update(header, uint32_t(header_length - 4)) != read_be32(header + header_length - 4)) {
        std::free(header);
        return tb_error(746, tb_err_broken);
    }

    uint32_t* offsets = static_cast<uint32_t*>(std::malloc((size_t(n) + 1) * sizeof(uint32_t)));
    if (!offsets) {
        std::free(header);
        return tb_error(760, tb_err_memory);
    }
    // One checkpoint per 16 blocks through block n, plus one past it: n = 32 needs checkpoints 0
    // to 3.
    uint32_t groups = n / 16 + 2;
    size_t checksum_bytes = tb_verify_checksums ? size_t(n) * sizeof(uint32_t) : 0;
    size_t stored_bytes = size_t(n) * sizeof(uint32_t);
    size_t delta_bytes = (size_t(n) + 1) * sizeof(uint16_t);
    size_t unplaced_bytes = size_t(n) / 8 + 1;
    // Everything but the temporary buffers goes into one allocation, so free_compressed_index
    // releases it with a single free.
    size_t total = sizeof(CompressedIndex) + checksum_bytes + stored_bytes + groups * sizeof(uint32_t) +
                   delta_bytes + unplaced_bytes;
    CompressedIndex* index = static_cast<CompressedIndex*>(std::malloc(total));
    if (!index) {
        std::free(offsets);
        std::free(header);
        return tb_error(768, tb_err_memory);
    }
    auto fail = [&](int code) {
        std::free(index);
        std::free(offsets);
        std::free(header);
        return code;
    };
    unsigned char* extra = reinterpret_cast<unsigned char*>(index + 1);
    // With verification off, no plain checksums are kept and the stored checksums start right
    // after the struct.
    index->plain_checksums = tb_verify_checksums ? reinterpret_cast<uint32_t*>(extra) : nullptr;
    index->stored_checksums = reinterpret_cast<uint32_t*>(extra + checksum_bytes);
    index->checkpoints = reinterpret_cast<uint32_t*>(extra + checksum_bytes + stored_bytes);
    index->deltas = reinterpret_cast<uint16_t*>(index->checkpoints + groups);
    index->unplaced = reinterpret_cast<unsigned char*>(index->deltas) + delta_bytes;
    index->block_size = block_size;
    index->block_count = n;
    index->checksums_kept = tb_verify_checksums ? 1 : 0;
    // The header holds two checksums per block: its plain data, its stored bytes.
    for (uint32_t i = 0; i < n; i++) {
        if (tb_verify_checksums)
            index->plain_checksums[i] = read_be32(header + tb_fixed_header + 8 * size_t(i));
        index->stored_checksums[i] = read_be32(header + tb_fixed_header + 8 * size_t(i) + 4);
    }

    const unsigned char* header_end = header + header_length - 4;
    BitReader r;
    bits_start(r, header + tb_fixed_header + 8 * size_t(n), header_end);
    for (uint32_t i = 0; i <= n; i++) {
        uint32_t v = bits_take(r, exponent);
        // A stored 0 stands for a full block: 13 bits hold at most 8191, so with exponent 13 a
        // length of 8192 is written as 0.
        offsets[i] = v ? v : block_size;
    }
    for (int d = 0; d < tb_distance_count; d++)
        index->distances[d] = -int32_t(bits_take(r, exponent));

    unsigned char lengths[tb_block_code_symbols];
    const unsigned char* code_at = header + code_start;
    bits_start(r, code_at, header_end);
    if (read_code_lengths(r, lengths, tb_block_code_symbols) != 0 ||
        bits_used(r, code_at) > uint64_t(header_end - code_at) * 8)
        return fail(tb_error(819, tb_err_broken));
    if (build_decode_table(index->decode_table, lengths, tb_block_code_symbols, tb_block_code_width) != 0)
        return fail(tb_error(826, tb_err_broken));

    // Entry n is no block length: it is kept as last_length and zeroed, so the prefix sum below
    // leaves the end of the last block in offsets[n].
    index->last_length = offsets[n];
    offsets[n] = 0;
    // Offsets are 32-bit in this format: a sum past that cannot be a block.
    uint64_t running = uint32_t(header_length);
    for (uint32_t i = 0; i <= n; i++) {
        uint32_t stored = offsets[i];
        // Turns lengths into starts, the first block starting at header_length: lengths 8192 and
        // 5000 after a 2000-byte header give starts 2000 and 10192 and an end of 15192.
        offsets[i] = uint32_t(running);
        running += stored;
        if (running > UINT32_MAX)
            return fail(tb_error(827, tb_err_broken));
    }
    for (uint32_t i = 0; i <= n; i += 16)
        index->checkpoints[i / 16] = offsets[i];
    index->checkpoints[n / 16 + 1] = offsets[n];
    for (uint32_t i = 0; i <= n; i++) {
        uint32_t g = i / 16;
        // Stored modulo 2^16; differences too large for 16 bits are caught by the check below.
        uint32_t delta = i % 16 < 8 ? offsets[i] - index->checkpoints[g] : index->checkpoints[g + 1] - offsets[i];
        index->deltas[i] = uint16_t(delta);
    }
    // Sixteen-bit deltas cannot describe every group (eight full blocks among
    // blocks 8 to 15 span 65536 bytes). A block whose start or end comes out
    // wrong would be read from a wrong place: it is marked and never read,
    // and the rest of the file still serves.
    std::memset(index->unplaced, 0, unplaced_bytes);
    bool start_found = true; // block 0 lies at its checkpoint
    for (uint32_t i = 0; i < n; i++) {
        // Block i's start is block i-1's end, so only ends are recomputed and compared.
        bool end_found = block_offset(index, i + 1) == offsets[i + 1];
        if (!start_found || !end_found)
            index->unplaced[i / 8] |= (unsigned char)(1u << (i % 8));
        start_found = end_found;
    }

    tb_decomp_bytes += int64_t(total);
    std::free(offsets);
    std::free(header);
    *out = index;
    return 0;
}

void free_compressed_index(CompressedIndex* index)
{
    std::free(index);
}
