// Little- and big-endian reads and writes of the fixed-width integers in file and image layouts:
// one definition for the engine, its tools, tests, fuzz targets, benchmarks and the demo.
// Header only; every function works on bytes, so alignment and host byte order never matter.
#pragma once
#include <cstdint>
#include <vector>

// Reads the unsigned integer stored at p (which holds at least that many bytes).
inline uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | uint32_t(p[1]); }
inline uint32_t be24(const uint8_t* p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]); }
inline uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
// The signed 16-bit sample stored little-endian at p.
inline int16_t le16_signed(const uint8_t* p) { return int16_t(uint16_t(le16(p))); }

// Stores the low 16 or all 32 bits of v at p.
inline void put_le16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put_le32(uint8_t* p, uint32_t v) {
    put_le16(p, v);
    put_le16(p + 2, v >> 16);
}
inline void put_be32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Appends the low 16 or all 32 bits of v to the end of out.
inline void append_le16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void append_le32(std::vector<uint8_t>& out, uint32_t v) {
    append_le16(out, v);
    append_le16(out, v >> 16);
}
inline void append_be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void append_be32(std::vector<uint8_t>& out, uint32_t v) {
    append_be16(out, v >> 16);
    append_be16(out, v);
}
