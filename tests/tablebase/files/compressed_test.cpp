// The compressed-file reader: checksum, bits, codes, header checks, offsets.
#include "file_fixtures.h"

#include <gtest/gtest.h>

#include <random>

using namespace tbtest;

namespace {

// Builds one entry of the reflected CRC-32 table the slow way: eight shifts right, XORing in the
// polynomial 0xEDB88320 whenever the bit shifted out is 1.
uint32_t crc32_entry(uint32_t m)
{
    for (int i = 0; i < 8; i++)
        m = (m & 1) ? (m >> 1) ^ 0xEDB88320u : m >> 1;
    return m;
}

TEST(Checksum, KnownValuesAndRelationToCrc32)
{
    // An empty run gives 0, so nothing is added before or after the data.
    EXPECT_EQ(checksum_update(nullptr, 0), 0u);
    EXPECT_EQ(checksum_update(reinterpret_cast<const unsigned char*>("abc"), 3), 0xCADBBEC2u);
    for (uint32_t m = 0; m < 256; m++) {
        // Both checks must hold: the table is the CRC-32 table read at the complemented byte, and
        // because each shift step is linear in m, complementing the index XORs one fixed value
        // into every entry.
        ASSERT_EQ(checksum_table[m], crc32_entry(m ^ 255)) << m;
        ASSERT_EQ(checksum_table[m], crc32_entry(m) ^ 0x2D02EF8Du) << m;
    }
}

TEST(BitReader, TakesTheBitStringInOrderAndSuppliesZerosPastTheEnd)
{
    Bytes data = random_bytes(40, 7);
    std::mt19937 rng(3);
    BitReader r;
    bits_start(r, data.data(), data.data() + data.size());
    size_t bit = 0;
    // Widths are drawn from 0 to 17 while more than 20 bits remain; widths above 16 must go
    // through bits_take_long.
    while (bit + 20 < data.size() * 8) {
        int k = int(rng() % 18);
        uint32_t expect = 0;
        for (int i = 0; i < k; i++, bit++)
            expect = expect << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1);
        ASSERT_EQ(k <= 16 ? bits_take(r, k) : bits_take_long(r, k), expect) << bit;
        ASSERT_EQ(bits_used(r, data.data()), bit);
        // No overrun is allowed while 48 or more bits are left; nearer the end the check is
        // skipped.
        if (bit + 48 <= data.size() * 8) {
            ASSERT_EQ(r.overrun, 0u) << bit;
        }
    }
    // Drains to exactly the end one bit at a time, so the next take starts wholly past the data.
    while (bits_used(r, data.data()) < data.size() * 8)
        bits_take(r, 1);
    // Past the end the reader yields zeros, records an overrun and keeps counting: 40 bytes are
    // 320 bits, plus 32 gives 352.
    EXPECT_EQ(bits_take_long(r, 32), 0u);
    EXPECT_GT(r.overrun, 0u);
    EXPECT_EQ(bits_used(r, data.data()), data.size() * 8 + 32);
}

TEST(DecodeTable, RefusesInvalidLengthSets)
{
    struct Case {
        std::vector<unsigned char> lengths;
        int code;
    } cases[] = {
        {{1, 32}, 87046},               // longer than 31 bits
        {{0, 2, 0}, 89862},             // a lone code must be one bit long
        {{1, 1, 1}, 93958},             // odd count at a length
        {{1, 2}, 93958},                // incomplete
        {{2, 2, 2, 2, 2, 2, 2, 2}, 94982}, // over-full
    };
    for (const Case& c : cases) {
        // Room for the 2^8-entry direct part plus two slots per symbol; the 8 passed below is that
        // direct width.
        std::vector<int16_t> table((1 << 8) + 2 * c.lengths.size());
        EXPECT_EQ(build_decode_table(table.data(), c.lengths.data(), int(c.lengths.size()), 8), c.code);
    }
}

TEST(DecodeTable, DecodesCanonicalCodesThroughTableAndTree)
{
    // Lengths 1..20 in a chain, the rest balanced: codes up to 30 bits, far
    // past the 13-bit direct part.
    std::vector<uint64_t> freq(1024);
    // Strictly falling frequencies, so symbol 0 is the most frequent and gets the shortest code.
    for (int s = 0; s < 1024; s++)
        freq[s] = 100000 - s;
    for (int chain : {0, 6, 20}) {
        auto lengths = chain_code(freq, chain);
        std::vector<int16_t> table(tb_block_table_size);
        ASSERT_EQ(build_decode_table(table.data(), lengths.data(), 1024, 13), 0);
        auto codes = canonical_codes(lengths);
        std::vector<int> symbols;
        BitWriter w;
        std::mt19937 rng(chain);
        // The first 1024 draws visit every symbol once, so every code length, the 30-bit ones
        // included, is decoded at least once; 1976 random symbols follow.
        for (int i = 0; i < 3000; i++) {
            int s = i < 1024 ? i : int(rng() % 1024);
            symbols.push_back(s);
            w.put(codes[s], lengths[s]);
        }
        Bytes bits = w.finish();
        BitReader r;
        bits_start(r, bits.data(), bits.data() + bits.size());
        uint64_t used = 0;
        for (int s : symbols) {
            ASSERT_EQ(decode_symbol(r, table.data(), 13), s) << "chain " << chain;
            used += lengths[s];
            // The running total must match after each symbol: the decoder takes exactly the code's
            // length, not the 13-bit lookup width.
            ASSERT_EQ(bits_used(r, bits.data()), used);
        }
    }
}

TEST(DecodeTable, EmptyAndOneSymbolCodesConsumeNoBits)
{
    std::vector<unsigned char> lengths(1024, 0);
    std::vector<int16_t> table(tb_block_table_size);
    // All-ones input, so any bit taken would show in bits_used.
    unsigned char bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // -1 leaves every length 0, an empty code that must decode as symbol 0; 700 alone with length
    // 1 must decode as 700.
    for (int single : {-1, 700}) {
        if (single >= 0)
            lengths[single] = 1;
        ASSERT_EQ(build_decode_table(table.data(), lengths.data(), 1024, 13), 0);
        BitReader r;
        bits_start(r, bits, bits + 4);
        EXPECT_EQ(decode_symbol(r, table.data(), 13), single < 0 ? 0 : single);
        EXPECT_EQ(bits_used(r, bits), 0u);
    }
}

// A stream whose nested codes are flat six-bit codes: the symbol is its code.
BitWriter flat_nested_stream()
{
    // The leading 0 bit says lengths follow; a 1 alone means every length is 0, as the flag case
    // below shows.
    BitWriter w;
    w.put(0, 1);
    put_small_lengths(w, std::vector<unsigned char>(128, 6), 3);
    return w;
}

TEST(CodeLengths, RoundTripInBothNestedForms)
{
    std::mt19937 rng(5);
    for (NestedStyle style : {NestedStyle::flat, NestedStyle::zero_run}) {
        std::vector<unsigned char> lengths(1024);
        for (size_t i = 0; i < lengths.size();) {
            // Values 0 to 31 come in runs of up to 300 about a third of the time, so both run
            // symbols and lone literals are read back.
            unsigned char v = (unsigned char)(rng() % 32);
            size_t run = rng() % 3 == 0 ? 1 + rng() % 300 : 1;
            for (size_t k = 0; k < run && i < lengths.size(); k++)
                lengths[i++] = v;
        }
        BitWriter w;
        put_block_lengths(w, lengths, style);
        Bytes bits = w.finish();
        BitReader r;
        bits_start(r, bits.data(), bits.data() + bits.size());
        // Prefilled with 99, so any position the reader fails to write shows up.
        std::vector<unsigned char> got(1024, 99);
        ASSERT_EQ(read_code_lengths(r, got.data(), 1024), 0);
        EXPECT_EQ(got, lengths);
        EXPECT_LE(bits_used(r, bits.data()), bits.size() * 8);
    }
}

TEST(CodeLengths, RepeatCountsAndOverruns)
{
    // Takes the writer by value, so finishing it leaves the caller's copy untouched.
    auto read = [](BitWriter w, std::vector<unsigned char>& got) {
        Bytes bits = w.finish();
        BitReader r;
        bits_start(r, bits.data(), bits.data() + bits.size());
        got.assign(1024, 99);
        return read_code_lengths(r, got.data(), 1024);
    };
    std::vector<unsigned char> got;
    // Value 5 repeated by run symbol 32 (34 times), then 33 with extra bit 0
    // and 1 (35 and 36 times); the rest by run symbols of 2..33.
    BitWriter w = flat_nested_stream();
    w.put(32 + 5, 6), w.put(32, 6);
    w.put(32 + 6, 6), w.put(33, 6), w.put(0, 1);
    w.put(32 + 7, 6), w.put(33, 6), w.put(1, 1);
    // A literal 1 followed by run symbol k covers k + 2 positions, so k = min(left, 31) - 2 covers
    // 31 at a time: the 919 positions left become 29 pairs of 31 and a last pair of 20 (k = 18).
    for (int left = 1024 - 34 - 35 - 36; left > 0; left -= 31)
        w.put(32 + 1, 6), w.put(uint32_t(std::min(left, 31) - 2), 6);
    ASSERT_EQ(read(w, got), 0);
    EXPECT_EQ(std::count(got.begin(), got.begin() + 34, 5), 34);
    EXPECT_EQ(std::count(got.begin() + 34, got.begin() + 69, 6), 35);
    EXPECT_EQ(std::count(got.begin() + 69, got.begin() + 105, 7), 36);
    EXPECT_EQ(std::count(got.begin() + 105, got.end(), 1), 1024 - 105);

    w = flat_nested_stream(); // a repeat of 2^10 + 33 passes symbol 1024
    // Only one literal comes before it, so the run alone must carry the count past 1024.
    w.put(32 + 6, 6), w.put(32 + 10, 6), w.put(0, 10);
    EXPECT_EQ(read(w, got), 126726);

    // A zero run that passes the end of a 128-symbol stream.
    BitWriter small;
    small.put(0, 1);
    small.put(5, 5);
    for (int i = 0; i < 127; i++)
        small.put(6, 5);
    small.put(0, 5), small.put(1, 4);
    Bytes bits = small.finish();
    BitReader r;
    bits_start(r, bits.data(), bits.data() + bits.size());
    // The same stream kind read with a symbol count of 128, so a run that would fit 1024 positions
    // overflows here.
    EXPECT_EQ(read_code_lengths(r, got.data(), 128), 115462);

    BitWriter flag; // the flag alone: every length 0
    flag.put(1, 1);
    ASSERT_EQ(read(flag, got), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), 0), 1024);
}

// Each header field changed alone is refused with its own code.
TEST(OpenCompressed, RefusesBrokenHeaders)
{
    // The unchanged file must decode cleanly first, so each refusal below comes from its one
    // change.
    const Bytes good = write_emd(table_bytes(30000, 1));
    ASSERT_EQ(decode_all(good).err, 0);
    // With seal, the checksums are recomputed after the change, so it gets past them and reaches
    // the later check.
    auto with = [&](auto change, bool seal) {
        Bytes f = good;
        change(f);
        if (seal)
            reseal(f);
        return decode_all(f).err;
    };
    // Cut to 79 bytes, too short for the banner and the fields at offsets 64 to 79.
    EXPECT_EQ(decode_all(Bytes(good.begin(), good.begin() + 79)).err, 182274);
    EXPECT_EQ(with([](Bytes& f) { f[3] ^= 0x20; }, false), 183042);          // one letter
    EXPECT_EQ(with([](Bytes& f) { f[63] = 'x'; }, false), 183042);           // a zero byte missing
    EXPECT_EQ(with([](Bytes& f) { put_be32(f, 64, 83); }, false), 185350);
    EXPECT_EQ(with([](Bytes& f) { put_be32(f, 64, 0x80000000u); }, false), 185350);
    EXPECT_EQ(with([](Bytes& f) { f[70] = 17; }, false), 185350);
    EXPECT_EQ(with([](Bytes& f) { f[71] = 23; }, false), 186118);
    EXPECT_EQ(with([](Bytes& f) { f[79] ^= 1; }, false), 187398);
    // A header length one byte past the end of the file.
    EXPECT_EQ(with([](Bytes& f) { put_be32(f, 64, uint32_t(f.size()) + 1); }, false), 189442);
    EXPECT_EQ(with([](Bytes& f) { f[100] ^= 4; }, false), 190982);
    // Block count and header length disagree, or no block at all: refused
    // before anything is read by either.
    EXPECT_EQ(with([](Bytes& f) { put_be32(f, 72, 0); }, true), 185606);
    EXPECT_EQ(with([](Bytes& f) { put_be32(f, 72, 4000000); }, true), 185606);
    EXPECT_EQ(with([](Bytes& f) { put_be32(f, 64, 84); }, false), 185606); // 84 passes the first test
}

TEST(OpenCompressed, RefusesBrokenCodes)
{
    std::vector<EmdBlock> blocks(1);
    // One block of 100 equal bytes, kept as is.
    blocks[0].plain = blocks[0].stored = Bytes(100, 7);
    // A length stream that runs past the header into its checksum.
    std::vector<unsigned char> lengths(1024, 10);
    Bytes f = assemble_emd(blocks, lengths, {});
    size_t h = get_be32(f, 64);
    // Removes 16 bytes that end 4 bytes before the header's end and shrinks the header length by
    // the same 16, so the length stream now runs into those last four bytes.
    f.erase(f.begin() + long(h) - 20, f.begin() + long(h) - 4);
    put_be32(f, 64, uint32_t(h - 16));
    reseal(f);
    EXPECT_EQ(decode_all(f).err, 209670);
    // Lengths that do not form a code.
    EXPECT_EQ(decode_all(assemble_emd(blocks, std::vector<unsigned char>(1024, 2), {})).err, 211462);
}

// Eight full blocks kept as is among blocks 8 to 15 span 65536 bytes, which
// a 16-bit delta cannot tell: block 8's start, and so block 7's end, are
// unknown. The file opens; those two blocks are refused, the rest read.
TEST(OpenCompressed, BlocksThatDeltasCannotPlaceAreLostAlone)
{
    // 16 is one full group, 21 adds a short group, 40 adds a short group that reaches block 39 (39
    // % 16 = 7) without ending at 48.
    for (uint32_t n : {16u, 21u, 40u}) {
        Bytes plain;
        for (uint32_t b = 0; b < n; b++) {
            Bytes part = b % 16 >= 8 ? random_bytes(8192, b) : table_bytes(8192, b);
            plain.insert(plain.end(), part.begin(), part.end());
        }
        Bytes f = write_emd(plain);
        FILE* file = memory_file(f);
        CompressedIndex* index = nullptr;
        ASSERT_EQ(open_compressed_file(&index, file, 0), 0) << n;
        DecodeBlock* d = nullptr;
        ASSERT_EQ(alloc_decode_block(&d, 8192), 0);
        // Output room of one block plus tb_output_slack beyond it.
        std::vector<unsigned char> out(8192 + tb_output_slack);
        for (uint32_t b = 0; b < n; b++) {
            const bool lost = b % 16 == 7 || b % 16 == 8;
            // Only a group holding all 16 of its blocks has the eight full kept blocks that cannot
            // be placed; block 39 of the 40-block table is placed.
            const bool group_full = b / 16 * 16 + 16 <= n;
            EXPECT_EQ(block_placed(index, b), !(lost && group_full)) << n << " " << b;
            decoder_init(d, 8192, out.data());
            int err = read_compressed_block(d, index, file, b);
            if (!block_placed(index, b)) {
                EXPECT_EQ(err, 235014) << n << " " << b;
                continue;
            }
            ASSERT_EQ(err, 0) << n << " " << b;
            ASSERT_EQ(decode_block(d, index, 8192, 0), 0) << n << " " << b;
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8192, plain.begin() + 8192 * long(b))) << b;
        }
        free_decode_block(d);
        free_compressed_index(index);
        std::fclose(file);
    }
    // Every block kept as is, but block 15 holds one byte, so blocks 8 to 15 span 7 × 8192 + 1 =
    // 57345 bytes, below 65536, and all are placed.
    EXPECT_EQ(decode_all(write_emd(random_bytes(15 * 8192 + 1, 3), {.raw = true})).err, 0);
}

TEST(OpenCompressed, LocatesEveryBlockFromItsCheckpoint)
{
    for (uint32_t n : {1u, 7u, 8u, 16u, 32u, 37u}) {
        // Blocks alternate between kept and coded, so lengths differ.
        Bytes plain;
        for (uint32_t b = 0; b < n; b++) {
            // Every third block is random and so kept as is, which makes stored lengths differ
            // from block to block.
            Bytes part = b % 3 == 1 ? random_bytes(8192, b) : table_bytes(8192, b);
            plain.insert(plain.end(), part.begin(), part.end());
        }
        // The last block loses 92 bytes, leaving 8192 - 92 = 8100, checked as last_length.
        plain.erase(plain.end() - 92, plain.end());
        std::vector<uint32_t> stored;
        Bytes f = write_emd(plain, {}, &stored);
        FILE* file = memory_file(f);
        CompressedIndex* index = nullptr;
        ASSERT_EQ(open_compressed_file(&index, file, 0), 0);
        ASSERT_EQ(index->block_count, n);
        EXPECT_EQ(index->last_length, 8100u);
        // Block 0 starts right after the header, whose length is the field at offset 64.
        uint32_t offset = get_be32(f, 64);
        for (uint32_t b = 0; b <= n; b++) {
            ASSERT_EQ(block_offset(index, b), offset) << n << " " << b;
            if (b < n)
                offset += stored[b];
        }
        // The offset one past the last block is the end of the file.
        EXPECT_EQ(block_offset(index, n), f.size());
        if (n % 16 == 0) {
            // A group that starts at the last block holds nothing, so its checkpoint equals the
            // next one.
            EXPECT_EQ(index->checkpoints[n / 16], index->checkpoints[n / 16 + 1]);
        }
        free_compressed_index(index);
        std::fclose(file);
    }
}

TEST(OpenCompressed, RoundTripsTablesOfManyShapes)
{
    struct Case {
        const char* what;
        Bytes plain;
        EmdOptions opt;
    } cases[] = {
        {"one short block", table_bytes(100, 1), {}},
        {"three-man table size", table_bytes(81664, 2), {}},
        {"32 full blocks", table_bytes(32 * 8192, 3), {}},
        {"deep code tree", table_bytes(50000, 4), {.chain = 22}},
        {"zero runs in the nested code", table_bytes(20000, 5), {.nested = NestedStyle::zero_run}},
        {"literals only", table_bytes(20000, 6), {.matches = false}},
        {"4 KB blocks", table_bytes(30000, 7), {.exponent = 12}},
        {"64 KB blocks, the largest", Bytes(150000, 9), {.exponent = 16}},
        {"incompressible", random_bytes(20000, 8), {}},
        {"zero blocks by the empty code", Bytes(3 * 8192 + 10, 0), {.code = CodeKind::zero}},
        {"one-symbol code", Bytes(20000, 'A'), {.matches = false}},
    };
    for (const Case& c : cases) {
        Decoded d = decode_all(write_emd(c.plain, c.opt));
        EXPECT_EQ(d.err, 0) << c.what;
        EXPECT_TRUE(d.plain == c.plain) << c.what;
    }
    // Reset to 0 afterwards so later tests decode with the default.
    tb_verify_checksums = 1; // the same files with checksums kept and checked
    for (const Case& c : cases) {
        Decoded d = decode_all(write_emd(c.plain, c.opt));
        EXPECT_EQ(d.err, 0) << c.what;
        EXPECT_TRUE(d.plain == c.plain) << c.what;
    }
    tb_verify_checksums = 0;
}

} // namespace

// The count of decompression memory runs over a whole run of the program
// (and of a fuzzer): it must count past 2^31 instead of overflowing. The
// fuzz seed that found the overflow is a table written with these options.
TEST(OpenCompressed, AllocationCountGoesPastTwoGigabytes)
{
    FILE* seed = std::fopen(ZORVA_SOURCE_DIR "/tests/fuzz/seeds/tbdecode/overflow-decomp-bytes", "rb");
    ASSERT_NE(seed, nullptr);
    Bytes input(8192);
    input.resize(std::fread(input.data(), 1, input.size(), seed));
    std::fclose(seed);
    ASSERT_GT(input.size(), 3u);
    // Mode byte 2 of the fuzz target: plain table data that is encoded and read back.
    ASSERT_EQ(input[0] % 3, 2); // plain table data to encode
    // The options are taken from the second byte exactly as the fuzz target's options() takes
    // them, and the table is the bytes after it.
    EmdOptions opt{.chain = input[1] % 24, .matches = (input[1] & 0x20) == 0,
                   .nested = input[1] & 0x40 ? NestedStyle::zero_run : NestedStyle::flat};
    opt.exponent = input[1] & 0x80 ? 12 : 13;
    const Bytes table(input.begin() + 2, input.end());
    Bytes file = write_emd(table, opt);

    const int64_t before = tb_decomp_bytes;
    // Starts the counter 4297 bytes below INT32_MAX, so the memory this one decode counts must
    // carry it past 2^31.
    tb_decomp_bytes = 2147479350;
    Decoded d = decode_all(file);
    const int64_t after = tb_decomp_bytes;
    // The real count is put back before checking, so a failed expectation cannot leave it changed
    // for later tests.
    tb_decomp_bytes = before;
    EXPECT_EQ(d.err, 0);
    EXPECT_TRUE(d.plain == table);
    EXPECT_GT(after, int64_t(INT32_MAX));
}
