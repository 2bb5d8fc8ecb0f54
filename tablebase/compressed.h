// Compressed tablebase files (".emd"): the header, its checks and the index
// that locates every block of the file.
#pragma once

#include <cstdint>
#include <cstdio>

// Kinds of failure; every error code is site * 256 + kind, so the number alone
// tells where a file was refused.
enum TbErrorKind { tb_err_read = 2, tb_err_memory = 5, tb_err_broken = 6, tb_err_argument = 7 };

constexpr int tb_error(int site, int kind) { return site * 256 + kind; }

// Text that opens every compressed file: printable text padded with zero bytes
// to 64, so a file from another format is refused before anything else is read.
extern const char zuderada_banner[64];

extern uint32_t checksum_table[256];
extern int32_t checksum_ready;
extern int64_t tb_decomp_bytes;     // bytes allocated for decompression, over the whole run
extern int32_t tb_verify_checksums; // keep and check the per-block checksums

// The file's numbers are stored big-endian.
inline uint32_t read_be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void checksum_init();
// Runs over the bytes from a start value of 0, without a final complement.
uint32_t checksum_update(const unsigned char* bytes, uint32_t length);

// Bits are taken most significant first from a big-endian byte string. The
// reader never fetches at or past end: it supplies zero bytes there instead,
// and counts them so a caller can tell a stream that ran past its data.
struct BitReader {
    uint32_t buffer;            // unread bits, left-aligned
    int32_t count;              // unread bits beyond the first 16
    const unsigned char* pos;   // next byte to fetch
    const unsigned char* end;
    uint32_t overrun;           // zero bytes supplied past end
};

inline unsigned bits_fetch_byte(BitReader& r)
{
    if (r.pos < r.end)
        return *r.pos++;
    r.overrun++;
    return 0;
}

void bits_start(BitReader& r, const unsigned char* at, const unsigned char* end);

// k from 0 to 16. Inline: the block decoder spends its time here.
inline uint32_t bits_take(BitReader& r, int k)
{
    if (k == 0)
        return 0;
    uint32_t value = r.buffer >> (32 - k);
    r.buffer <<= k;
    r.count -= k;
    if (r.count <= 0) {
        uint32_t word = bits_fetch_byte(r) << 8;
        word |= bits_fetch_byte(r);
        r.buffer |= word << -r.count;
        r.count += 16;
    }
    return value;
}
// Any k up to 32, taken as 16-bit pieces.
uint32_t bits_take_long(BitReader& r, int k);
// Bits of real data consumed so far, counted from the start position.
uint64_t bits_used(const BitReader& r, const unsigned char* start);

constexpr int tb_block_code_symbols = 1024;
constexpr int tb_block_code_width = 13;
constexpr int tb_block_table_size = (1 << tb_block_code_width) + 2 * tb_block_code_symbols;
constexpr int tb_distance_count = 24;
constexpr uint32_t tb_format_word = 0x004001F5;
constexpr int tb_fixed_header = 80;

struct CompressedIndex {
    int16_t decode_table[tb_block_table_size];
    int32_t distances[tb_distance_count]; // negated match distances
    uint32_t* plain_checksums;            // per block, of its plain data; or null
    uint32_t* checkpoints;                // offset of every 16th block, then the end
    uint16_t* deltas;                     // per block, from the nearer checkpoint
    // Always kept, so that a block read is checked without a second read.
    uint32_t* stored_checksums;           // per block, of its bytes in the file
    unsigned char* unplaced;              // a bit per block whose place deltas cannot tell
    uint32_t block_size;
    uint32_t last_length;                 // plain length of the last block
    uint32_t block_count;
    uint32_t checksums_kept;
};

int read_code_lengths(BitReader& r, unsigned char* lengths, int n);
// table holds 2^k + 2n entries.
int build_decode_table(int16_t* table, const unsigned char* lengths, int n, int k);
// One symbol through a table built by build_decode_table: a direct entry
// holds symbol * 32 + length, a negative one leads into the tree of pairs.
inline int decode_symbol(BitReader& r, const int16_t* table, int k)
{
    int entry = table[r.buffer >> (32 - k)];
    if (entry >= 0) {
        bits_take(r, entry & 31);
        return entry >> 5;
    }
    bits_take(r, k);
    while (entry < 0)
        entry = table[-entry + int(bits_take(r, 1))];
    return entry;
}

// file must be positioned at the start of the compressed file; it stays open.
// verify is not used: tb_verify_checksums decides.
int open_compressed_file(CompressedIndex** out, FILE* file, int verify);
void free_compressed_index(CompressedIndex* index);
uint32_t block_offset(const CompressedIndex* index, uint32_t i);
// False for a block whose start or end the 16-bit deltas cannot describe:
// it is never read, while the rest of the file serves.
inline bool block_placed(const CompressedIndex* index, uint32_t i)
{
    return !(index->unplaced[i / 8] >> (i % 8) & 1);
}
