// The run-length codecs on their own, from memory into memory: PCX decode and
// encode, CIF decode and encode. Each benchmark rotates through bench::variants pictures of
// one kind and size; the rate is of pixels (bytes of decoded picture) a second.
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include "bench_pictures.h"
#include "pictures/fen_rle.h"
#include "pictures/fen_rle_encode.h"
#include "pictures/fen_rle_testing.h"
#include "pictures/pcx_rle.h"
#include "pictures/pcx_rle_testing.h"
#include "tests/support/cif_encode.h"

namespace {

using bench::kind;
using bench::picture_size;

// One kind and size of picture with its codes. The three vectors run in parallel: entry i of pcx
// and cif is coded from pixels[i]. The byte counts are sums over the whole set.
struct picture_set {
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<std::vector<uint8_t>> pcx;  // each picture PCX-coded, no line padding
    std::vector<std::vector<uint8_t>> cif;  // each picture CIF-coded
    size_t pcx_bytes = 0, cif_bytes = 0, pixel_bytes = 0;
};

// Makes a set on its first request and hands back the same one afterwards, so benchmarks of one
// kind and size share their input. Callers fetch it ahead of the timed loop, which keeps picture
// making out of the measurement.
const picture_set& pictures(kind k, picture_size size)
{
    // Map nodes stay put when others are inserted, so references handed out earlier remain valid.
    static std::map<std::tuple<int, unsigned, unsigned>, picture_set> made;
    picture_set& set = made[{static_cast<int>(k), size.width, size.height}];
    // The lookup above inserts an empty set for a new key, so no pixels means it is still to be
    // filled.
    if (set.pixels.empty()) {
        for (unsigned i = 0; i < bench::variants; ++i) {
            set.pixels.push_back(bench::make_picture(k, size.width, size.height, i));
            set.pcx.push_back(pcx_encode_reference(set.pixels.back(), size.width));
            set.cif.push_back(cif_encode(set.pixels.back()));
            set.pixel_bytes += set.pixels.back().size();
            set.pcx_bytes += set.pcx.back().size();
            set.cif_bytes += set.cif.back().size();
        }
    }
    return set;
}

// Pixels processed, and how many bytes of code a pixel took in this set.
void account(benchmark::State& state, const picture_set& set, size_t code_bytes)
{
    // The pictures of a set are all the same size, so the division is exact: 65536 / 16 = 4096
    // bytes an iteration at 64 x 64.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(set.pixel_bytes / set.pixels.size()));
    state.counters["code_B/px"] = static_cast<double>(code_bytes) / static_cast<double>(set.pixel_bytes);
}

// The decoder is a template argument, so a decoder and its reference run through the same loop and
// each instance calls its own directly.
template <auto decode>
void pcx_decode_bench(benchmark::State& state, kind k, picture_size size)
{
    const picture_set& set = pictures(k, size);
    std::vector<uint8_t> out(size_t{size.width} * size.height);
    unsigned i = 0;
    for (auto _ : state) {
        byte_reader in(set.pcx[i]);
        decode(in, std::span<uint8_t>(out), size.width, size.width);
        // Nothing reads out, so without these two calls the compiler could drop the decoder's
        // writes as dead.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        i = (i + 1) % bench::variants;
    }
    account(state, set, set.pcx_bytes);
}

template <auto decode>
void cif_decode_bench(benchmark::State& state, kind k, picture_size size)
{
    const picture_set& set = pictures(k, size);
    std::vector<uint8_t> out(size_t{size.width} * size.height);
    unsigned i = 0;
    for (auto _ : state) {
        byte_reader in(set.cif[i]);
        decode(in, std::span<uint8_t>(out));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        i = (i + 1) % bench::variants;
    }
    account(state, set, set.cif_bytes);
}

void pcx_encode_reference_bench(benchmark::State& state, kind k, picture_size size)
{
    const picture_set& set = pictures(k, size);
    // A PCX byte of 0xC0 or more needs a count byte before it even when alone, so the worst case
    // is two bytes a pixel: 8192 at 64 x 64, plus 64 spare. The callback below writes without a
    // bounds check and relies on this.
    std::vector<uint8_t> out(2 * size_t{size.width} * size.height + 64);
    unsigned i = 0;
    for (auto _ : state) {
        uint8_t* o = out.data();
        pcx_encode_reference_to(set.pixels[i], size.width, [&](uint8_t b) { *o++ = b; });
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
        i = (i + 1) % bench::variants;
    }
    account(state, set, set.pcx_bytes);
}

void pcx_encode_bench(benchmark::State& state, kind k, picture_size size)
{
    const picture_set& set = pictures(k, size);
    std::vector<uint8_t> out(pcx_encode_bound(size_t{size.width} * size.height));
    unsigned i = 0;
    for (auto _ : state) {
        const size_t n = pcx_encode_into(set.pixels[i], size.width, out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
        i = (i + 1) % bench::variants;
    }
    // The code size reported is that of the reference encoder's output, counted when the set was
    // made, not the n returned above.
    account(state, set, set.pcx_bytes);
}

void cif_encode_bench(benchmark::State& state, kind k, picture_size size)
{
    const picture_set& set = pictures(k, size);
    std::vector<uint8_t> out(fen_rle_encode_bound(size_t{size.width} * size.height));
    unsigned i = 0;
    for (auto _ : state) {
        const size_t n = fen_rle_encode_into(set.pixels[i], out);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
        i = (i + 1) % bench::variants;
    }
    account(state, set, set.cif_bytes);
}

void cif_encode_reference_bench(benchmark::State& state, kind k, picture_size size)
{
    const picture_set& set = pictures(k, size);
    // Has to hold the longest output, since the callback below stores through o unchecked.
    std::vector<uint8_t> out(fen_rle_encode_bound(size_t{size.width} * size.height));
    unsigned i = 0;
    for (auto _ : state) {
        uint8_t* o = out.data();
        fen_rle_encode_reference_to(set.pixels[i], [&](uint8_t b) { *o++ = b; });
        benchmark::DoNotOptimize(o);
        benchmark::ClobberMemory();
        i = (i + 1) % bench::variants;
    }
    account(state, set, set.cif_bytes);
}

const kind kinds[] = {kind::photo, kind::noise, kind::flat, kind::high, kind::short_runs};
const picture_size sizes[] = {{64, 64}, {320, 200}, {340, 220}};

// Registers f once for each size and kind, under a name such as pcx_decode/photo/320x200. k and
// size are bound as the extra arguments f receives after the state.
template <class F>
void register_all(const char* name, F f)
{
    for (const picture_size size : sizes)
        for (const kind k : kinds) {
            const std::string full = std::string(name) + "/" + bench::kind_name(k) + "/" + std::to_string(size.width) +
                                     "x" + std::to_string(size.height);
            benchmark::RegisterBenchmark(full.c_str(), f, k, size);
        }
}

// Initialising this constant runs the lambda before main starts, so the benchmarks are registered
// by the time they are run. The value itself is not used.
const bool registered = [] {
    register_all("pcx_decode", pcx_decode_bench<pcx_decode>);
    register_all("pcx_decode_reference", pcx_decode_bench<pcx_decode_reference>);
    register_all("pcx_encode", pcx_encode_bench);
    register_all("pcx_encode_reference", pcx_encode_reference_bench);
    register_all("cif_decode", cif_decode_bench<fen_rle_decode>);
    register_all("cif_decode_reference", cif_decode_bench<fen_rle_decode_reference>);
    register_all("cif_encode", cif_encode_bench);
    register_all("cif_encode_reference", cif_encode_reference_bench);
    return true;
}();

}  // namespace
