/*
 * Reads blocks of a compressed tablebase file into an output buffer and expands them. A decoder is
 * allocated, given its output by decoder_init, and then used block by block. read_compressed_block
 * places the block, reads its stored bytes and checks their checksum. decode_block then expands
 * them through expand_block, which can stop at any end and resume later from the cursor, match
 * source and bit reader kept in the decoder. block_read stays at -1 whenever nothing may be
 * decoded, so a failed step leaves the decoder refusing until the next successful read.
 */
#include "tablebase/decode.h"

#include <cstdlib>
#include <cstring>
#include <sys/types.h>

DecodeBlock* tb_decoder = nullptr;

// The new decoder has no output and a capacity of 0, so every read is refused until decoder_init
// supplies a buffer. The size argument is ignored.
int alloc_decode_block(DecodeBlock** out, int)
{
    if (!out)
        return tb_error(884, tb_err_argument);
    DecodeBlock* decoder = static_cast<DecodeBlock*>(std::malloc(sizeof(DecodeBlock)));
    if (!decoder)
        return tb_error(887, tb_err_memory);
    tb_decomp_bytes += int64_t(sizeof(DecodeBlock));
    decoder_init(decoder, 0, nullptr);
    *out = decoder;
    return 0;
}

void free_decode_block(DecodeBlock* decoder)
{
    if (decoder)
        decoder->tag = 0;
    std::free(decoder);
}

// Puts the decoder in the state of no block read: block_read at -1 makes decode_block refuse until
// a read succeeds. A null output, or a size of 0 or less, gives capacity 0.
int decoder_init(DecodeBlock* decoder, int size, unsigned char* output)
{
    if (!decoder)
        return tb_error(867, tb_err_argument);
    decoder->block_start = nullptr;
    decoder->bytes_copied = -1;
    decoder->block_total = uint32_t(-1);
    decoder->block_read = uint32_t(-1);
    decoder->checksum_block = uint32_t(-1);
    decoder->output = output;
    decoder->capacity = output && size > 0 ? uint32_t(size) : 0;
    decoder->plain_length = 0;
    decoder->input = decoder->input_buffer;
    decoder->stored_length = 0;
    decoder->cursor = nullptr;
    decoder->match_source = nullptr;
    decoder->match_left = 0;
    decoder->index = nullptr;
    decoder->tag = tb_decoder_tag;
    return 0;
}

// Reading at offsets of 2^31 and more is left to a format with wider offsets;
// a block so far into a file is refused rather than looked for elsewhere.
static bool read_at(FILE* file, uint32_t offset, unsigned char* into, uint32_t length, int& err)
{
    if (offset > 0x7FFFFFFFu || fseeko(file, off_t(offset), SEEK_SET) != 0) {
        err = tb_error(919, tb_err_read);
        return false;
    }
    if (std::fread(into, 1, length, file) != length) {
        err = tb_error(921, tb_err_read);
        return false;
    }
    return true;
}

int read_compressed_block(DecodeBlock* decoder, const CompressedIndex* index, FILE* file, uint32_t block)
{
    if (!decoder || decoder->tag != tb_decoder_tag || !index || !file)
        return tb_error(905, tb_err_argument);
    if (block >= index->block_count)
        return tb_error(908, tb_err_argument);
    if (!block_placed(index, block))
        return tb_error(918, tb_err_broken);
    // Cleared first, so that any failure below leaves no block that decode_block would accept.
    decoder->block_read = uint32_t(-1);
    decoder->checksum_block = block;
    uint32_t plain = block == index->block_count - 1 ? index->last_length : index->block_size;
    if (!decoder->output || plain > decoder->capacity)
        return tb_error(922, tb_err_argument);
    decoder->plain_length = plain;

    // The offsets come from 16-bit deltas: a damaged or undescribable group
    // gives a length the input buffer cannot hold, or none at all.
    uint32_t start = block_offset(index, block);
    // Unsigned subtraction turns a next offset below this one into a huge value, which the test
    // below then refuses.
    uint32_t stored = block_offset(index, block + 1) - start;
    if (stored == 0 || stored > uint32_t(tb_input_size))
        return tb_error(920, tb_err_broken);
    decoder->stored_length = int32_t(stored);

    int err = 0;
    if (!read_at(file, start, decoder->input, stored, err))
        return err;
    // A flipped bit in a block must not come back as table data.
    if (checksum_update(decoder->input, stored) != index->stored_checksums[block])
        return tb_error(924, tb_err_broken);

    decoder->match_left = 0;
    // Equal lengths mean the block is stored unpacked. It is copied whole with the cursor at its
    // end, so expand_block returns at once for it.
    if (stored == plain) {
        std::memcpy(decoder->output, decoder->input, stored);
        decoder->bytes_copied = int32_t(stored);
        decoder->cursor = decoder->output + stored;
    } else {
        decoder->bytes_copied = 0;
        decoder->cursor = decoder->output;
    }
    decoder->block_read = block;
    decoder->block_start = decoder->output;
    decoder->block_total = plain;
    decoder->index = index;
    return 0;
}

// Expands up to end. A cursor at the output's start restarts the bit reader; any other cursor
// resumes, first finishing the match cut off last time from match_source.
int expand_block(const CompressedIndex* index, DecodeBlock* d, unsigned char* end)
{
    unsigned char* cursor = d->cursor;
    if (cursor >= end)
        return 0;
    unsigned char* const out = d->output;
    unsigned char* const plain_end = out + d->plain_length;
    const unsigned char* source = d->match_source;
    uint32_t length = 0;
    if (cursor == out) {
        bits_start(d->bits, d->input, d->input + d->stored_length);
        d->match_left = 0;
    } else {
        length = d->match_left;
        d->match_left = 0;
    }
    BitReader r = d->bits;
    int err = 0;

    while (cursor < end) {
        if (length == 0) {
            int symbol = decode_symbol(r, index->decode_table, tb_block_code_width);
            if (symbol < 256) {
                *cursor++ = (unsigned char)symbol;
                continue;
            }
            // Example: symbol 300 gives m 44, so distance slot 1 and l 12, a 13-byte match. Symbol
            // 1023 gives slot 23, the last of the 24 distances.
            int m = symbol - 256, l = m % 32;
            // A valid stream copies only bytes of this block that are already
            // written, and never writes past the block's end.
            uint32_t distance = uint32_t(-index->distances[m / 32]);
            if (distance == 0 || distance > uint32_t(cursor - out)) {
                err = tb_error(965, tb_err_broken);
                break;
            }
            source = cursor - distance;
            // Lengths 1 to 4 are written as four bytes, hence tb_output_slack, but the cursor
            // advances only l + 1. The forward copy repeats just-written bytes when the distance
            // is under four.
            if (l <= 3) {
                if (uint32_t(plain_end - cursor) < uint32_t(l + 1)) {
                    err = tb_error(966, tb_err_broken);
                    break;
                }
                for (int i = 0; i < 4; i++)
                    cursor[i] = source[i];
                cursor += l + 1;
                source += l + 1;
                continue;
            }
            // For l 15 and up, l - 14 extra bits are read. Example: l 16 gives e 2 and 4 + bits +
            // 14, so 18 to 21 bytes.
            if (l <= 14)
                length = uint32_t(l + 1);
            else {
                int e = l - 14;
                length = (uint32_t(1) << e) + bits_take_long(r, e) + 14;
            }
            if (length > uint32_t(plain_end - cursor)) {
                err = tb_error(966, tb_err_broken);
                break;
            }
        }
        // A match that overruns end is cut; match_left keeps the rest for the next call.
        uint32_t room = uint32_t(end - cursor);
        if (length > room) {
            d->match_left = length - room;
            length = room;
        }
        while (length > 16) {
            for (int i = 0; i < 16; i++)
                cursor[i] = source[i];
            cursor += 16;
            source += 16;
            length -= 16;
        }
        while (length) {
            *cursor++ = *source++;
            length--;
        }
    }
    d->cursor = cursor;
    d->match_source = source;
    d->bits = r;
    // Needing zero bytes beyond the stored length means the stream ran past its data, so the block
    // counts as broken.
    if (!err && bits_used(r, d->input) > uint64_t(d->stored_length) * 8)
        err = tb_error(964, tb_err_broken);
    if (err) {
        // Nothing of a broken block may be taken for data, nor continued.
        d->block_read = uint32_t(-1);
        d->block_start = nullptr;
        d->match_left = 0;
    }
    return err;
}

// Expands until length bytes exist, or the whole block when checksums are verified, since the
// plain checksum covers all of it.
int decode_block(DecodeBlock* decoder, const CompressedIndex* index, uint32_t length, int)
{
    if (!decoder || decoder->tag != tb_decoder_tag)
        return tb_error(945, tb_err_argument);
    // Unsigned wrap lets one test refuse both length 0 and lengths beyond the block.
    if (length - 1 > decoder->plain_length - 1)
        return tb_error(948, tb_err_argument);
    if (decoder->block_read == uint32_t(-1) || !index || index != decoder->index)
        return tb_error(946, tb_err_argument);
    unsigned char* end = decoder->output + (tb_verify_checksums ? decoder->plain_length : length);
    int err = expand_block(index, decoder, end);
    if (err)
        return err;
    decoder->block_start = decoder->output;
    decoder->block_total = decoder->plain_length;
    // Without kept plain checksums, only the stored checksum checked at read time guards the
    // block.
    if (tb_verify_checksums && index->checksums_kept &&
        checksum_update(decoder->output, decoder->plain_length) !=
            index->plain_checksums[decoder->checksum_block])
        return tb_error(963, tb_err_broken);
    return 0;
}
