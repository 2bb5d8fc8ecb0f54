// Decoding one block of a compressed tablebase file into a cache buffer.
#pragma once

#include "tablebase/compressed.h"

#include <cstdint>
#include <cstdio>

constexpr uint32_t tb_decoder_tag = 0x79A3F29D;
constexpr int tb_input_size = 8192;
// A match of one to four bytes is always written as four, so an output buffer
// holds the block's plain length plus this many bytes.
constexpr int tb_output_slack = 3;

struct DecodeBlock {
    unsigned char* block_start;   // the output, once a block is in it
    int32_t bytes_copied;         // plain bytes present after the read
    uint32_t block_total;         // plain length of the block read last
    uint32_t block_read;          // number of the block read last
    unsigned char* output;
    uint32_t plain_length;
    unsigned char* input;
    int32_t stored_length;
    unsigned char* cursor;
    const unsigned char* match_source;
    uint32_t match_left;          // bytes of a cut match still to copy
    BitReader bits;
    uint32_t checksum_block;
    uint32_t tag;
    uint32_t capacity;            // plain bytes the output holds (plus the slack)
    const CompressedIndex* index; // the file the block was read from
    unsigned char input_buffer[tb_input_size];
};

// Shared by every compressed file; reads never overlap (main thread only).
extern DecodeBlock* tb_decoder;

int alloc_decode_block(DecodeBlock** out, int size);
void free_decode_block(DecodeBlock* decoder);
// size: the plain bytes that output holds, besides tb_output_slack more.
int decoder_init(DecodeBlock* decoder, int size, unsigned char* output);
int read_compressed_block(DecodeBlock* decoder, const CompressedIndex* index, FILE* file, uint32_t block);
// verify is not used: tb_verify_checksums decides.
int decode_block(DecodeBlock* decoder, const CompressedIndex* index, uint32_t length, int verify);
int expand_block(const CompressedIndex* index, DecodeBlock* decoder, unsigned char* end);
