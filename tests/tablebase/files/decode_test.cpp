// Block decoding: hand-made streams in a flat code (every symbol 10 bits, so
// a symbol's code is its number), partial decodes, refusals and damage.
#include "file_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace tbtest;

namespace {

struct Bits {
    uint32_t value;
    int count;
};

Bits sym(int s) { return {uint32_t(s), 10}; }
Bits match(int d, int l) { return sym(256 + 32 * d + l); }

Bytes stream(std::initializer_list<Bits> parts)
{
    BitWriter w;
    for (const Bits& p : parts)
        w.put(p.value, p.count);
    return w.finish();
}

const std::vector<unsigned char> flat_code(1024, 10);

Bytes one_block(const Bytes& plain, const Bytes& stored, const EmdOptions& opt = {})
{
    return assemble_emd({{plain, stored}}, flat_code, opt);
}

// One compressed file opened in memory, with a decoder over an output buffer
// that starts filled with a marker byte.
struct Opened {
    Bytes bytes;
    FILE* file = nullptr;
    CompressedIndex* index = nullptr;
    DecodeBlock* d = nullptr;
    std::vector<unsigned char> out;

    explicit Opened(Bytes b, int capacity = 8192) : bytes(std::move(b))
    {
        file = memory_file(bytes);
        EXPECT_EQ(open_compressed_file(&index, file, 0), 0);
        EXPECT_EQ(alloc_decode_block(&d, 8192), 0);
        out.assign(size_t(capacity) + tb_output_slack + 16, 0xEE);
        decoder_init(d, capacity, out.data());
    }
    ~Opened()
    {
        free_decode_block(d);
        free_compressed_index(index);
        std::fclose(file);
    }
    int read(uint32_t block) { return read_compressed_block(d, index, file, block); }
    int decode(uint32_t length) { return decode_block(d, index, length, 0); }
    std::string text(size_t n) const { return std::string(out.begin(), out.begin() + long(n)); }
};

TEST(DecodeBlock, HandMadeStreamsDecodeAsTheSymbolsSay)
{
    struct Case {
        const char* what;
        Bytes stored;
        std::string plain;
    } cases[] = {
        {"literal, then 5 bytes at distance 1", stream({sym('A'), match(0, 4)}), "AAAAAA"},
        {"symbol 256: one byte at the first distance", stream({sym('A'), sym('B'), match(0, 0)}), "ABB"},
        {"short matches write four bytes, move by their length",
         stream({sym('A'), sym('B'), match(1, 1), match(0, 2), sym('C')}), "ABABBBBC"},
        {"second distance repeats two bytes", stream({sym('A'), sym('B'), match(1, 6)}), "ABABABABA"},
        {"length 16 by one extra bit 0", stream({sym('X'), match(0, 15), {0, 1}}), std::string(17, 'X')},
        {"length 17 by one extra bit 1", stream({sym('X'), match(0, 15), {1, 1}}), std::string(18, 'X')},
        {"length 21 by two extra bits", stream({sym('X'), match(0, 16), {3, 2}}), std::string(22, 'X')},
        {"a match up to the end of a full block",
         stream({sym('Q'), match(0, 26), {8191 - 4110, 12}}), std::string(8192, 'Q')},
    };
    for (const Case& c : cases) {
        Bytes plain(c.plain.begin(), c.plain.end());
        ASSERT_NE(c.stored.size(), plain.size()) << c.what;
        Decoded d = decode_all(one_block(plain, c.stored));
        EXPECT_EQ(d.err, 0) << c.what;
        EXPECT_EQ(std::string(d.plain.begin(), d.plain.end()), c.plain) << c.what;
    }
}

TEST(DecodeBlock, LastShortBlockWritesAtMostThreeBytesBeyondIt)
{
    Bytes first = random_bytes(8192, 1);
    Bytes last(100, 'Z');
    last[0] = 'Y';
    // Ends with a match of three bytes, written as four.
    Bytes coded = stream({sym('Y'), sym('Z'), match(0, 14), match(0, 14), match(0, 14), match(0, 14),
                          match(0, 14), match(0, 14), match(0, 4), match(0, 2)});
    Opened f(assemble_emd({{first, first}, {last, coded}}, flat_code, {}));
    ASSERT_EQ(f.read(1), 0);
    EXPECT_EQ(f.d->plain_length, 100u);
    ASSERT_EQ(f.decode(100), 0);
    EXPECT_EQ(f.text(100), std::string(last.begin(), last.end()));
    for (size_t i = 103; i < f.out.size(); i++)
        ASSERT_EQ(f.out[i], 0xEE) << i;
    // A block kept as is is copied by the read; decoding leaves it alone.
    decoder_init(f.d, 8192, f.out.data());
    ASSERT_EQ(f.read(0), 0);
    EXPECT_EQ(f.d->bytes_copied, 8192);
    ASSERT_EQ(f.decode(8192), 0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), f.out.begin()));
}

TEST(DecodeBlock, PartialDecodeContinuesThePendingMatch)
{
    Opened f(one_block(Bytes(8192, 'Q'), stream({sym('Q'), match(0, 26), {8191 - 4110, 12}})));
    ASSERT_EQ(f.read(0), 0);
    ASSERT_EQ(f.decode(100), 0);
    EXPECT_EQ(f.text(100), std::string(100, 'Q'));
    EXPECT_EQ(f.out[100], 0xEE);
    EXPECT_EQ(f.d->match_left, 8192u - 100);
    ASSERT_EQ(f.decode(5000), 0);
    EXPECT_EQ(f.out[5000], 0xEE);
    ASSERT_EQ(f.decode(8192), 0);
    EXPECT_EQ(f.text(8192), std::string(8192, 'Q'));
    EXPECT_EQ(f.d->match_left, 0u);

    // A short match that crosses the requested end is written whole.
    Opened g(one_block(Bytes{'A', 'B', 'B', 'B', 'B', 'B', 'C'}, stream({sym('A'), sym('B'), match(0, 3), sym('C')})));
    ASSERT_EQ(g.read(0), 0);
    ASSERT_EQ(g.decode(3), 0);
    ASSERT_EQ(g.decode(7), 0);
    EXPECT_EQ(g.text(7), "ABBBBBC");
}

TEST(DecodeBlock, RefusesBadArguments)
{
    EXPECT_EQ(decoder_init(nullptr, 8192, nullptr), 221959);
    EXPECT_EQ(alloc_decode_block(nullptr, 8192), 226311);
    Opened f(one_block(Bytes(6, 'A'), stream({sym('A'), match(0, 4)})));
    EXPECT_EQ(read_compressed_block(nullptr, f.index, f.file, 0), 231687);
    EXPECT_EQ(f.read(1), 232455);
    EXPECT_EQ(f.decode(6), 242183); // nothing read yet
    ASSERT_EQ(f.read(0), 0);
    EXPECT_EQ(f.decode(0), 242695);
    EXPECT_EQ(f.decode(7), 242695);
    EXPECT_EQ(decode_block(nullptr, f.index, 6, 0), 241927);
    f.d->tag = 0;
    EXPECT_EQ(f.read(0), 231687);
    EXPECT_EQ(f.decode(6), 241927);
}

TEST(DecodeBlock, RefusesBlocksThatDoNotFitOrDoNotCheck)
{
    // Blocks of 16 KB: one kept as is cannot enter the 8 KB input buffer, a
    // coded one cannot enter an 8 KB output.
    Opened raw(write_emd(random_bytes(20000, 2), {.exponent = 14}), 1 << 14);
    EXPECT_EQ(raw.read(0), 235526);
    Opened big(write_emd(table_bytes(40000, 2), {.exponent = 14}));
    EXPECT_EQ(big.read(0), 236039);

    // Stored bytes that differ from their checksum; plain bytes that differ
    // from theirs, checked only with checksums kept.
    Bytes file = one_block(Bytes(6, 'A'), stream({sym('A'), match(0, 4)}));
    Bytes damaged = file;
    damaged.back() ^= 0x80;
    EXPECT_EQ(decode_all(damaged).err, 236550);
    Bytes wrong_plain = one_block(Bytes(6, 'B'), stream({sym('A'), match(0, 4)}));
    EXPECT_EQ(decode_all(wrong_plain).err, 0);
    tb_verify_checksums = 1;
    EXPECT_EQ(decode_all(wrong_plain).err, 246534);
    EXPECT_EQ(decode_all(file).err, 0);
    tb_verify_checksums = 0;

    // A file cut short inside its last block.
    Bytes cut = write_emd(table_bytes(30000, 3));
    cut.erase(cut.end() - 10, cut.end());
    EXPECT_EQ(decode_all(cut).err, 235778);
}

TEST(DecodeBlock, StreamsThatOverrunAreBroken)
{
    EmdOptions zero_distance;
    zero_distance.distances[5] = 0;
    struct Case {
        const char* what;
        Bytes plain, stored;
        EmdOptions opt;
        int code;
    } cases[] = {
        {"runs out of stored bits", Bytes(100, 'A'), stream({sym('A'), sym('A')}), {}, 246790},
        {"copies before the block", Bytes(6, 'A'), stream({match(0, 4), sym('A')}), {}, 247046},
        {"copies from further back than written", Bytes(9, 'A'),
         stream({sym('A'), sym('A'), match(2, 6)}), {}, 247046},
        {"copies at distance 0", Bytes(6, 'A'), stream({sym('A'), match(5, 4)}), zero_distance, 247046},
        {"long match past the block", Bytes(100, 'A'), stream({sym('A'), match(0, 26), {4000, 12}}), {}, 247302},
        {"short match past the block", Bytes(3, 'A'), stream({sym('A'), sym('A'), match(0, 3)}), {}, 247302},
        {"17 extra bits: longer than any block", Bytes(8192, 'A'),
         stream({sym('A'), match(0, 31), {0, 16}, {0, 1}}), {}, 247302},
    };
    for (const Case& c : cases) {
        Opened f(one_block(c.plain, c.stored, c.opt));
        ASSERT_EQ(f.read(0), 0) << c.what;
        EXPECT_EQ(f.decode(f.d->plain_length), c.code) << c.what;
        for (size_t i = c.plain.size() + tb_output_slack; i < f.out.size(); i++)
            ASSERT_EQ(f.out[i], 0xEE) << c.what << " wrote at " << i;
        EXPECT_EQ(f.decode(f.d->plain_length), 242183) << c.what; // not continued
    }
}

// Every damage either is refused or leaves the bytes exact.
TEST(DecodeBlock, DamagedFilesAreRefusedNeverMisread)
{
    Bytes plain = table_bytes(2 * 8192 + 777, 11);
    Bytes file = write_emd(plain, {.chain = 18});
    ASSERT_EQ(decode_all(file).plain, plain);
    uint32_t header = get_be32(file, 64);
    int misread = 0, accepted_after_reseal = 0;
    for (size_t at = 0; at < file.size(); at += at < header ? 4 : 23) {
        for (int bit : {0, 5}) {
            Bytes f = file;
            f[at] ^= (unsigned char)(1 << bit);
            Decoded d = decode_all(f);
            if (d.err == 0 && d.plain != plain)
                misread++;
            // With the checksums made to fit, the decoder's own checks must
            // hold: no crash, and a broken block or exactly its length (a
            // resealed header may well describe another file).
            reseal_blocks(f);
            d = decode_all(f);
            if (d.err == 0) {
                accepted_after_reseal++;
                if (at >= header) {
                    ASSERT_EQ(d.plain.size(), plain.size()) << at;
                }
            } else
                ASSERT_TRUE((d.err & 255) == tb_err_broken || (d.err & 255) == tb_err_read) << at << " " << d.err;
        }
    }
    EXPECT_EQ(misread, 0);
    for (size_t size = 0; size < file.size(); size += size < header + 16 ? 5 : 997)
        ASSERT_NE(decode_all(Bytes(file.begin(), file.begin() + long(size))).err, 0) << size;
    RecordProperty("accepted_after_reseal", accepted_after_reseal);
}

// A stream over bytes in memory that keeps the lowest offset read from it.
struct WatchedFile {
    Bytes bytes;
    off64_t at = 0;
    off64_t lowest_read = INT64_MAX;

    static ssize_t read(void* cookie, char* into, size_t size)
    {
        auto* c = static_cast<WatchedFile*>(cookie);
        size_t n = std::min(size, size_t(std::max<off64_t>(0, off64_t(c->bytes.size()) - c->at)));
        if (n)
            c->lowest_read = std::min(c->lowest_read, c->at);
        std::memcpy(into, c->bytes.data() + c->at, n);
        c->at += off64_t(n);
        return ssize_t(n);
    }
    static int seek(void* cookie, off64_t* offset, int whence)
    {
        auto* c = static_cast<WatchedFile*>(cookie);
        off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c->at : off64_t(c->bytes.size());
        c->at = base + *offset;
        *offset = c->at;
        return 0;
    }
    FILE* open()
    {
        // Unbuffered: every byte read comes from where the reader asked.
        FILE* f = fopencookie(this, "rb", {read, nullptr, seek, nullptr});
        if (f)
            setvbuf(f, nullptr, _IONBF, 0);
        return f;
    }
};

// Once the file is open, a block read reads the block and nothing of the
// header: its checksum is at hand, and still checked.
TEST(DecodeBlock, ABlockReadTouchesOnlyTheBlock)
{
    WatchedFile watched{write_emd(table_bytes(5 * 8192, 7))};
    FILE* file = watched.open();
    ASSERT_NE(file, nullptr);
    CompressedIndex* index = nullptr;
    ASSERT_EQ(open_compressed_file(&index, file, 0), 0);
    DecodeBlock* d = nullptr;
    ASSERT_EQ(alloc_decode_block(&d, 8192), 0);
    std::vector<unsigned char> out(8192 + tb_output_slack);
    for (uint32_t b : {3u, 1u, 4u}) {
        watched.lowest_read = INT64_MAX;
        decoder_init(d, 8192, out.data());
        EXPECT_EQ(read_compressed_block(d, index, file, b), 0) << b;
        EXPECT_EQ(watched.lowest_read, off64_t(block_offset(index, b))) << b;
    }
    watched.bytes[block_offset(index, 2) + 5] ^= 1;
    decoder_init(d, 8192, out.data());
    EXPECT_EQ(read_compressed_block(d, index, file, 2), 236550);
    free_decode_block(d);
    free_compressed_index(index);
    std::fclose(file);
}

} // namespace
