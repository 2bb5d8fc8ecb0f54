// Fixtures shared by the tests of the tablebase file readers.
#pragma once

#include "emd_writer.h"
#include "tablebase/decode.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tbtest {

// Table-like bytes: long runs of a few values with some noise, so that the
// encoder finds literals, short and long matches.
inline Bytes table_bytes(size_t size, uint32_t seed)
{
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    size_t i = 0;
    while (i < size) {
        x = x * 1664525u + 1013904223u;
        size_t run = 1 + (x >> 24) % 40;
        unsigned char v = (unsigned char)((x >> 8) % 7 + 120);
        if ((x >> 4) % 5 == 0)
            run = 1;
        for (size_t k = 0; k < run && i < size; k++)
            b[i++] = (x >> 16) % 9 == 0 ? (unsigned char)(x >> (k % 24)) : v;
    }
    return b;
}

inline Bytes random_bytes(size_t size, uint32_t seed)
{
    Bytes b(size);
    uint32_t x = seed;
    for (auto& c : b) {
        x = x * 1664525u + 1013904223u;
        c = (unsigned char)(x >> 24);
    }
    return b;
}

struct Decoded {
    int err = 0;
    Bytes plain;
};

inline FILE* memory_file(Bytes& bytes)
{
    return fmemopen(bytes.data(), bytes.size(), "rb");
}

// Opens a compressed file held in memory and decodes every block of it.
inline Decoded decode_all(Bytes file)
{
    Decoded out;
    FILE* f = memory_file(file);
    CompressedIndex* index = nullptr;
    out.err = open_compressed_file(&index, f, 0);
    if (out.err == 0) {
        DecodeBlock* d = nullptr;
        alloc_decode_block(&d, 8192);
        std::vector<unsigned char> buffer(index->block_size + tb_output_slack);
        for (uint32_t b = 0; b < index->block_count && out.err == 0; b++) {
            decoder_init(d, int(index->block_size), buffer.data());
            out.err = read_compressed_block(d, index, f, b);
            if (out.err == 0)
                out.err = decode_block(d, index, d->plain_length, 0);
            if (out.err == 0)
                out.plain.insert(out.plain.end(), buffer.begin(), buffer.begin() + d->plain_length);
        }
        free_decode_block(d);
        free_compressed_index(index);
    }
    std::fclose(f);
    return out;
}

struct TempDir {
    std::string path;
    TempDir()
    {
        char templ[] = "/tmp/zorva-tbfiles-XXXXXX";
        path = mkdtemp(templ);
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0)
            return;
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

} // namespace tbtest
