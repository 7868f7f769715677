// CRC-32 of a file, byte-for-byte comparison of two files, and the per-mille progress ratio.
#include "veltdup.h"
#include "crc32.h"
#include "run_context.h"
#include "sysname.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

// Declared extern in the header: defined constexpr here so the slicing tables below can be derived from it
// at compile time and stay constant data as well.
constexpr DWORD crc32_table[256] = {
    0x00000000, 0x77073096, 0xEE0E612C, 0x990951BA, 0x076DC419, 0x706AF48F, 0xE963A535, 0x9E6495A3,
    0x0EDB8832, 0x79DCB8A4, 0xE0D5E91E, 0x97D2D988, 0x09B64C2B, 0x7EB17CBD, 0xE7B82D07, 0x90BF1D91,
    0x1DB71064, 0x6AB020F2, 0xF3B97148, 0x84BE41DE, 0x1ADAD47D, 0x6DDDE4EB, 0xF4D4B551, 0x83D385C7,
    0x136C9856, 0x646BA8C0, 0xFD62F97A, 0x8A65C9EC, 0x14015C4F, 0x63066CD9, 0xFA0F3D63, 0x8D080DF5,
    0x3B6E20C8, 0x4C69105E, 0xD56041E4, 0xA2677172, 0x3C03E4D1, 0x4B04D447, 0xD20D85FD, 0xA50AB56B,
    0x35B5A8FA, 0x42B2986C, 0xDBBBC9D6, 0xACBCF940, 0x32D86CE3, 0x45DF5C75, 0xDCD60DCF, 0xABD13D59,
    0x26D930AC, 0x51DE003A, 0xC8D75180, 0xBFD06116, 0x21B4F4B5, 0x56B3C423, 0xCFBA9599, 0xB8BDA50F,
    0x2802B89E, 0x5F058808, 0xC60CD9B2, 0xB10BE924, 0x2F6F7C87, 0x58684C11, 0xC1611DAB, 0xB6662D3D,
    0x76DC4190, 0x01DB7106, 0x98D220BC, 0xEFD5102A, 0x71B18589, 0x06B6B51F, 0x9FBFE4A5, 0xE8B8D433,
    0x7807C9A2, 0x0F00F934, 0x9609A88E, 0xE10E9818, 0x7F6A0DBB, 0x086D3D2D, 0x91646C97, 0xE6635C01,
    0x6B6B51F4, 0x1C6C6162, 0x856530D8, 0xF262004E, 0x6C0695ED, 0x1B01A57B, 0x8208F4C1, 0xF50FC457,
    0x65B0D9C6, 0x12B7E950, 0x8BBEB8EA, 0xFCB9887C, 0x62DD1DDF, 0x15DA2D49, 0x8CD37CF3, 0xFBD44C65,
    0x4DB26158, 0x3AB551CE, 0xA3BC0074, 0xD4BB30E2, 0x4ADFA541, 0x3DD895D7, 0xA4D1C46D, 0xD3D6F4FB,
    0x4369E96A, 0x346ED9FC, 0xAD678846, 0xDA60B8D0, 0x44042D73, 0x33031DE5, 0xAA0A4C5F, 0xDD0D7CC9,
    0x5005713C, 0x270241AA, 0xBE0B1010, 0xC90C2086, 0x5768B525, 0x206F85B3, 0xB966D409, 0xCE61E49F,
    0x5EDEF90E, 0x29D9C998, 0xB0D09822, 0xC7D7A8B4, 0x59B33D17, 0x2EB40D81, 0xB7BD5C3B, 0xC0BA6CAD,
    0xEDB88320, 0x9ABFB3B6, 0x03B6E20C, 0x74B1D29A, 0xEAD54739, 0x9DD277AF, 0x04DB2615, 0x73DC1683,
    0xE3630B12, 0x94643B84, 0x0D6D6A3E, 0x7A6A5AA8, 0xE40ECF0B, 0x9309FF9D, 0x0A00AE27, 0x7D079EB1,
    0xF00F9344, 0x8708A3D2, 0x1E01F268, 0x6906C2FE, 0xF762575D, 0x806567CB, 0x196C3671, 0x6E6B06E7,
    0xFED41B76, 0x89D32BE0, 0x10DA7A5A, 0x67DD4ACC, 0xF9B9DF6F, 0x8EBEEFF9, 0x17B7BE43, 0x60B08ED5,
    0xD6D6A3E8, 0xA1D1937E, 0x38D8C2C4, 0x4FDFF252, 0xD1BB67F1, 0xA6BC5767, 0x3FB506DD, 0x48B2364B,
    0xD80D2BDA, 0xAF0A1B4C, 0x36034AF6, 0x41047A60, 0xDF60EFC3, 0xA867DF55, 0x316E8EEF, 0x4669BE79,
    0xCB61B38C, 0xBC66831A, 0x256FD2A0, 0x5268E236, 0xCC0C7795, 0xBB0B4703, 0x220216B9, 0x5505262F,
    0xC5BA3BBE, 0xB2BD0B28, 0x2BB45A92, 0x5CB36A04, 0xC2D7FFA7, 0xB5D0CF31, 0x2CD99E8B, 0x5BDEAE1D,
    0x9B64C2B0, 0xEC63F226, 0x756AA39C, 0x026D930A, 0x9C0906A9, 0xEB0E363F, 0x72076785, 0x05005713,
    0x95BF4A82, 0xE2B87A14, 0x7BB12BAE, 0x0CB61B38, 0x92D28E9B, 0xE5D5BE0D, 0x7CDCEFB7, 0x0BDBDF21,
    0x86D3D2D4, 0xF1D4E242, 0x68DDB3F8, 0x1FDA836E, 0x81BE16CD, 0xF6B9265B, 0x6FB077E1, 0x18B74777,
    0x88085AE6, 0xFF0F6A70, 0x66063BCA, 0x11010B5C, 0x8F659EFF, 0xF862AE69, 0x616BFFD3, 0x166CCF45,
    0xA00AE278, 0xD70DD2EE, 0x4E048354, 0x3903B3C2, 0xA7672661, 0xD06016F7, 0x4969474D, 0x3E6E77DB,
    0xAED16A4A, 0xD9D65ADC, 0x40DF0B66, 0x37D83BF0, 0xA9BCAE53, 0xDEBB9EC5, 0x47B2CF7F, 0x30B5FFE9,
    0xBDBDF21C, 0xCABAC28A, 0x53B39330, 0x24B4A3A6, 0xBAD03605, 0xCDD70693, 0x54DE5729, 0x23D967BF,
    0xB3667A2E, 0xC4614AB8, 0x5D681B02, 0x2A6F2B94, 0xB40BBE37, 0xC30C8EA1, 0x5A05DF1B, 0x2D02EF8D,
};

static const DWORD s_crc_block = 0x20000;     // file_crc32 reads 128 KiB at a time
static const DWORD s_compare_block = 0x1F000; // compare_files reads 124 KiB from each file

// Entry k of table j is the register after byte k followed by j zero bytes, so eight table lookups
// advance the register over eight bytes at once.
struct SliceTables {
    DWORD t[8][256];
};

static constexpr SliceTables derive_slice_tables() {
    SliceTables s{};
    for (int k = 0; k < 256; ++k)
        s.t[0][k] = crc32_table[k];
    for (int j = 1; j < 8; ++j)
        for (int k = 0; k < 256; ++k)
            s.t[j][k] = (s.t[j - 1][k] >> 8) ^ crc32_table[s.t[j - 1][k] & 0xFF];
    return s;
}

static constexpr SliceTables s_slices = derive_slice_tables();

static int s_clmul = -1; // -1 until the processor was asked

DWORD crc32_update_bytes(DWORD reg, const void *data, size_t size) {
    const BYTE *p = (const BYTE *)data;
    for (size_t i = 0; i < size; ++i)
        reg = crc32_table[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

DWORD crc32_update_tables(DWORD reg, const void *data, size_t size) {
    const BYTE *p = (const BYTE *)data;
    const DWORD(*t)[256] = s_slices.t;
    while (size >= 8) {
        DWORD lo, hi;
        memcpy(&lo, p, 4); // little-endian loads at any alignment
        memcpy(&hi, p + 4, 4);
        lo ^= reg;
        reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    return crc32_update_bytes(reg, p, size);
}

// Folds the data four 128-bit lanes at a time with carry-less multiplies by x^n mod P for the bit-reflected
// polynomial, then folds to one lane and reduces to 32 bits with Barrett's method. The constants are
// x^(4*128+32), x^(4*128-32), x^(128+32), x^(128-32) and x^64 mod P, bit-reflected and shifted left by one,
// then the reflected quotient floor(x^64 / P) and the reflected P. size is a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse4.1"))) static DWORD update_clmul(DWORD reg, const BYTE *p, size_t size) {
    const __m128i k1k2 = _mm_set_epi64x(0x01C6E41596LL, 0x0154442BD4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x00CCAA009ELL, 0x01751997D0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163CD6124LL);
    const __m128i poly = _mm_set_epi64x(0x01F7011641LL, 0x01DB710641LL);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_loadu_si128((const __m128i *)(p + 0x00));
    __m128i x2 = _mm_loadu_si128((const __m128i *)(p + 0x10));
    __m128i x3 = _mm_loadu_si128((const __m128i *)(p + 0x20));
    __m128i x4 = _mm_loadu_si128((const __m128i *)(p + 0x30));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)reg));
    p += 64;
    size -= 64;

    while (size >= 64) {
        __m128i f1 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        __m128i f2 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        __m128i f3 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        __m128i f4 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, f1), _mm_loadu_si128((const __m128i *)(p + 0x00)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, f2), _mm_loadu_si128((const __m128i *)(p + 0x10)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, f3), _mm_loadu_si128((const __m128i *)(p + 0x20)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, f4), _mm_loadu_si128((const __m128i *)(p + 0x30)));
        p += 64;
        size -= 64;
    }

    // Four lanes into one, then any 16-byte blocks left.
    __m128i next[3] = {x2, x3, x4};
    for (int i = 0; i < 3; ++i) {
        __m128i f = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, f), next[i]);
    }
    while (size >= 16) {
        __m128i f = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, f), _mm_loadu_si128((const __m128i *)p));
        p += 16;
        size -= 16;
    }

    // 128 bits to 64, then to 32 by Barrett reduction.
    __m128i f = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), f);
    f = _mm_srli_si128(x1, 4);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00);
    x1 = _mm_xor_si128(x1, f);

    f = _mm_and_si128(x1, low32);
    f = _mm_clmulepi64_si128(f, poly, 0x10);
    f = _mm_and_si128(f, low32);
    f = _mm_clmulepi64_si128(f, poly, 0x00);
    x1 = _mm_xor_si128(x1, f);
    return (DWORD)_mm_extract_epi32(x1, 1);
}

int crc32_has_clmul(void) {
    if (s_clmul < 0) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        s_clmul = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) && (c & bit_SSE4_1) ? 1 : 0;
    }
    return s_clmul;
}

DWORD crc32_update(DWORD reg, const void *data, size_t size) {
    const BYTE *p = (const BYTE *)data;
    if (size >= 64 && crc32_has_clmul()) {
        size_t folded = size & ~(size_t)15;
        reg = update_clmul(reg, p, folded);
        p += folded;
        size -= folded;
    }
    return crc32_update_tables(reg, p, size);
}

// mylonglong

mylonglong::mylonglong() : total_hi(0), total_lo(0), done_hi(0), done_lo(0) {}

void mylonglong::clear() {
    total_hi = total_lo = done_hi = done_lo = 0;
}

void mylonglong::add_total(DWORD low, DWORD high) {
    DWORD before = total_lo;
    total_lo += low;
    total_hi += high + (total_lo < before ? 1 : 0);
}

void mylonglong::add_done(DWORD low, DWORD high) {
    DWORD before = done_lo;
    done_lo += low;
    done_hi += high + (done_lo < before ? 1 : 0);
}

// Both amounts are halved together until they fit in 18 bits, so done * 1000 stays inside 32 bits.
unsigned mylonglong::permille() const {
    DWORD th = total_hi, tl = total_lo, dh = done_hi, dl = done_lo;
    for (int shifts = 0; shifts < 32 && (th != 0 || dh != 0 || tl > 0x3FFFF || dl > 0x3FFFF); ++shifts) {
        tl = (tl >> 1) | (th << 31);
        th >>= 1;
        dl = (dl >> 1) | (dh << 31);
        dh >>= 1;
    }
    if (tl == 0)
        return 1000;
    return dl * 1000 / tl;
}

// Files

// Existing files only: a file that vanished since it was listed must not come back as a new empty one.
HANDLE open_for_reading(const char *path) {
    wide_path wide(path);
    HANDLE file = wide.ok() ? CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, NULL)
                            : INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE)
        TraceLog.log_error(GetLastError(), "CreateFile():%s", shown(path));
    return file;
}

// A read shorter than the block is the end of the file: the read that would return nothing is spared (under
// Wine each one is a server call).
int handle_crc32(run_context &ctx, HANDLE file, DWORD *crc) {
    alignas(64) BYTE block[s_crc_block];
    mylonglong ratio;
    DWORD reg = 0xFFFFFFFF;
    // Only the progress needs the size: without it a platform call per file is spared.
    if (ctx.file_progress) {
        DWORD size_hi = 0;
        DWORD size_lo = GetFileSize(file, &size_hi);
        ratio.add_total(size_lo, size_hi);
    }
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, block, sizeof(block), &got, NULL)) {
            TraceLog.log_error(GetLastError(), "ReadFile()");
            return 1;
        }
        if (got == 0)
            break;
        if (ctx.file_progress) {
            ratio.add_done(got, 0);
            ctx.show_first((int)ratio.permille());
        }
        // Re-entrant: the poll dispatches pending messages (the cancel button, a close) before it returns.
        if (ctx.stop_requested())
            return 1;
        reg = crc32_update(reg, block, got);
        if (got < sizeof(block))
            break;
    }
    *crc = ~reg;
    return 0;
}

int file_crc32(run_context &ctx, const char *path, DWORD *crc) {
    HANDLE file = open_for_reading(path);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    int rc = handle_crc32(ctx, file, crc);
    CloseHandle(file);
    return rc;
}

int file_crc32(const char *path, DWORD *crc, progress_fn progress) {
    run_context ctx = run_context::unpaced(progress);
    return file_crc32(ctx, path, crc);
}

// A short read on one side only means the files differ, also when a file changed size after it was opened:
// the bytes beyond a short read are stale and must never be compared.
int compare_handles(HANDLE a, HANDLE b, run_context *ctx) {
    static_assert(s_compare_block % 16 == 0, "blocks keep their alignment");
    alignas(64) BYTE block_a[s_compare_block];
    alignas(64) BYTE block_b[s_compare_block];
    for (;;) {
        DWORD got_a = 0, got_b = 0;
        if (!ReadFile(a, block_a, sizeof(block_a), &got_a, NULL) ||
            !ReadFile(b, block_b, sizeof(block_b), &got_b, NULL)) {
            TraceLog.log_error(GetLastError(), "ReadFile()");
            return 1;
        }
        if (got_a != got_b)
            return 1;
        if (got_a == 0)
            return 0;
        if (memcmp(block_a, block_b, got_a) != 0)
            return 1;
        // Re-entrant: the poll dispatches pending messages (the cancel button, a close) before it returns.
        if (ctx && ctx->paced && ctx->stop_requested(false))
            return COMPARE_CANCELLED;
    }
}

HANDLE open_listed(const char *dir, const char *name) {
    path_buf path;
    if (copy_text(path, dir) || append_text(path, name)) {
        // Opening a cut path could reach another file: report it as the name the system would refuse.
        TraceLog.log_error(ERROR_FILENAME_EXCED_RANGE, "CreateFile():%s%s", shown(dir), shown(name));
        return INVALID_HANDLE_VALUE;
    }
    return open_for_reading(path);
}

int compare_with(HANDLE a, const char *dir_b, const char *name_b, run_context *ctx) {
    HANDLE b = open_listed(dir_b, name_b);
    if (b == INVALID_HANDLE_VALUE)
        return 1;
    // Sizes first, all 64 bits: files of different sizes are told apart without reading a byte.
    DWORD size_a_hi = 0, size_b_hi = 0;
    DWORD size_a_lo = GetFileSize(a, &size_a_hi);
    DWORD size_b_lo = GetFileSize(b, &size_b_hi);
    int rc = 1;
    if (size_a_lo == size_b_lo && size_a_hi == size_b_hi) {
        if (SetFilePointer(a, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            TraceLog.log_error(GetLastError(), "SetFilePointer()");
        else
            rc = compare_handles(a, b, ctx);
    }
    CloseHandle(b);
    return rc;
}

int compare_files(const char *dir_a, const char *name_a, const char *dir_b, const char *name_b) {
    HANDLE a = open_listed(dir_a, name_a);
    if (a == INVALID_HANDLE_VALUE)
        return 1;
    int rc = compare_with(a, dir_b, name_b);
    CloseHandle(a);
    return rc;
}
