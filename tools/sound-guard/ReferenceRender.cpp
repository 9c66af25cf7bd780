/*
 * Packs renders into a compact byte stream and reads them back. Samples become whole multiples of
 * a fixed step, each is predicted from the two before it, and the residuals are Rice coded in
 * blocks with a parameter of their own. decode undoes these steps in reverse order and has to stay
 * in step with encode, since the stream holds no block lengths or markers. The file functions wrap
 * both and report failure as text.
 */
#include "ReferenceRender.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
    constexpr char magic[4] { 'V', 'G', 'R', 'R' };
    // decode accepts this number only, so a change of layout needs a new one.
    constexpr uint32_t version = 1;
    // Five fields of four bytes: magic, version, sample rate, channels, frames.
    constexpr int headerBytes = 20;
    // Part of the format though not stored: with another length, decode would look for the block
    // parameters in the wrong places.
    constexpr int blockLength = 256;
    constexpr int parameterBits = 6;
    constexpr int maxParameter = 40;   // zigzag residuals stay below 2^36

    // Rounds to the nearest step. The range check comes first because NaN, infinity or a huge
    // value has no usable integer result.
    int64_t quantiseSample (float x)
    {
        if (! std::isfinite (x) || std::abs (x) >= ReferenceRender::largestMagnitude)
            throw std::invalid_argument ("a sample cannot be stored: " + std::to_string (x));

        return (int64_t) std::llround ((double) x / ReferenceRender::quantisationStep);
    }

    // Maps signed to unsigned so that small magnitudes stay small: 0, -1, 1, -2, 2 become 0, 1, 2,
    // 3, 4. Adding 1 before negating keeps the lowest int64_t from overflowing.
    uint64_t zigzag (int64_t v) noexcept { return v >= 0 ? (uint64_t) v << 1 : (((uint64_t) -(v + 1)) << 1) | 1u; }
    int64_t unzigzag (uint64_t u) noexcept { return (u & 1u) == 0 ? (int64_t) (u >> 1) : -(int64_t) (u >> 1) - 1; }

    // Appends bits, highest first, to a vector it does not own, starting in a new byte after what
    // is already there. Unused bits of the last byte stay zero.
    class BitWriter
    {
    public:
        explicit BitWriter (std::vector<uint8_t>& bytesIn) : bytes (bytesIn) {}

        void write (uint64_t value, int bits)
        {
            for (int b = bits - 1; b >= 0; --b)
                writeBit (((value >> b) & 1u) != 0);
        }

        void writeUnary (uint64_t quotient)
        {
            for (uint64_t i = 0; i < quotient; ++i)
                writeBit (true);

            writeBit (false);
        }

    private:
        void writeBit (bool bit)
        {
            if (used == 0)
                bytes.push_back (0);

            if (bit)
                bytes.back() = (uint8_t) (bytes.back() | (0x80u >> used));

            used = (used + 1) & 7;
        }

        std::vector<uint8_t>& bytes;
        int used = 0;
    };

    // Reads bits in the order BitWriter wrote them. The data is not copied and must outlive the
    // reader; a read past the end returns false.
    class BitReader
    {
    public:
        BitReader (const uint8_t* dataIn, size_t sizeIn) : data (dataIn), size (sizeIn) {}

        bool read (int bits, uint64_t& value)
        {
            value = 0;

            for (int b = 0; b < bits; ++b)
            {
                bool bit = false;

                if (! readBit (bit))
                    return false;

                value = (value << 1) | (bit ? 1u : 0u);
            }

            return true;
        }

        /** A unary quotient; false past the end or when it exceeds limit. */
        bool readUnary (uint64_t limit, uint64_t& quotient)
        {
            quotient = 0;

            for (;;)
            {
                bool bit = false;

                if (! readBit (bit))
                    return false;

                if (! bit)
                    return true;

                // A quotient equal to limit still passes. The limit ends a long run of ones in
                // damaged data early.
                if (++quotient > limit)
                    return false;
            }
        }

        /** Bytes started so far. */
        size_t bytesUsed() const noexcept { return (position + 7) / 8; }

    private:
        bool readBit (bool& bit)
        {
            if (position / 8 >= size)
                return false;

            bit = (((unsigned) data[position / 8] >> (7 - position % 8)) & 1u) != 0;
            ++position;
            return true;
        }

        const uint8_t* data;
        size_t size;
        size_t position = 0;
    };

    // Lowest byte first, whatever the byte order of the machine.
    void writeU32 (std::vector<uint8_t>& bytes, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back ((uint8_t) (v >> (8 * i)));
    }

    uint32_t readU32 (const uint8_t* p) noexcept
    {
        return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    }

    /** The Rice parameter with the fewest bits for values. */
    int bestParameter (const uint64_t* values, int count) noexcept
    {
        auto best = 0;
        auto bestBits = ~(uint64_t) 0;

        for (int k = 0; k <= maxParameter; ++k)
        {
            uint64_t bits = 0;

            // A value costs its quotient in ones, a closing zero and k low bits. For 9, k = 0
            // costs 10 bits and k = 2 costs 2 + 1 + 2 = 5.
            for (int i = 0; i < count; ++i)
                bits += (values[i] >> k) + 1 + (uint64_t) k;

            // On a tie the smaller k stays.
            if (bits < bestBits)
            {
                bestBits = bits;
                best = k;
            }
        }

        return best;
    }
}

// Gives the values a render has after encode and decode, because it uses the same rounding and
// step; throws std::invalid_argument for a sample that cannot be stored.
juce::AudioBuffer<float> ReferenceRender::quantise (const juce::AudioBuffer<float>& samples)
{
    juce::AudioBuffer<float> result (samples.getNumChannels(), samples.getNumSamples());

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            result.setSample (channel, i, (float) ((double) quantiseSample (samples.getSample (channel, i)) * quantisationStep));

    return result;
}

std::vector<uint8_t> ReferenceRender::encode (const juce::AudioBuffer<float>& samples, double sampleRate)
{
    const auto channels = samples.getNumChannels();
    const auto frames = samples.getNumSamples();

    if (channels < 1 || channels > 2)
        throw std::invalid_argument ("only mono and stereo renders can be stored");

    // Written as a negation so that NaN is refused too; the upper bound keeps the rate within 32
    // bits.
    if (! (sampleRate > 0.0 && sampleRate < 4.0e9))
        throw std::invalid_argument ("the sample rate cannot be stored");

    std::vector<uint8_t> bytes (magic, magic + 4);
    writeU32 (bytes, version);
    writeU32 (bytes, (uint32_t) std::lround (sampleRate));
    writeU32 (bytes, (uint32_t) channels);
    writeU32 (bytes, (uint32_t) frames);

    // Channel 0 as quantised, kept because channel 1 is stored as its difference from it.
    std::vector<int64_t> first ((size_t) frames);
    std::vector<uint64_t> residuals ((size_t) frames);
    BitWriter writer (bytes);

    for (int channel = 0; channel < channels; ++channel)
    {
        // Each channel starts with an empty history, so its first sample is predicted as 0.
        int64_t previous = 0, beforePrevious = 0;

        for (int i = 0; i < frames; ++i)
        {
            auto q = quantiseSample (samples.getSample (channel, i));

            if (channel == 0)
                first[(size_t) i] = q;
            else
                q -= first[(size_t) i];

            // The prediction continues the line through the last two values: after 100 and 110 it
            // is 120, so 121 leaves the residual 1, stored as 2. For channel 1 the history holds
            // differences, not samples.
            residuals[(size_t) i] = zigzag (q - (2 * previous - beforePrevious));
            beforePrevious = previous;
            previous = q;
        }

        for (int start = 0; start < frames; start += blockLength)
        {
            // The last block may be shorter; decode works out the same count from the number of
            // frames.
            const auto count = juce::jmin (blockLength, frames - start);
            const auto* block = residuals.data() + start;
            const auto k = bestParameter (block, count);
            writer.write ((uint64_t) k, parameterBits);

            for (int i = 0; i < count; ++i)
            {
                writer.writeUnary (block[i] >> k);
                // Only the low k bits are written, so the value needs no mask; with k = 0 nothing
                // is.
                writer.write (block[i], k);
            }
        }
    }

    return bytes;
}

std::optional<ReferenceRender::Decoded> ReferenceRender::decode (const uint8_t* data, size_t size, juce::String& error)
{
    // The size has to be checked before the header is read at its fixed offsets.
    if (data == nullptr || size < (size_t) headerBytes || std::memcmp (data, magic, 4) != 0)
    {
        error = "not a reference render";
        return std::nullopt;
    }

    if (readU32 (data + 4) != version)
    {
        error = "unknown version " + juce::String (readU32 (data + 4));
        return std::nullopt;
    }

    const auto rate = readU32 (data + 8);
    const auto channels = readU32 (data + 12);
    const auto frames = readU32 (data + 16);

    // Every sample takes at least one bit, so a valid stream is never shorter than that.
    if (rate == 0 || channels < 1 || channels > 2 || frames > 8 * (size - (size_t) headerBytes) / channels)
    {
        error = "invalid header";
        return std::nullopt;
    }

    Decoded decoded;
    decoded.sampleRate = (double) rate;
    // The frame check above bounds this allocation by the input: 100 bytes after the header allow
    // at most 800 mono or 400 stereo frames.
    decoded.samples.setSize ((int) channels, (int) frames);

    std::vector<int64_t> first (frames);
    BitReader reader (data + headerBytes, size - (size_t) headerBytes);
    const auto largest = (int64_t) (largestMagnitude / quantisationStep);

    for (uint32_t channel = 0; channel < channels; ++channel)
    {
        int64_t previous = 0, beforePrevious = 0;

        for (uint32_t start = 0; start < frames; start += blockLength)
        {
            uint64_t k = 0;

            // Six bits can hold up to 63, so larger parameters are refused before k is used in a
            // shift.
            if (! reader.read (parameterBits, k) || k > (uint64_t) maxParameter)
            {
                error = "invalid block at sample " + juce::String (start);
                return std::nullopt;
            }

            const auto count = juce::jmin ((uint32_t) blockLength, frames - start);

            for (uint32_t i = start; i < start + count; ++i)
            {
                uint64_t quotient = 0, low = 0;

                // Follows from residuals below 2^36: with k = 30 the quotient may reach 64. It
                // also keeps the shift by k below within 64 bits.
                const auto limit = k >= 36 ? (uint64_t) 1 : (uint64_t) 1 << (36 - k);

                if (! reader.readUnary (limit, quotient) || ! reader.read ((int) k, low))
                {
                    error = "truncated or invalid data at sample " + juce::String (i);
                    return std::nullopt;
                }

                const auto q = unzigzag ((quotient << k) | low) + 2 * previous - beforePrevious;
                beforePrevious = previous;
                // The history takes q before channel 0 is added, just as encode keeps the
                // difference.
                previous = q;
                const auto sample = channel == 0 ? q : q + first[i];

                // The difference of two valid samples can reach nearly twice largest, so q gets a
                // wider bound than the sample. Checking at every step keeps damaged data from
                // growing through the prediction.
                if (std::abs (q) > 4 * largest || std::abs (sample) >= largest)
                {
                    error = "sample out of range at " + juce::String (i);
                    return std::nullopt;
                }

                if (channel == 0)
                    first[i] = q;

                decoded.samples.setSample ((int) channel, (int) i, (float) ((double) sample * quantisationStep));
            }
        }
    }

    // bytesUsed rounds up, so the padding bits of the last byte are accepted and a whole extra
    // byte is not.
    if (reader.bytesUsed() != size - (size_t) headerBytes)
    {
        error = "data after the last sample";
        return std::nullopt;
    }

    return decoded;
}

bool ReferenceRender::writeFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate,
                                 juce::String& error)
{
    try
    {
        // Encoding finishes before the file is touched, so a render that cannot be stored leaves
        // an existing reference as it was.
        const auto bytes = encode (samples, sampleRate);

        if (! file.replaceWithData (bytes.data(), bytes.size()))
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        return true;
    }
    catch (const std::invalid_argument& e)
    {
        error = e.what();
        return false;
    }
}

std::optional<ReferenceRender::Decoded> ReferenceRender::readFile (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
    {
        error = "cannot read " + file.getFullPathName();
        return std::nullopt;
    }

    // An empty file fails decode's size check and is reported as not being a reference render.
    auto decoded = decode (static_cast<const uint8_t*> (block.getData()), block.getSize(), error);

    if (! decoded.has_value())
        error = file.getFileName() + ": " + error;

    return decoded;
}
