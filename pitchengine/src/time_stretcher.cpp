/*
 * Changes the tempo of interleaved float audio by joining sequences cut from the input, each
 * placed where it best matches the end of the one before. Input enters through putFrames, and
 * processSamples then runs one cycle after another while inputFifo holds framesRequired frames,
 * leaving the result in outputFifo. A cycle weights the saved overlap into refBuffer, searches up
 * to seekFrames offsets for the highest correlation, cross-fades there, copies the middle and
 * saves the sequence's tail as the next overlap. The tempo shows in how many input frames are then
 * skipped. Lengths derive from one another, so the overlap has to be set before setTempo works out
 * the skip and the input needed.
 */
#include "time_stretcher.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "cpu_extensions.h"

namespace pitchengine {

namespace {

// Both overlap areas are sized once for the longest overlap the stream
// limits allow: 32 ms at 192000 Hz is 6144 stereo frames.
constexpr int maxOverlapFrames = 6144;
constexpr std::size_t overlapBytes = maxOverlapFrames * 2 * sizeof(float);  // 49152
// The 16 spare bytes let setOverlapLength round the start up to a 16-byte boundary, a move of at
// most 15 bytes, and still fit the longest overlap behind it.
constexpr std::size_t refBytes = overlapBytes + 16;                         // 49168

// Every search starts from this value and a candidate must exceed it, so offset 0 stands when none
// does. The misaligned value lies far below it, so a candidate that reports it can't be picked.
constexpr double noCorrelation = -2147483648.0;
constexpr double misalignedCorrelation = -1e50;

// Hierarchical search: a coarse scan, then ever finer steps around the best
// offset so far. Each row ends with 0.
constexpr int scanOffsets[4][24] = {
    {124, 186, 248, 310,  372,  434,  496,  558,  620,  682,  744,  806,
     868, 930, 992, 1054, 1116, 1178, 1240, 1302, 1364, 1426, 1488, 0},
    {-100, -75, -50, -25, 25, 50, 75, 100, 0},
    {-20, -15, -10, -5, 5, 10, 15, 20, 0},
    {-4, -3, -2, -1, 1, 2, 3, 4, 0}};

// Sixteen neighbouring mono candidates at once. Each candidate keeps its own
// double accumulator and adds its single-precision products in increasing
// sample order, exactly as the one-candidate correlation does; the vectors
// only run sixteen such sums side by side. The accumulators are values named
// one by one and stored one by one, never an array or a reference: the
// compiler keeps those in memory, and every step then waits on a store and a
// reload of its own sum.
inline __m128d addProductsLow(__m128d acc, __m128 products) {
    return _mm_add_pd(acc, _mm_cvtps_pd(products));
}

inline __m128d addProductsHigh(__m128d acc, __m128 products) {
    // The conversion widens only the two low lanes, so the two high ones are first moved down.
    return _mm_add_pd(acc, _mm_cvtps_pd(_mm_movehl_ps(products, products)));
}

// Writes results[k] for the candidate that starts k samples after `candidates`. The reads reach
// candidates[length + 14], fifteen samples past the last one a single candidate needs, so the
// caller must have a full block of sixteen offsets left.
inline void correlateMono16(const float* ref, const float* candidates, int length,
                            double* results) {
    __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    // Sample 0 is left out because buildReference gives it weight 0.
    for (int i = 1; i < length; ++i) {
        const __m128 r = _mm_set1_ps(ref[i]);
        // Lane k of the sixteen floats from here is sample i of candidate k, so one reference
        // value serves them all.
        const float* c = candidates + i;
        const __m128 p0 = _mm_mul_ps(_mm_loadu_ps(c), r);
        const __m128 p1 = _mm_mul_ps(_mm_loadu_ps(c + 4), r);
        const __m128 p2 = _mm_mul_ps(_mm_loadu_ps(c + 8), r);
        const __m128 p3 = _mm_mul_ps(_mm_loadu_ps(c + 12), r);
        a0 = addProductsLow(a0, p0);
        a1 = addProductsHigh(a1, p0);
        a2 = addProductsLow(a2, p1);
        a3 = addProductsHigh(a3, p1);
        a4 = addProductsLow(a4, p2);
        a5 = addProductsHigh(a5, p2);
        a6 = addProductsLow(a6, p3);
        a7 = addProductsHigh(a7, p3);
    }
    _mm_storeu_pd(results, a0);
    _mm_storeu_pd(results + 2, a1);
    _mm_storeu_pd(results + 4, a2);
    _mm_storeu_pd(results + 6, a3);
    _mm_storeu_pd(results + 8, a4);
    _mm_storeu_pd(results + 10, a5);
    _mm_storeu_pd(results + 12, a6);
    _mm_storeu_pd(results + 14, a7);
}

// Four products made in single precision and widened to four doubles in one
// step, added to one accumulator.
__attribute__((target("avx2"))) inline __m256d addProductsWide(__m256d acc, const float* c,
                                                               __m128 r) {
    // The product is rounded to single precision before it is widened. A fused multiply-add on
    // doubles would round differently and could make another offset win than the scalar path
    // picks.
    return _mm256_add_pd(acc, _mm256_cvtps_pd(_mm_mul_ps(_mm_loadu_ps(c), r)));
}

// The same, thirty-two candidates at a time: each of the eight accumulators
// takes one vector add per sample.
__attribute__((target("avx2"))) void correlateMono32Wide(const float* ref, const float* candidates,
                                                         int length, double* results) {
    // Each accumulator holds four neighbouring candidates: a0 has offsets 0 to 3, a7 has 28 to 31.
    // The reads reach candidates[length + 30], so thirty-two offsets must be left in the seek
    // window.
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
    for (int i = 1; i < length; ++i) {
        const __m128 r = _mm_broadcast_ss(ref + i);
        const float* c = candidates + i;
        a0 = addProductsWide(a0, c, r);
        a1 = addProductsWide(a1, c + 4, r);
        a2 = addProductsWide(a2, c + 8, r);
        a3 = addProductsWide(a3, c + 12, r);
        a4 = addProductsWide(a4, c + 16, r);
        a5 = addProductsWide(a5, c + 20, r);
        a6 = addProductsWide(a6, c + 24, r);
        a7 = addProductsWide(a7, c + 28, r);
    }
    _mm256_storeu_pd(results, a0);
    _mm256_storeu_pd(results + 4, a1);
    _mm256_storeu_pd(results + 8, a2);
    _mm256_storeu_pd(results + 12, a3);
    _mm256_storeu_pd(results + 16, a4);
    _mm256_storeu_pd(results + 20, a5);
    _mm256_storeu_pd(results + 24, a6);
    _mm256_storeu_pd(results + 28, a7);
}

// Four mono candidates anywhere in the input, side by side (independent sums
// in the same order as correlateMono).
inline void correlateMono4(const float* ref, const float* c0, const float* c1, const float* c2,
                           const float* c3, int length, double* results) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (int i = 1; i < length; ++i) {
        const float r = ref[i];
        s0 += static_cast<double>(r * c0[i]);
        s1 += static_cast<double>(r * c1[i]);
        s2 += static_cast<double>(r * c2[i]);
        s3 += static_cast<double>(r * c3[i]);
    }
    results[0] = s0;
    results[1] = s1;
    results[2] = s2;
    results[3] = s3;
}

// Eight mono candidates anywhere in the input, four samples at a time: the
// products are made for four samples of one candidate, turned into four
// candidates of one sample, widened and added sample by sample, so each
// candidate's sum runs in the same order as correlateMono.
__attribute__((target("avx2"))) void correlateMono8Wide(const float* ref, const float* const* c,
                                                        int length, double* results) {
    // The target attribute lets this function use AVX2 instructions whatever the rest of the file
    // is built for, so callers must check useWideVectors() first.
    __m256d low = _mm256_setzero_pd(), high = low;  // candidates 0-3 and 4-7
    int i = 1;
    // Starting at 1, a length of 352 gives 87 blocks that cover samples 1 to 348; the loop at the
    // end adds 349, 350 and 351.
    for (; i + 4 <= length; i += 4) {
        const __m128 r = _mm_loadu_ps(ref + i);
        __m128 p0 = _mm_mul_ps(_mm_loadu_ps(c[0] + i), r);
        __m128 p1 = _mm_mul_ps(_mm_loadu_ps(c[1] + i), r);
        __m128 p2 = _mm_mul_ps(_mm_loadu_ps(c[2] + i), r);
        __m128 p3 = _mm_mul_ps(_mm_loadu_ps(c[3] + i), r);
        __m128 p4 = _mm_mul_ps(_mm_loadu_ps(c[4] + i), r);
        __m128 p5 = _mm_mul_ps(_mm_loadu_ps(c[5] + i), r);
        __m128 p6 = _mm_mul_ps(_mm_loadu_ps(c[6] + i), r);
        __m128 p7 = _mm_mul_ps(_mm_loadu_ps(c[7] + i), r);
        // After the transposition p0 holds sample i of candidates 0 to 3, p1 holds sample i + 1
        // and so on; p4 to p7 do the same for candidates 4 to 7.
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _MM_TRANSPOSE4_PS(p4, p5, p6, p7);
        // The additions go from p0 to p3 and from p4 to p7 because that is increasing sample
        // order. Adding the vectors to each other first would change the rounding.
        low = _mm256_add_pd(low, _mm256_cvtps_pd(p0));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(p4));
        low = _mm256_add_pd(low, _mm256_cvtps_pd(p1));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(p5));
        low = _mm256_add_pd(low, _mm256_cvtps_pd(p2));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(p6));
        low = _mm256_add_pd(low, _mm256_cvtps_pd(p3));
        high = _mm256_add_pd(high, _mm256_cvtps_pd(p7));
    }
    // The sums so far go to results, and the remaining samples are added to them there.
    _mm256_storeu_pd(results, low);
    _mm256_storeu_pd(results + 4, high);
    for (; i < length; ++i) {
        const float r = ref[i];
        for (int k = 0; k < 8; ++k) results[k] += static_cast<double>(r * c[k][i]);
    }
}

}  // namespace

// Picks the SSE variant when the processor has it. The global ::new is needed because the class's
// own operator new throws.
TimeStretcher* TimeStretcher::create() {
    if (cpuExtensions() & CpuSse) return ::new TimeStretcherSSE();
    return ::new TimeStretcher();
}

void* TimeStretcher::operator new(std::size_t) {
    throw std::runtime_error("TimeStretcher: construct it with create()");
}

// Returns the block to the global heap, where create() took it from with ::new.
void TimeStretcher::operator delete(void* block) noexcept { ::operator delete(block); }

TimeStretcher::TimeStretcher() {
    outputPipe = &outputFifo;
    // The overlap length comes first because setTempo uses it for the shortest sequence, the skip
    // and the input needed.
    computeOverlapLength(overlapMs);
    setTempo(tempo);
}

// refBlock is the pointer calloc returned. refBuffer is only an aligned address inside it and must
// not be freed.
TimeStretcher::~TimeStretcher() {
    std::free(overlapBuffer);
    std::free(refBlock);
}

TimeStretcherSSE::~TimeStretcherSSE() = default;

// Each search calls this once after its last candidate; here there is nothing to reset.
void TimeStretcher::resetCorrelation() {}

// Turns tempo into lengths where these are automatic: slower tempos get longer sequences and seek
// windows. Tempo 1 gives 100 ms and 22 ms, tempo 0.5 gives 125 ms and 25 ms, tempo 2 gives 50 ms
// and 15 ms; beyond these two tempos the values stay at those ends. At 44100 Hz, 100 ms and 22 ms
// become 4410 and 970 frames.
void TimeStretcher::updateAutoLengths() {
    const double t = tempo;
    if (autoSequence) {
        const double x = 150.0 - 50.0 * t;
        sequenceMs = x < 50.0 ? 50 : static_cast<int>(std::min(x, 125.0) + 0.5);
    }
    if (autoSeekWindow) {
        const double y = 28.333333333333332 - 6.666666666666667 * t;
        seekWindowMs = y < 15.0 ? 15 : static_cast<int>(std::min(y, 25.0) + 0.5);
    }
    sequenceFrames = sampleRate * sequenceMs / 1000;
    seekFrames = sampleRate * seekWindowMs / 1000;
    // A sequence must hold two overlaps: the cross-fade at its head and the
    // overlap saved from its tail. With less, each cycle would emit a whole
    // overlap while consuming only tempo x (sequence - overlap) frames, so
    // the output would outgrow the input until its FIFO overflowed, and a
    // sequence below one overlap would read before the candidate.
    sequenceFrames = std::max(sequenceFrames, 2 * overlapLength);
}

void TimeStretcher::computeOverlapLength(int ms) {
    // Below 16 frames' worth of time the overlap is 16 frames; otherwise it is rounded down to a
    // multiple of 8, since the SSE stereo correlation works in steps of eight frames. At 44100 Hz,
    // 10 ms is 441 frames and becomes 440.
    int frames = sampleRate * ms < 16000 ? 16 : (sampleRate * ms / 1000) & ~7;
    setOverlapLength(frames);
}

// The first growth allocates both areas at their full size, so later changes of length allocate
// nothing; `frames` must therefore not exceed maxOverlapFrames. Growth also drops the saved
// overlap, which would be too short for the new length. An equal or shorter length keeps it.
void TimeStretcher::setOverlapLength(int frames) {
    const int previous = overlapLength;
    overlapLength = frames;
    if (frames > previous) {
        if (overlapBuffer == nullptr) {
            overlapBuffer = static_cast<float*>(std::calloc(1, overlapBytes));
            refBlock = std::calloc(1, refBytes);
            if (overlapBuffer == nullptr || refBlock == nullptr) {
                // Whichever allocation succeeded is released here, because a constructor that
                // throws doesn't run its destructor. The null pointers let a later call try again.
                std::free(overlapBuffer);
                std::free(refBlock);
                overlapBuffer = nullptr;
                refBlock = nullptr;
                throw std::bad_alloc();
            }
        }
        std::memset(overlapBuffer, 0, sizeof(float) * 2 * static_cast<std::size_t>(overlapLength));
        overlapFilled = false;
        auto address = reinterpret_cast<std::uintptr_t>(refBlock);
        // The SSE correlation reads this buffer with aligned loads, which need a 16-byte boundary.
        refBuffer = reinterpret_cast<float*>((address + 15u) & ~std::uintptr_t{15});
    }
}

// A rate or overlap of zero or less keeps the present value, whereas a sequence or seek window of
// zero or less switches that length to automatic.
void TimeStretcher::setParameters(int rate, int seq, int seek, int ovl) {
    if (rate > 0) sampleRate = rate;
    if (ovl > 0) overlapMs = ovl;
    if (seq > 0) {
        sequenceMs = seq;
        autoSequence = false;
    } else {
        autoSequence = true;
    }
    if (seek > 0) {
        seekWindowMs = seek;
        autoSeekWindow = false;
    } else {
        autoSeekWindow = true;
    }
    updateAutoLengths();
    computeOverlapLength(overlapMs);
    // Repeats the length calculation, since the call above still used the previous overlap for the
    // minimum sequence, and then renews the skip and the input needed.
    setTempo(tempo);
}

// Null pointers are skipped. An automatic length is reported as 0, which setParameters reads as
// automatic again, so the values can be passed back unchanged.
void TimeStretcher::getParameters(int* rate, int* seq, int* seek, int* ovl) const {
    if (rate) *rate = sampleRate;
    if (seq) *seq = autoSequence ? 0 : sequenceMs;
    if (seek) *seek = autoSeekWindow ? 0 : seekWindowMs;
    if (ovl) *ovl = overlapMs;
}

void TimeStretcher::setTempo(float t) {
    tempo = t;
    updateAutoLengths();
    // A cycle emits sequenceFrames - overlapLength frames, and consuming tempo times as many sets
    // the speed. At 44100 Hz with an overlap of 440 frames, tempo 1 skips 4410 - 440 = 3970
    // frames, and tempo 2 skips 2 x (2205 - 440) = 3530 for 1765 emitted.
    skipPerSequence = t * static_cast<float>(sequenceFrames - overlapLength);
    skipFraction = 0.0f;
    const int intSkip = static_cast<int>(skipPerSequence + 0.5);
    // Enough input for a whole sequence at the last offset, and for the skip that follows. In the
    // same example tempo 1 needs 970 + 4410 = 5380 frames; tempo 2 needs 661 + 3530 + 440 = 4631,
    // because there the skip reaches further than the sequence.
    framesRequired = seekFrames + std::max(intSkip + overlapLength, sequenceFrames);
}

void TimeStretcher::setChannels(int n) {
    if (n == channels) return;
    channels = n;
    // The FIFOs keep their floats and count them anew: 100 mono frames become 50 stereo frames.
    inputFifo.setChannels(static_cast<unsigned>(n));
    outputFifo.setChannels(static_cast<unsigned>(n));
}

void TimeStretcher::putFrames(const float* samples, unsigned n) {
    inputFifo.putFrames(samples, n);
    processSamples();
}

// Drops the held audio, finished output included, but keeps tempo, lengths and the skip fraction.
void TimeStretcher::clear() {
    outputFifo.clear();
    inputFifo.clear();
    clearOverlapBuffer();
}

// Brings a used object back to its starting values and then applies `rate`, reusing the areas
// already allocated. The channel count stays as it is.
void TimeStretcher::restart(int rate) {
    inputFifo.clear();
    outputFifo.clear();
    std::memset(overlapBuffer, 0, overlapBytes);
    std::memset(refBlock, 0, refBytes);
    overlapFilled = false;
    tempo = 1.0f;
    sampleRate = 44100;
    sequenceMs = 100;
    seekWindowMs = 22;
    overlapMs = NORVEL_PITCH_DEFAULT_OVERLAP_MS;
    autoSequence = true;
    autoSeekWindow = true;
    quickSeek = false;
    sequenceFrames = 4410;
    seekFrames = 970;
    // With 0 here, the next setOverlapLength counts as growth and takes the path that prepares the
    // buffers.
    overlapLength = 0;
    skipPerSequence = 0.0f;
    skipFraction = 0.0f;
    framesRequired = 0;
    // The same steps as construction followed by the stream's set-up.
    computeOverlapLength(overlapMs);
    setTempo(tempo);
    setParameters(rate, -1, -1, -1);
}

// Frames already in outputFifo stay available. The next input fills the overlap afresh, so it
// isn't cross-faded with audio from before the call.
void TimeStretcher::clearInput() {
    inputFifo.clear();
    clearOverlapBuffer();
}

void TimeStretcher::clearOverlapBuffer() {
    if (overlapFilled) {
        std::memset(overlapBuffer, 0, sizeof(float) * 2 * static_cast<std::size_t>(overlapLength));
        overlapFilled = false;
    }
}

void TimeStretcher::processSamples() {
    const std::size_t ch = static_cast<std::size_t>(channels);
    const std::size_t overlapFloats = ch * static_cast<std::size_t>(overlapLength);
    // The first overlap is taken from the head of the input. It isn't emitted at once but fades
    // out in the first cycle's cross-fade; with too little input it waits for a later call.
    if (!overlapFilled) {
        if (inputFifo.numFrames() < static_cast<unsigned>(overlapLength)) return;
        std::memcpy(overlapBuffer, inputFifo.readPtr(), overlapFloats * sizeof(float));
        inputFifo.takeFrames(static_cast<unsigned>(overlapLength));
        overlapFilled = true;
    }
    while (inputFifo.numFrames() >= static_cast<unsigned>(framesRequired)) {
        const float* in = inputFifo.readPtr();
        const int offset = findBestOffset(in);
        const float* candidate = in + ch * static_cast<std::size_t>(offset);

        // Room is reserved first, the cross-fade writes straight into it, and putFrames(n) then
        // commits the frames.
        float* out = outputFifo.writePtr(static_cast<unsigned>(overlapLength));
        if (channels == 2) {
            crossfadeStereo(out, candidate);
        } else {
            crossfadeMono(out, candidate);
        }
        outputFifo.putFrames(static_cast<unsigned>(overlapLength));

        // What lies between the cross-faded head and the saved tail goes out unchanged: 4410 - 2 x
        // 440 = 3530 frames. The tail isn't emitted now, as the next cycle blends it with its own
        // candidate.
        const int middle = sequenceFrames - 2 * overlapLength;
        if (middle > 0) {
            outputFifo.putFrames(candidate + overlapFloats, static_cast<unsigned>(middle));
        }

        // `candidate` points into inputFifo, so the tail has to be copied before takeFrames gives
        // those frames up.
        std::memcpy(overlapBuffer,
                    candidate + ch * static_cast<std::size_t>(sequenceFrames - overlapLength),
                    overlapFloats * sizeof(float));
        overlapFilled = true;

        // Only whole frames can be skipped, so the remainder is carried over. A skip of 100.4
        // takes 100, 100 and then 101 frames, which keeps the average tempo right.
        const float s = skipFraction + skipPerSequence;
        const int skip = static_cast<int>(s);
        skipFraction = s - static_cast<float>(skip);
        inputFifo.takeFrames(static_cast<unsigned>(skip));
    }
}

// Weights the saved overlap with i x (length - i), which is 0 at the first frame and largest in
// the middle: for length 16, frame 1 gets 15 and frame 8 gets 64. The middle, where both signals
// are clearly heard in the cross-fade, thus counts most. It must run before each search because
// every cycle saves a new overlap.
void TimeStretcher::buildReference() {
    const int length = overlapLength;
    if (channels == 2) {
        for (int i = 0; i < length; ++i) {
            const float w = static_cast<float>(i) * static_cast<float>(length - i);
            refBuffer[2 * i] = overlapBuffer[2 * i] * w;
            refBuffer[2 * i + 1] = overlapBuffer[2 * i + 1] * w;
        }
    } else {
        for (int i = 0; i < length; ++i) {
            const float w = static_cast<float>(i) * static_cast<float>(length - i);
            refBuffer[i] = overlapBuffer[i] * w;
        }
    }
}

int TimeStretcher::findBestOffset(const float* in) {
    if (channels == 2) {
        return quickSeek ? findBestOffsetStereoQuick(in) : findBestOffsetStereo(in);
    }
    return quickSeek ? findBestOffsetMonoQuick(in) : findBestOffsetMono(in);
}

// Products are single precision and the sum is double, added in sample order. The vector versions
// keep to this, so which of them runs doesn't change the chosen offset.
double TimeStretcher::correlateMono(const float* ref, const float* candidate) const {
    double sum = 0.0;
    for (int i = 1; i < overlapLength; ++i) sum += static_cast<double>(ref[i] * candidate[i]);
    return sum;
}

// Takes candidates at any address, unlike the SSE override, and sums in double precision.
double TimeStretcher::correlateStereo(const float* ref, const float* candidate) const {
    double sum = 0.0;
    for (int i = 1; i < overlapLength; ++i) {
        const float pair = ref[2 * i] * candidate[2 * i] + ref[2 * i + 1] * candidate[2 * i + 1];
        sum += static_cast<double>(pair);
    }
    return sum;
}

double TimeStretcherSSE::correlateStereo(const float* ref, const float* candidate) const {
    // Aligned loads need a 16-byte boundary and a stereo frame is 8 bytes, so at best every second
    // offset qualifies. The others lose to any real candidate.
    if ((reinterpret_cast<std::uintptr_t>(candidate) & 15u) != 0) return misalignedCorrelation;
    __m128 acc = _mm_setzero_ps();
    // Each step covers eight stereo frames, or sixteen floats. No remainder loop follows, so
    // overlapLength must be a multiple of 8, as computeOverlapLength makes it.
    const int steps = overlapLength / 8;
    for (int s = 0; s < steps; ++s) {
        const float* r = ref + 16 * s;
        const float* c = candidate + 16 * s;
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(r), _mm_load_ps(c)));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(r + 4), _mm_load_ps(c + 4)));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(r + 8), _mm_load_ps(c + 8)));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(r + 12), _mm_load_ps(c + 12)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    return static_cast<double>(((lanes[0] + lanes[1]) + lanes[2]) + lanes[3]);
}

// Correlates a list of scattered offsets, writing results[k] for offsets[k]. Offsets are in
// samples, so this serves mono only.
void TimeStretcher::correlateMonoCandidates(const float* in, const int* offsets, int count,
                                            double* results) const {
    int k = 0;
    if (useWideVectors()) {
        // Eight at a time; a last short group repeats its final candidate and
        // keeps only the results it asked for.
        for (; k < count; k += 8) {
            const float* group[8];
            // With 23 candidates the third group has seven of its own, and the index limit fills
            // the eighth place with the last one again.
            for (int j = 0; j < 8; ++j) group[j] = in + offsets[std::min(k + j, count - 1)];
            double sums[8];
            correlateMono8Wide(refBuffer, group, overlapLength, sums);
            // The sums pass through a local array so that nothing is written behind results[count
            // - 1].
            std::copy_n(sums, std::min(8, count - k), results + k);
        }
        return;
    }
    for (; k + 4 <= count; k += 4) {
        correlateMono4(refBuffer, in + offsets[k], in + offsets[k + 1], in + offsets[k + 2],
                       in + offsets[k + 3], overlapLength, results + k);
    }
    for (; k < count; ++k) results[k] = correlateMono(refBuffer, in + offsets[k]);
}

// Tries every offset in the seek window, in the widest blocks that still fit. For 970 offsets the
// wide path does 30 blocks of 32 and then ten single ones; without it, 60 blocks of 16 cover the
// same 960.
int TimeStretcher::findBestOffsetMono(const float* in) {
    buildReference();
    double best = noCorrelation;
    int bestOffset = 0;
    int offset = 0;
    double corr[32];
    if (useWideVectors()) {
        for (; offset + 32 <= seekFrames; offset += 32) {
            correlateMono32Wide(refBuffer, in + offset, overlapLength, corr);
            for (int k = 0; k < 32; ++k) {
                // The strict comparison keeps the earliest of equal candidates. On silence each
                // sum is 0, so offset 0 wins.
                if (corr[k] > best) {
                    best = corr[k];
                    bestOffset = offset + k;
                }
            }
        }
    }
    for (; offset + 16 <= seekFrames; offset += 16) {
        correlateMono16(refBuffer, in + offset, overlapLength, corr);
        for (int k = 0; k < 16; ++k) {
            if (corr[k] > best) {
                best = corr[k];
                bestOffset = offset + k;
            }
        }
    }
    for (; offset < seekFrames; ++offset) {
        const double c = correlateMono(refBuffer, in + offset);
        if (c > best) {
            best = c;
            bestOffset = offset;
        }
    }
    resetCorrelation();
    return bestOffset;
}

int TimeStretcher::findBestOffsetStereo(const float* in) {
    buildReference();
    double best = noCorrelation;
    int bestOffset = 0;
    for (int offset = 0; offset < seekFrames; ++offset) {
        const double c = correlateStereo(refBuffer, in + 2 * offset);
        if (c > best) {
            best = c;
            bestOffset = offset;
        }
    }
    resetCorrelation();
    return bestOffset;
}

// Tests a few offsets per row instead of the whole window: for 970 offsets at most 14 + 8 + 8 + 8
// = 38. Best value and offset carry over from row to row, so a finer pass can only improve on the
// coarser one. Offset 0 isn't in the coarse row but remains the answer if nothing beats the
// starting value.
int TimeStretcher::quickSearch(const float* in, bool stereo) {
    buildReference();
    double best = noCorrelation;
    int bestOffset = 0;
    int base = 0;
    int candidates[24];
    double corr[24];
    for (const auto& row : scanOffsets) {
        int count = 0;
        for (int j = 0; row[j] != 0; ++j) {
            const int candidate = base + row[j];
            // Each row ascends, so once one candidate reaches the end of the window the rest would
            // too.
            if (candidate >= seekFrames) break;
            // The finer passes step back from the best offset; there is no
            // input before the first held frame, so such candidates drop out.
            if (candidate < 0) continue;
            candidates[count++] = candidate;
        }
        if (stereo) {
            for (int k = 0; k < count; ++k) {
                corr[k] = correlateStereo(refBuffer, in + 2 * candidates[k]);
            }
        } else {
            correlateMonoCandidates(in, candidates, count, corr);
        }
        for (int k = 0; k < count; ++k) {
            if (corr[k] > best) {
                best = corr[k];
                bestOffset = candidates[k];
            }
        }
        // The centre moves only after the whole row is compared. If the coarse row picks 434, the
        // next one tries 334 to 534 in steps of 25.
        base = bestOffset;
    }
    resetCorrelation();
    return bestOffset;
}

int TimeStretcher::findBestOffsetStereoQuick(const float* in) { return quickSearch(in, true); }

int TimeStretcher::findBestOffsetMonoQuick(const float* in) { return quickSearch(in, false); }

// Fades linearly from the saved overlap to the candidate. With length 16, frame 0 is purely the
// old signal and frame 4 is 12/16 old and 4/16 new; the frame after the fade is the candidate at
// full weight, so the copied middle joins on.
void TimeStretcher::crossfadeMono(float* out, const float* in) const {
    const int length = overlapLength;
    const float fl = static_cast<float>(length);
    for (int i = 0; i < length; ++i) {
        out[i] =
            (in[i] * static_cast<float>(i) + overlapBuffer[i] * static_cast<float>(length - i)) /
            fl;
    }
}

void TimeStretcher::crossfadeStereo(float* out, const float* in) const {
    const int length = overlapLength;
    // One reciprocal replaces a division per sample. Both channels of a frame share the same two
    // weights, which keeps the stereo balance through the fade.
    const float scale = 1.0f / static_cast<float>(length);
    for (int i = 0; i < length; ++i) {
        const float a = static_cast<float>(length - i) * scale;
        const float b = static_cast<float>(i) * scale;
        out[2 * i] = in[2 * i] * b + overlapBuffer[2 * i] * a;
        out[2 * i + 1] = in[2 * i + 1] * b + overlapBuffer[2 * i + 1] * a;
    }
}

}  // namespace pitchengine
