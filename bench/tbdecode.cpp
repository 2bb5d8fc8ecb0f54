// Decoding speed of compressed tablebase blocks: megabytes of plain table
// data per second, through the block decoder alone and through the cache.
// Usage: tbdecode [megabytes of table, default 16] [passes, default 5]
#include "tablebase/cache.h"
#include "tablebase/decode.h"
#include "tests/tablebase/files/file_fixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for a non-number, which the check below turns into the usage message.
    int megabytes = argc > 1 ? std::atoi(argv[1]) : 16;
    int passes = argc > 2 ? std::atoi(argv[2]) : 5;
    if (megabytes < 1 || passes < 1) {
        std::fprintf(stderr, "usage: tbdecode [megabytes] [passes]\n");
        return 2;
    }
    tbtest::TempDir dir;
    // The plain table is megabytes shifted left by 20 bytes long, 16777216 bytes by default;
    // write_emd compresses it into the file's bytes.
    tbtest::Bytes plain = tbtest::table_bytes(size_t(megabytes) << 20, 1);
    tbtest::Bytes file = tbtest::write_emd(plain);
    std::string path = tbtest::write_file(dir.file("kqk.nbw.emd"), file);
    std::printf("table %d MB, compressed file %.2f MB (%.1f%%)\n", megabytes, file.size() / 1048576.0,
                100.0 * double(file.size()) / double(plain.size()));

    FILE* f = std::fopen(path.c_str(), "rb");
    CompressedIndex* index = nullptr;
    // The checks run in order, so the index is only opened once the file is, and the decoder is
    // allocated with 8192 last.
    if (!f || open_compressed_file(&index, f, 0) != 0 || alloc_decode_block(&tb_decoder, 8192) != 0) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    // Room for one block's 8192 bytes plus tb_output_slack bytes beyond them.
    std::vector<unsigned char> out(8192 + tb_output_slack);
    uint64_t check = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; p++)
        for (uint32_t b = 0; b < index->block_count; b++) {
            // Each block is set up, read from the file and decoded in turn; the first nonzero
            // return ends the program with exit code 1.
            if (decoder_init(tb_decoder, 8192, out.data()) || read_compressed_block(tb_decoder, index, f, b) ||
                decode_block(tb_decoder, index, tb_decoder->plain_length, 0)) {
                std::fprintf(stderr, "block %u does not decode\n", b);
                return 1;
            }
            // One output byte per block goes into check, which is printed at the end so the
            // decoded data is used.
            check += out[b % 8192];
        }
    double t = seconds_since(t0);
    // The rate counts plain megabytes times passes over the seconds, e.g. 16 MB and 5 passes in 2
    // s gives 40 MB/s.
    std::printf("decoder: %.1f MB/s (%u blocks x %d passes in %.3f s)\n", megabytes * double(passes) / t,
                index->block_count, passes, t);

    // Through the cache, one byte per block in a stride that never hits, so
    // every read loads and decodes a block.
    std::fclose(f);
    std::vector<unsigned char> memory(size_t(64) * tb_entry_cost);
    init_tb_cache(memory.data(), int64_t(memory.size()));
    // Table 5 is registered by hand: its file name, the index already opened above and a zeroed
    // bucket array.
    const int id = 5; // kqk
    TbDescriptor& desc = tb_descriptors[id];
    desc.file_name[0][0] = strdup(path.c_str());
    desc.compressed[0][0] = index;
    desc.buckets[0] = static_cast<CacheEntry**>(calloc(tb_bucket_count, sizeof(CacheEntry*)));
    t0 = std::chrono::steady_clock::now();
    for (int p = 0; p < passes; p++)
        for (uint32_t b = 0; b < index->block_count; b++) {
            int32_t v = tb_read_block(id, 0, b, b % 8192);
            if (v == tb_no_value) {
                std::fprintf(stderr, "block %u not read through the cache\n", b);
                return 1;
            }
            check += uint32_t(v);
        }
    t = seconds_since(t0);
    std::printf("cache misses: %.1f MB/s (%.1f us per block)\n", megabytes * double(passes) / t,
                1e6 * t / (double(passes) * index->block_count));
    std::printf("(check %llu)\n", (unsigned long long)check);
    close_tb_files();
    return 0;
}
