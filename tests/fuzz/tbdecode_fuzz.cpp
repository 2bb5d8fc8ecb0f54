// Fuzz target over the compressed tablebase reader and block decoder.
// The first input byte picks how the rest is read:
//   0  a compressed file as it is;
//   1  a compressed file whose banner and checksums are made to fit, so the
//      damage reaches the code tables and the decoder itself;
//   2  plain table data, written by the test encoder and read back, which
//      must give the same bytes.
// Built with -DTBDECODE_SEED_MAIN it is instead a program that writes a seed
// corpus into the directory it is given.
#include "tests/tablebase/files/emd_writer.h"
#include "tablebase/decode.h"

#include <cstdlib>
#include <string>

using tbtest::Bytes;

namespace {

// Decodes every block (at most 64), the first one in two steps; returns the
// plain bytes, or false on the first refusal.
[[maybe_unused]] bool decode_file(Bytes& file, Bytes& plain)
{
    if (file.empty())
        return false;
    FILE* f = fmemopen(file.data(), file.size(), "rb");
    if (!f)
        return false;
    CompressedIndex* index = nullptr;
    bool ok = open_compressed_file(&index, f, 0) == 0;
    if (ok) {
        DecodeBlock* d = nullptr;
        ok = alloc_decode_block(&d, 8192) == 0;
        std::vector<unsigned char> out(index->block_size + tb_output_slack);
        for (uint32_t b = 0; ok && b < index->block_count && b < 64; b++) {
            decoder_init(d, int(index->block_size), out.data());
            ok = read_compressed_block(d, index, f, b) == 0;
            if (ok && b == 0 && d->plain_length > 1)
                ok = decode_block(d, index, d->plain_length / 2, 0) == 0;
            if (ok)
                ok = decode_block(d, index, d->plain_length, 0) == 0;
            if (ok)
                plain.insert(plain.end(), out.begin(), out.begin() + d->plain_length);
        }
        free_decode_block(d);
        free_compressed_index(index);
    }
    std::fclose(f);
    return ok;
}

tbtest::EmdOptions options(unsigned char pick)
{
    tbtest::EmdOptions opt;
    opt.chain = pick % 24;
    opt.matches = (pick & 0x20) == 0;
    opt.nested = pick & 0x40 ? tbtest::NestedStyle::zero_run : tbtest::NestedStyle::flat;
    opt.exponent = pick & 0x80 ? 12 : 13;
    return opt;
}

} // namespace

#ifndef TBDECODE_SEED_MAIN

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Bytes rest(data + 1, data + size);
    Bytes plain;
    switch (data[0] % 3) {
    case 0:
        decode_file(rest, plain);
        break;
    case 1:
        if (rest.size() >= 64)
            std::memcpy(rest.data(), zuderada_banner, 64);
        tbtest::reseal_blocks(rest);
        decode_file(rest, plain);
        break;
    default: {
        Bytes table(rest.begin() + 1, rest.end());
        if (table.empty() || table.size() > 40000)
            return 0;
        Bytes file = tbtest::write_emd(table, options(rest[0]));
        if (!decode_file(file, plain) || plain != table)
            std::abort();
    }
    }
    return 0;
}

#else

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    auto save = [&](const std::string& name, unsigned char mode, const Bytes& body) {
        Bytes b(1, mode);
        b.insert(b.end(), body.begin(), body.end());
        std::string path = std::string(argv[1]) + "/" + name;
        tbtest::write_file(path, b);
    };
    Bytes table;
    for (int i = 0; i < 20000; i++)
        table.push_back((unsigned char)(i % 97 < 60 ? 3 : (i * 7) % 11));
    for (unsigned char pick : {0, 6, 20, 0x26, 0x46, 0x86}) {
        std::string tag = std::to_string(pick);
        Bytes file = tbtest::write_emd(table, options(pick));
        save("file-" + tag, 0, file);
        save("sealed-" + tag, 1, file);
        Bytes plain(1, pick);
        plain.insert(plain.end(), table.begin(), table.begin() + 3000);
        save("plain-" + tag, 2, plain);
    }
    return 0;
}

#endif
