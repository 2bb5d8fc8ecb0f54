// Writes compressed table files for the tests, the fuzz seeds and the decoding
// benchmark. Kept in one header so each of those can use it without linking.
#pragma once

#include "tablebase/compressed.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tbtest {

using Bytes = std::vector<unsigned char>;

struct BitWriter {
    Bytes bytes;
    uint64_t acc = 0;
    int n = 0;
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; i--) {
            acc = acc << 1 | ((value >> i) & 1);
            if (++n == 8) {
                bytes.push_back((unsigned char)acc);
                acc = 0;
                n = 0;
            }
        }
    }
    Bytes finish()
    {
        if (n)
            put(0, 8 - n);
        return bytes;
    }
};

inline void put_be32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)(v >> (24 - 8 * i));
}

inline uint32_t get_be32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Canonical codes of a set of lengths, the same rule the reader follows.
inline std::vector<uint32_t> canonical_codes(const std::vector<unsigned char>& lengths)
{
    uint32_t count[33] = {}, next[33] = {};
    for (unsigned char l : lengths)
        if (l)
            count[l]++;
    uint32_t code = 0;
    for (int len = 1; len <= 31; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    return codes;
}

// A complete code over the used symbols (most frequent first): a chain of
// lengths 1, 2, ... for the first `chain` symbols, the rest balanced below it.
// A long chain pushes codes past the 13-bit direct table into the tree.
inline std::vector<unsigned char> chain_code(const std::vector<uint64_t>& freq, int chain)
{
    std::vector<int> used;
    for (size_t s = 0; s < freq.size(); s++)
        if (freq[s])
            used.push_back(int(s));
    std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] > freq[b]; });
    std::vector<unsigned char> lengths(freq.size(), 0);
    int m = int(used.size());
    if (m == 0)
        return lengths;
    if (m == 1) {
        lengths[used[0]] = 1;
        return lengths;
    }
    int c = std::min(m - 1, chain);
    for (int i = 0; i < c; i++)
        lengths[used[i]] = (unsigned char)(i + 1);
    int r = m - c, q = 0;
    while ((2 << q) <= r)
        q++;
    int deep = 2 * (r - (1 << q)); // these get depth q + 1, the others q
    for (int i = 0; i < r; i++)
        lengths[used[c + i]] = (unsigned char)(c + q + (i >= r - deep ? 1 : 0));
    return lengths;
}

// The code-length stream of up to 128 symbols: width, lengths, zero runs.
inline void put_small_lengths(BitWriter& w, const std::vector<unsigned char>& lengths, int width)
{
    w.put(0, 1);
    w.put(uint32_t(width), 5);
    for (size_t s = 0; s < lengths.size();) {
        w.put(lengths[s], width);
        if (lengths[s++] == 0) {
            int run = 0;
            while (run < 15 && s < lengths.size() && lengths[s] == 0) {
                run++;
                s++;
            }
            w.put(uint32_t(run), 4);
        }
    }
}

enum class NestedStyle {
    flat,     // both nested codes of 64 six-bit symbols, long repeats
    zero_run, // the run code keeps 32 symbols: its lengths hold zero runs
};

// The code-length stream of the 1024-symbol block code.
inline void put_block_lengths(BitWriter& w, const std::vector<unsigned char>& lengths,
                              NestedStyle style = NestedStyle::flat)
{
    bool all_zero = std::all_of(lengths.begin(), lengths.end(), [](unsigned char l) { return l == 0; });
    if (all_zero) {
        w.put(1, 1);
        return;
    }
    w.put(0, 1);
    std::vector<unsigned char> nested(128, 6);
    int max_run = 1 << 30;
    if (style == NestedStyle::zero_run) {
        for (int i = 64; i < 128; i++)
            nested[i] = i < 96 ? 5 : 0;
        max_run = 33;
    }
    put_small_lengths(w, nested, 3);
    auto value_codes = canonical_codes(std::vector<unsigned char>(nested.begin(), nested.begin() + 64));
    auto run_codes = canonical_codes(std::vector<unsigned char>(nested.begin() + 64, nested.end()));
    for (size_t s = 0; s < lengths.size();) {
        size_t run = 1;
        while (s + run < lengths.size() && lengths[s + run] == lengths[s] && run < size_t(max_run))
            run++;
        if (run < 2) {
            w.put(value_codes[lengths[s]], nested[lengths[s]]);
            s++;
            continue;
        }
        w.put(value_codes[32 + lengths[s]], nested[32 + lengths[s]]);
        if (run <= 33)
            w.put(run_codes[run - 2], nested[64 + run - 2]);
        else if (run == 34) { // 2^0 + 33, the shortest long repeat
            w.put(run_codes[32], nested[96]);
        } else {
            int e = 0;
            while ((uint64_t(2) << e) <= run - 33)
                e++;
            w.put(run_codes[32 + e], nested[96 + e]);
            w.put(uint32_t(run - 33 - (size_t(1) << e)), e);
        }
        s += run;
    }
}

// Tokens of one block: a literal byte, or a match of length len at distance
// number d.
struct Token {
    int symbol;      // 0..255 literal; otherwise 256 + 32 d + l
    int extra_bits;
    uint32_t extra;
};

inline Token match_token(int d, uint32_t len)
{
    if (len <= 15)
        return {256 + 32 * d + int(len) - 1, 0, 0};
    int e = 1;
    while ((uint64_t(1) << (e + 1)) + 14 <= len)
        e++;
    return {256 + 32 * d + 14 + e, e, uint32_t(len - 14 - (uint32_t(1) << e))};
}

constexpr uint32_t max_match = (1u << 17) + (1u << 17) - 1 + 14;

inline std::vector<Token> tokenize(const unsigned char* data, uint32_t size,
                                   const std::array<uint32_t, 24>& distances, bool matches)
{
    std::vector<Token> tokens;
    for (uint32_t pos = 0; pos < size;) {
        uint32_t best = 0;
        int best_d = 0;
        for (int d = 0; matches && d < 24; d++) {
            uint32_t D = distances[d];
            if (D == 0 || D > pos)
                continue;
            uint32_t len = 0;
            while (pos + len < size && len < max_match && data[pos + len] == data[pos + len - D])
                len++;
            if (len > best) {
                best = len;
                best_d = d;
            }
        }
        if (best >= 3) {
            tokens.push_back(match_token(best_d, best));
            pos += best;
        } else
            tokens.push_back({data[pos++], 0, 0});
    }
    return tokens;
}

inline Bytes put_tokens(const std::vector<Token>& tokens, const std::vector<unsigned char>& lengths)
{
    auto codes = canonical_codes(lengths);
    BitWriter w;
    for (const Token& t : tokens) {
        w.put(codes[t.symbol], lengths[t.symbol]);
        if (t.extra_bits > 16) {
            w.put(t.extra >> 16, t.extra_bits - 16);
            w.put(t.extra & 0xFFFF, 16);
        } else
            w.put(t.extra, t.extra_bits);
    }
    Bytes b = w.finish();
    if (b.empty())
        b.push_back(0); // a code of one symbol needs no bits, a block a byte
    return b;
}

struct EmdBlock {
    Bytes plain;
    Bytes stored; // equal in length to plain: kept as is
};

enum class CodeKind { chain, zero };

struct EmdOptions {
    int exponent = 13;
    std::array<uint32_t, 24> distances = {1,  2,  3,  4,  5,   6,   7,   8,    9,    10,   11,   12,
                                          16, 24, 32, 64, 128, 256, 512, 1024, 2048, 4096, 4097, 8000};
    CodeKind code = CodeKind::chain;
    int chain = 6;
    bool matches = true;
    bool raw = false; // every block kept as is
    NestedStyle nested = NestedStyle::flat;
};

// A block as the header describes it: its plain data by length and checksum.
struct StoredBlock {
    uint32_t plain_length;
    uint32_t plain_checksum;
    Bytes stored;
};

// Puts blocks, code and distances together as a file.
inline Bytes assemble_emd(const std::vector<StoredBlock>& blocks, const std::vector<unsigned char>& lengths,
                          const EmdOptions& opt)
{
    uint32_t n = uint32_t(blocks.size());
    int b = opt.exponent;
    uint32_t mask = (uint32_t(1) << b) - 1;
    Bytes head(tb_fixed_header, 0);
    std::memcpy(head.data(), zuderada_banner, 64);
    head[70] = (unsigned char)b;
    head[71] = 24;
    put_be32(head, 72, n);
    put_be32(head, 76, tb_format_word);
    for (const StoredBlock& blk : blocks) {
        head.resize(head.size() + 8);
        put_be32(head, head.size() - 8, blk.plain_checksum);
        put_be32(head, head.size() - 4, checksum_update(blk.stored.data(), uint32_t(blk.stored.size())));
    }
    BitWriter packed;
    for (const StoredBlock& blk : blocks)
        packed.put(uint32_t(blk.stored.size()) & mask, b);
    packed.put(n ? blocks.back().plain_length & mask : 0, b);
    for (uint32_t d : opt.distances)
        packed.put(d & mask, b);
    Bytes p = packed.finish();
    head.insert(head.end(), p.begin(), p.end());
    BitWriter code;
    put_block_lengths(code, lengths, opt.nested);
    Bytes c = code.finish();
    head.insert(head.end(), c.begin(), c.end());
    head.resize(head.size() + 4);
    put_be32(head, 64, uint32_t(head.size()));
    put_be32(head, head.size() - 4, checksum_update(head.data(), uint32_t(head.size() - 4)));
    for (const StoredBlock& blk : blocks)
        head.insert(head.end(), blk.stored.begin(), blk.stored.end());
    return head;
}

inline Bytes assemble_emd(const std::vector<EmdBlock>& blocks, const std::vector<unsigned char>& lengths,
                          const EmdOptions& opt)
{
    std::vector<StoredBlock> described;
    for (const EmdBlock& blk : blocks)
        described.push_back({uint32_t(blk.plain.size()), checksum_update(blk.plain.data(), uint32_t(blk.plain.size())),
                             blk.stored});
    return assemble_emd(described, lengths, opt);
}

// A table of n blocks of 8192 bytes, the last of last_length, in the empty
// code: every block reads as zeros from one stored byte, so that files of
// the largest tables take little room. The blocks given in kept hold their
// bytes instead, stored as is.
inline Bytes zero_table_emd(uint32_t n, uint32_t last_length, const std::vector<std::pair<uint32_t, Bytes>>& kept = {})
{
    const Bytes zeros(8192, 0);
    std::vector<StoredBlock> blocks(n, {8192, checksum_update(zeros.data(), 8192), Bytes(1, 0)});
    if (n)
        blocks.back() = {last_length, checksum_update(zeros.data(), last_length), Bytes(1, 0)};
    for (const auto& [i, bytes] : kept)
        blocks[i] = {uint32_t(bytes.size()), checksum_update(bytes.data(), uint32_t(bytes.size())), bytes};
    return assemble_emd(blocks, std::vector<unsigned char>(tb_block_code_symbols, 0), {});
}

// Recomputes the header checksum after a test changed a header field.
inline void reseal(Bytes& file)
{
    uint32_t h = get_be32(file, 64);
    put_be32(file, h - 4, checksum_update(file.data(), h - 4));
}

// Recomputes every block's stored-bytes checksum from the bytes in the file,
// then the header's: a damaged block then reaches the decoder itself. Leaves
// a file alone whose header does not describe its blocks.
inline void reseal_blocks(Bytes& file)
{
    if (file.size() < size_t(tb_fixed_header) + 4)
        return;
    uint32_t h = get_be32(file, 64), n = get_be32(file, 72);
    int b = file[70];
    uint64_t packed = tb_fixed_header + 8 * uint64_t(n);
    if (b > 16 || h > file.size() || h < 84 || packed + ((uint64_t(n) + 25) * b + 7) / 8 + 4 > h)
        return;
    BitReader r;
    bits_start(r, file.data() + packed, file.data() + h);
    uint64_t offset = h;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t stored = bits_take(r, b);
        if (stored == 0)
            stored = uint32_t(1) << b;
        if (offset + stored <= file.size())
            put_be32(file, tb_fixed_header + 8 * size_t(i) + 4,
                     checksum_update(file.data() + offset, stored));
        offset += stored;
    }
    reseal(file);
}

inline Bytes write_emd(const Bytes& plain, const EmdOptions& opt = {},
                       std::vector<uint32_t>* stored_lengths = nullptr)
{
    size_t block_size = size_t(1) << opt.exponent;
    std::vector<EmdBlock> blocks;
    std::vector<std::vector<Token>> tokens;
    std::vector<uint64_t> freq(tb_block_code_symbols, 0);
    for (size_t at = 0; at < plain.size() || at == 0; at += block_size) {
        size_t len = std::min(block_size, plain.size() - at);
        EmdBlock blk;
        blk.plain.assign(plain.begin() + at, plain.begin() + at + len);
        tokens.emplace_back();
        bool zeros = std::all_of(blk.plain.begin(), blk.plain.end(), [](unsigned char x) { return x == 0; });
        if (!opt.raw && opt.code == CodeKind::chain) {
            tokens.back() = tokenize(blk.plain.data(), uint32_t(len), opt.distances, opt.matches);
            for (const Token& t : tokens.back())
                freq[t.symbol]++;
        } else if (!opt.raw && zeros && len > 1)
            blk.stored.assign(1, 0); // the empty code yields zero bytes
        blocks.push_back(blk);
        if (plain.empty())
            break;
    }
    std::vector<unsigned char> lengths(tb_block_code_symbols, 0);
    if (opt.code == CodeKind::chain)
        lengths = chain_code(freq, opt.chain);
    for (size_t i = 0; i < blocks.size(); i++) {
        EmdBlock& blk = blocks[i];
        if (opt.code == CodeKind::chain && !opt.raw) {
            Bytes coded = put_tokens(tokens[i], lengths);
            // A stream as long as the plain data would read as a kept block.
            if (coded.size() < blk.plain.size())
                blk.stored = coded;
        }
        if (blk.stored.empty())
            blk.stored = blk.plain;
        if (stored_lengths)
            stored_lengths->push_back(uint32_t(blk.stored.size()));
    }
    return assemble_emd(blocks, lengths, opt);
}

inline std::string write_file(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

} // namespace tbtest
