#include "resampler.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "cpu_extensions.h"

namespace pitchengine {

// ---------------------------------------------------------------- FirFilter

FirFilter* FirFilter::create() {
    if (cpuExtensions() & CpuSse) return ::new FirFilterSSE();
    return ::new FirFilter();
}

void* FirFilter::operator new(std::size_t) {
    throw std::runtime_error("FirFilter: construct it with create()");
}

void FirFilter::operator delete(void* block) noexcept { ::operator delete(block); }

FirFilter::~FirFilter() { delete[] coefficients; }

FirFilterSSE::~FirFilterSSE() { std::free(sseBlock); }

int FirFilter::evaluate(float* dest, const float* src, unsigned frames, unsigned channels) const {
    if (frames < length) return 0;
    if (channels == 2) return filterStereo(dest, src, static_cast<int>(frames));
    return filterMono(dest, src, static_cast<int>(frames));
}

void FirFilter::setCoefficients(const float* coeffs, unsigned n, unsigned divFactor) {
    if (n % 8 != 0) throw std::runtime_error("FirFilter: length must be a multiple of 8");
    resultDivFactor = divFactor;
    lengthDiv8 = n / 8;
    length = n;
    resultDivider = std::ldexp(1.0f, static_cast<int>(divFactor));
    // The array is allocated once and reused: the coefficients are redesigned
    // on the audio thread whenever the rate changes. Only a longer filter
    // (never built by this library) needs a new one.
    if (coefficients == nullptr || n > coefficientCapacity) {
        delete[] coefficients;
        coefficients = nullptr;
        coefficients = new float[n];
        coefficientCapacity = n;
    }
    std::memcpy(coefficients, coeffs, sizeof(float) * n);
}

void FirFilterSSE::setCoefficients(const float* coeffs, unsigned n, unsigned divFactor) {
    FirFilter::setCoefficients(coeffs, n, divFactor);
    if (sseBlock == nullptr || n > sseCapacity) {
        std::free(sseBlock);
        sseBlock = std::malloc(sizeof(float) * (2 * std::size_t{n} + 4));
        if (sseBlock == nullptr) {
            sseCoefficients = nullptr;
            sseCapacity = 0;
            throw std::bad_alloc();
        }
        sseCapacity = n;
        auto address = reinterpret_cast<std::uintptr_t>(sseBlock);
        sseCoefficients = reinterpret_cast<float*>((address + 15u) & ~std::uintptr_t{15});
    }
    for (unsigned i = 0; i < n; ++i) {
        const float c = coeffs[i] / resultDivider;
        sseCoefficients[2 * i] = c;
        sseCoefficients[2 * i + 1] = c;
    }
}

namespace {

// The mono filter eight outputs at a time; see filterMono for the order.
// Returns the number of outputs written (a multiple of 8).
__attribute__((target("avx2"))) int filterMonoWide(float* dest, const float* src, const float* c,
                                                   int taps, int count, double scale) {
    const __m256d vscale = _mm256_set1_pd(scale);
    int j = 0;
    // Sixteen at a time: two independent sets of sums keep the adders busy while each waits
    // on its own chain. Every lane still adds in the order below.
    for (; j + 16 <= count; j += 16) {
        __m256d lo0 = _mm256_setzero_pd(), hi0 = _mm256_setzero_pd();
        __m256d lo1 = _mm256_setzero_pd(), hi1 = _mm256_setzero_pd();
        const float* s = src + j;
        for (int k = 0; k < taps; k += 4) {
            const __m256 c0 = _mm256_broadcast_ss(c + k), c1 = _mm256_broadcast_ss(c + k + 1);
            const __m256 c2 = _mm256_broadcast_ss(c + k + 2), c3 = _mm256_broadcast_ss(c + k + 3);
            __m256 g = _mm256_mul_ps(_mm256_loadu_ps(s + k), c0);
            __m256 h = _mm256_mul_ps(_mm256_loadu_ps(s + k + 8), c0);
            g = _mm256_add_ps(g, _mm256_mul_ps(_mm256_loadu_ps(s + k + 1), c1));
            h = _mm256_add_ps(h, _mm256_mul_ps(_mm256_loadu_ps(s + k + 9), c1));
            g = _mm256_add_ps(g, _mm256_mul_ps(_mm256_loadu_ps(s + k + 2), c2));
            h = _mm256_add_ps(h, _mm256_mul_ps(_mm256_loadu_ps(s + k + 10), c2));
            g = _mm256_add_ps(g, _mm256_mul_ps(_mm256_loadu_ps(s + k + 3), c3));
            h = _mm256_add_ps(h, _mm256_mul_ps(_mm256_loadu_ps(s + k + 11), c3));
            lo0 = _mm256_add_pd(lo0, _mm256_cvtps_pd(_mm256_castps256_ps128(g)));
            hi0 = _mm256_add_pd(hi0, _mm256_cvtps_pd(_mm256_extractf128_ps(g, 1)));
            lo1 = _mm256_add_pd(lo1, _mm256_cvtps_pd(_mm256_castps256_ps128(h)));
            hi1 = _mm256_add_pd(hi1, _mm256_cvtps_pd(_mm256_extractf128_ps(h, 1)));
        }
        _mm_storeu_ps(dest + j, _mm256_cvtpd_ps(_mm256_mul_pd(lo0, vscale)));
        _mm_storeu_ps(dest + j + 4, _mm256_cvtpd_ps(_mm256_mul_pd(hi0, vscale)));
        _mm_storeu_ps(dest + j + 8, _mm256_cvtpd_ps(_mm256_mul_pd(lo1, vscale)));
        _mm_storeu_ps(dest + j + 12, _mm256_cvtpd_ps(_mm256_mul_pd(hi1, vscale)));
    }
    for (; j + 8 <= count; j += 8) {
        __m256d lo = _mm256_setzero_pd();
        __m256d hi = _mm256_setzero_pd();
        const float* s = src + j;
        for (int k = 0; k < taps; k += 4) {
            __m256 g = _mm256_mul_ps(_mm256_loadu_ps(s + k), _mm256_broadcast_ss(c + k));
            g = _mm256_add_ps(
                g, _mm256_mul_ps(_mm256_loadu_ps(s + k + 1), _mm256_broadcast_ss(c + k + 1)));
            g = _mm256_add_ps(
                g, _mm256_mul_ps(_mm256_loadu_ps(s + k + 2), _mm256_broadcast_ss(c + k + 2)));
            g = _mm256_add_ps(
                g, _mm256_mul_ps(_mm256_loadu_ps(s + k + 3), _mm256_broadcast_ss(c + k + 3)));
            lo = _mm256_add_pd(lo, _mm256_cvtps_pd(_mm256_castps256_ps128(g)));
            hi = _mm256_add_pd(hi, _mm256_cvtps_pd(_mm256_extractf128_ps(g, 1)));
        }
        const __m128 outLo = _mm256_cvtpd_ps(_mm256_mul_pd(lo, vscale));
        const __m128 outHi = _mm256_cvtpd_ps(_mm256_mul_pd(hi, vscale));
        _mm_storeu_ps(dest + j, outLo);
        _mm_storeu_ps(dest + j + 4, outHi);
    }
    return j;
}

}  // namespace

// Four taps are summed in single precision, ((t0 + t1) + t2) + t3, and each
// group is added to a double sum. Four outputs run side by side in the
// vector lanes; every lane keeps exactly that order.
int FirFilter::filterMono(float* dest, const float* src, int frames) const {
    const int count = frames - static_cast<int>(length);
    const int taps = static_cast<int>(length);
    const float* c = coefficients;
    const double scale = 1.0 / resultDivider;
    int j = useWideVectors() ? filterMonoWide(dest, src, c, taps, count, scale) : 0;
    const __m128d vscale = _mm_set1_pd(scale);
    for (; j + 4 <= count; j += 4) {
        __m128d lo = _mm_setzero_pd();
        __m128d hi = _mm_setzero_pd();
        const float* s = src + j;
        for (int k = 0; k < taps; k += 4) {
            __m128 g = _mm_mul_ps(_mm_loadu_ps(s + k), _mm_set1_ps(c[k]));
            g = _mm_add_ps(g, _mm_mul_ps(_mm_loadu_ps(s + k + 1), _mm_set1_ps(c[k + 1])));
            g = _mm_add_ps(g, _mm_mul_ps(_mm_loadu_ps(s + k + 2), _mm_set1_ps(c[k + 2])));
            g = _mm_add_ps(g, _mm_mul_ps(_mm_loadu_ps(s + k + 3), _mm_set1_ps(c[k + 3])));
            lo = _mm_add_pd(lo, _mm_cvtps_pd(g));
            hi = _mm_add_pd(hi, _mm_cvtps_pd(_mm_movehl_ps(g, g)));
        }
        const __m128 outLo = _mm_cvtpd_ps(_mm_mul_pd(lo, vscale));
        const __m128 outHi = _mm_cvtpd_ps(_mm_mul_pd(hi, vscale));
        _mm_storeu_ps(dest + j, _mm_movelh_ps(outLo, outHi));
    }
    for (; j < count; ++j) {
        double sum = 0.0;
        const float* s = src + j;
        for (int k = 0; k < taps; k += 4) {
            const float g =
                ((s[k] * c[k] + s[k + 1] * c[k + 1]) + s[k + 2] * c[k + 2]) + s[k + 3] * c[k + 3];
            sum += static_cast<double>(g);
        }
        dest[j] = static_cast<float>(sum * scale);
    }
    return count;
}

int FirFilter::filterStereo(float* dest, const float* src, int frames) const {
    const int count = frames - static_cast<int>(length);
    const int taps = static_cast<int>(length);
    const float* c = coefficients;
    const double scale = 1.0 / resultDivider;
    for (int j = 0; j < count; ++j) {
        for (int ch = 0; ch < 2; ++ch) {
            double sum = 0.0;
            const float* s = src + 2 * j + ch;
            for (int k = 0; k < taps; k += 4) {
                const float g =
                    ((s[2 * k] * c[k] + s[2 * k + 2] * c[k + 1]) + s[2 * k + 4] * c[k + 2]) +
                    s[2 * k + 6] * c[k + 3];
                sum += static_cast<double>(g);
            }
            dest[2 * j + ch] = static_cast<float>(sum * scale);
        }
    }
    return count;
}

// Two output frames per step: the first accumulator takes the float quads
// starting at frames j + 2m, the second those at j + 1 + 2m, both against
// the coefficient pair (c[2m], c[2m], c[2m+1], c[2m+1]); each output
// channel is then lane k plus lane k + 2.
int FirFilterSSE::filterStereo(float* dest, const float* src, int frames) const {
    const int count = (frames - static_cast<int>(length)) & ~1;
    if (count <= 0) return 0;
    const int pairs = static_cast<int>(length) / 2;
    const float* c = sseCoefficients;
    int j = 0;
    // Two pairs of frames at a time, for independent dependency chains.
    for (; j + 4 <= count; j += 4) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        __m128 b0 = _mm_setzero_ps(), b1 = _mm_setzero_ps();
        const float* s = src + 2 * j;
        for (int m = 0; m < pairs; ++m) {
            const __m128 cv = _mm_load_ps(c + 4 * m);
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(s + 4 * m), cv));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(s + 4 * m + 2), cv));
            b0 = _mm_add_ps(b0, _mm_mul_ps(_mm_loadu_ps(s + 4 * m + 4), cv));
            b1 = _mm_add_ps(b1, _mm_mul_ps(_mm_loadu_ps(s + 4 * m + 6), cv));
        }
        _mm_storeu_ps(dest + 2 * j, _mm_add_ps(_mm_movelh_ps(a0, a1), _mm_movehl_ps(a1, a0)));
        _mm_storeu_ps(dest + 2 * j + 4, _mm_add_ps(_mm_movelh_ps(b0, b1), _mm_movehl_ps(b1, b0)));
    }
    for (; j < count; j += 2) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps();
        const float* s = src + 2 * j;
        for (int m = 0; m < pairs; ++m) {
            const __m128 cv = _mm_load_ps(c + 4 * m);
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(s + 4 * m), cv));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(s + 4 * m + 2), cv));
        }
        _mm_storeu_ps(dest + 2 * j, _mm_add_ps(_mm_movelh_ps(a0, a1), _mm_movehl_ps(a1, a0)));
    }
    return count;
}

// ---------------------------------------------------------- AntiAliasFilter

AntiAliasFilter::AntiAliasFilter(unsigned n) : fir(FirFilter::create()), length(n) {
    try {
        designCoefficients();
    } catch (...) {
        delete fir;
        throw;
    }
}

AntiAliasFilter::~AntiAliasFilter() { delete fir; }

void AntiAliasFilter::setCutoff(double c) {
    cutoff = c;
    designCoefficients();
}

void AntiAliasFilter::setLength(unsigned n) {
    length = n;
    designCoefficients();
}

void AntiAliasFilter::setDesign(AntiAliasDesign d) {
    design = d;
    designCoefficients();
}

void AntiAliasFilter::designCoefficients() {
    if (length != 32) throw std::runtime_error("Only the released 32-tap filter is supported");
    // This value of pi is part of the released coefficients; it differs from
    // the exact one in the ninth decimal.
    constexpr double P = 3.141592655357989;
    constexpr double windowStep = 0.1963495409598743;  // 2P / 32
    double work[32];
    float coeffs[32];
    const double fc2 = 2.0 * cutoff;
    const double wc = P * fc2;
    const double centre = design == AntiAliasDesign::CentreAtCutoff ? fc2 : 1.0;
    double sum = 0.0;
    for (int i = 0; i < 32; ++i) {
        const int n = i - 16;
        const double t = n * wc;
        const double h = t != 0.0 ? fc2 * std::sin(t) / t : centre;
        const double w = 0.54 + 0.46 * std::cos(n * windowStep);
        work[i] = w * h;
        sum += work[i];
    }
    const double scale = 16384.0 / sum;
    for (int i = 0; i < 32; ++i) {
        double x = work[i] * scale;
        x += x >= 0.0 ? 0.5 : -0.5;
        coeffs[i] = static_cast<float>(x);
    }
    fir->setCoefficients(coeffs, 32, 14);
}

// ---------------------------------------------------------------- Resampler

Resampler* Resampler::create() {
    ResamplerFloat* r = ::new ResamplerFloat();
    r->rate = 1.0f;
    r->phase = 0.0f;
    r->lastLeft = 0.0f;
    r->lastRight = 0.0f;
    try {
        r->antiAlias->setCutoff(0.5);
    } catch (...) {
        delete r;
        throw;
    }
    return r;
}

void* Resampler::operator new(std::size_t) {
    throw std::runtime_error("Resampler: construct it with create()");
}

void Resampler::operator delete(void* block) noexcept { ::operator delete(block); }

Resampler::Resampler() : antiAlias(std::make_unique<AntiAliasFilter>(32)) {
    outputPipe = &outputFifo;
}

Resampler::~Resampler() = default;

void Resampler::setRate(float r) {
    rate = r;
    const float c = r > 1.0f ? 0.5f / r : 0.5f * r;
    antiAlias->setCutoff(static_cast<double>(c));
}

void Resampler::setChannels(int n) {
    if (n == channels) return;
    channels = n;
    inputStore.setChannels(static_cast<unsigned>(n));
    filterTemp.setChannels(static_cast<unsigned>(n));
    outputFifo.setChannels(static_cast<unsigned>(n));
    resetState();
}

void Resampler::putFrames(const float* samples, unsigned n) { processSamples(samples, n); }

bool Resampler::isEmpty() const { return outputFifo.isEmpty() && inputStore.isEmpty(); }

void Resampler::clear() {
    outputFifo.clear();
    inputStore.clear();
}

void Resampler::restart() {
    outputFifo.clear();
    inputStore.clear();
    filterTemp.clear();
    resetState();
    useAntiAlias = true;
    setRate(1.0f);
}

void Resampler::processSamples(const float* src, unsigned n) {
    if (n == 0) return;
    const unsigned ch = static_cast<unsigned>(channels);
    if (!useAntiAlias) {
        float* out =
            outputFifo.writePtr(static_cast<unsigned>(static_cast<float>(n) / rate + 1.0f));
        const int produced = resample(out, src, static_cast<int>(n));
        outputFifo.putFrames(static_cast<unsigned>(produced));
        return;
    }
    if (rate < 1.0f) {
        // Lengthening: interpolate first, then filter the images away.
        float* store = inputStore.writePtr(
            static_cast<unsigned>(static_cast<double>(static_cast<float>(n) / rate) + 16.0));
        const int produced = resample(store, src, static_cast<int>(n));
        inputStore.putFrames(static_cast<unsigned>(produced));
        const unsigned held = inputStore.numFrames();
        float* out = outputFifo.writePtr(held);
        const int k = antiAlias->evaluate(out, inputStore.readPtr(), held, ch);
        outputFifo.putFrames(static_cast<unsigned>(k));
        inputStore.takeFrames(static_cast<unsigned>(k));
        return;
    }
    // Shortening: filter first so that the interpolation does not fold.
    inputStore.putFrames(src, n);
    const unsigned held = inputStore.numFrames();
    float* filtered = filterTemp.writePtr(held);
    const int k = antiAlias->evaluate(filtered, inputStore.readPtr(), held, ch);
    if (k == 0) return;
    inputStore.takeFrames(static_cast<unsigned>(k));
    float* out = outputFifo.writePtr(
        static_cast<unsigned>(static_cast<double>(static_cast<float>(n) / rate) + 16.0));
    const int produced = resample(out, filtered, k);
    outputFifo.putFrames(static_cast<unsigned>(produced));
}

// ----------------------------------------------------------- ResamplerFloat

void ResamplerFloat::resetState() {
    phase = 0.0f;
    lastLeft = 0.0f;
    lastRight = 0.0f;
}

namespace {

// The position p of the interpolation advances as p += step, and each time it passes 1 it drops
// by 1 and moves on one input frame. The drop is exact (p is at most 3 there), so the next
// position, fl((p - m) + step) after m drops, is also fl(w + (step - m)) with w the position
// before the drops; step - m is exact too for the m below `limit`. Computing it that way keeps
// the drops off the chain from one position to the next: one addition per output instead of
// an addition and a subtraction, with every position bit for bit the same.
struct Advance {
    explicit Advance(float step) : step(step) {
        limit = step >= 1.0f && step <= 2.0f ? 2 : (step >= 0.5f && step < 1.0f ? 1 : -1);
        minus[0] = step;
        minus[1] = step - 1.0f;
        minus[2] = step - 2.0f;
    }
    // The next position, given the position w before the drops, m drops and the result q.
    float next(float w, int m, float q) const { return m <= limit ? w + minus[m] : q + step; }

    float step;
    int limit;
    float minus[3];
};

}  // namespace

int ResamplerFloat::resampleMono(float* dest, const float* src, int n) {
    if (n == 0) return 0;
    int emitted = 0;
    float p = phase;
    const float step = rate;
    while (p <= 1.0f) {
        dest[emitted++] = (1.0f - p) * lastLeft + p * src[0];
        p += step;
    }
    p -= 1.0f;
    if (n > 1) {
        const Advance advance(step);
        int used = 0;
        float w = p;
        // While at least three input frames lie ahead, no output can reach the end of the
        // input, and a position of at most 3 drops at most twice: the drops are tested on w
        // itself (w - 1 and w - 2 are exact there, and equal to dropping 1 once or twice),
        // with nothing counted and checked in between. A position beyond that, or a second
        // drop the advance cannot take, goes on in the loop below from where this one left.
        if (advance.limit >= 1) {
            const float next0 = advance.minus[0], next1 = advance.minus[1],
                        next2 = advance.minus[2];
            while (used < n - 3) {
                float q = w, d = next0;
                if (w > 1.0f) {
                    if (w > 2.0f) {
                        if (!(w <= 3.0f) || advance.limit < 2) break;
                        q = w - 2.0f;
                        d = next2;
                        used += 2;
                    } else {
                        q = w - 1.0f;
                        d = next1;
                        ++used;
                    }
                }
                dest[emitted++] = (1.0f - q) * src[used] + q * src[used + 1];
                w += d;
            }
        }
        for (;;) {
            float q = w;
            int m = 0;
            bool done = false;
            while (q > 1.0f) {
                q -= 1.0f;
                ++m;
                ++used;
                if (used >= n - 1) {
                    done = true;
                    break;
                }
            }
            if (done) {
                p = q;
                break;
            }
            dest[emitted++] = (1.0f - q) * src[used] + q * src[used + 1];
            w = advance.next(w, m, q);
        }
    }
    lastLeft = src[n - 1];
    phase = p;
    return emitted;
}

int ResamplerFloat::resampleStereo(float* dest, const float* src, int n) {
    if (n == 0) return 0;
    int emitted = 0;
    float p = phase;
    const float step = rate;
    while (p <= 1.0f) {
        const float q = 1.0f - p;
        dest[2 * emitted] = q * lastLeft + p * src[0];
        dest[2 * emitted + 1] = q * lastRight + p * src[1];
        ++emitted;
        p += step;
    }
    p -= 1.0f;
    if (n > 1) {
        const Advance advance(step);
        int used = 0;
        float w = p;
        for (;;) {
            float q = w;
            int m = 0;
            bool done = false;
            while (q > 1.0f) {
                q -= 1.0f;
                ++m;
                ++used;
                if (used >= n - 1) {
                    done = true;
                    break;
                }
            }
            if (done) {
                p = q;
                break;
            }
            const float r = 1.0f - q;
            dest[2 * emitted] = r * src[2 * used] + q * src[2 * used + 2];
            dest[2 * emitted + 1] = r * src[2 * used + 1] + q * src[2 * used + 3];
            ++emitted;
            w = advance.next(w, m, q);
        }
    }
    lastLeft = src[2 * (n - 1)];
    lastRight = src[2 * (n - 1) + 1];
    phase = p;
    return emitted;
}

}  // namespace pitchengine
