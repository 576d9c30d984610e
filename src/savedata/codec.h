// The save codec: a byte-oriented LZ77 with an 8192-byte window, using the token format of
// compressed archive entries. The compressor's output is fixed by its algorithm (stored save
// files depend on it byte for byte); the decompressor refuses malformed input.
#pragma once
#include <cstdint>

// Compresses n bytes into out (room for at least n + 5 bytes). Returns the compressed length m,
// m < n, or 0 when the data is to be stored uncompressed (n < 16, or no gain; also when the working
// tables cannot be allocated, and for n above 0xFFFF0000). After 0, out holds nothing to use.
uint32_t save_compress(const uint8_t* in, uint8_t* out, uint32_t n);

// Decompresses exactly n bytes from `len` bytes of compressed data into a new malloc'd block.
// Returns none when the data is malformed: a token or its literal bytes run past the end of the
// data, a copy reaches before the start of the output or the output would exceed n (a token
// longer than the bytes still missing counts as malformed), or when the allocation fails. Bytes
// after the token that completes the output are ignored. n == 0 gives a 1-byte block (data unread)
// so that the caller can always free the result.
uint8_t* save_decompress(uint32_t n, const uint8_t* data, uint32_t len);
