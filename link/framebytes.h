#pragma once
// The byte helpers of the logger link's frames, in one place for every decoder:
// big-endian words, packed BCD and the check byte (every frame's bytes add up to
// 0 modulo 256).

namespace FrameBytes {

inline int word(const unsigned char* f, int at)
{
    return (f[at] << 8) | f[at + 1];
}

inline int bcd(unsigned char b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

inline unsigned sum8(const unsigned char* f, int len)
{
    unsigned sum = 0;
    for (int i = 0; i < len; ++i)
        sum += f[i];
    return sum & 0xFF;
}

inline bool checkSumOK(const unsigned char* f, int len)
{
    return sum8(f, len) == 0;
}

} // namespace FrameBytes
