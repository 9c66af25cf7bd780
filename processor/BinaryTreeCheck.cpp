#include "BinaryTreeCheck.h"

#include "presets/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace
{
    // Markers of the framework's binary var form.
    enum : uint8_t
    {
        markerInt = 1,
        markerBoolTrue = 2,
        markerBoolFalse = 3,
        markerDouble = 4,
        markerString = 5,
        markerInt64 = 6,
        markerArray = 7,
        markerBinary = 8,
        markerUndefined = 9
    };

    constexpr int maximumDepth = 32;

    class Reader
    {
    public:
        Reader (const uint8_t* d, size_t n) : data (d), size (n) {}

        size_t remaining() const noexcept { return size - position; }

        bool skip (size_t n) noexcept
        {
            if (n > remaining())
                return false;

            position += n;
            return true;
        }

        bool readByte (uint8_t& out) noexcept
        {
            if (remaining() < 1)
                return false;

            out = data[position++];
            return true;
        }

        /** A zero-terminated UTF-8 string, as InputStream::readString reads it; returns
            its length without the terminator. */
        bool readString (size_t& length) noexcept
        {
            const auto* start = data + position;
            const auto* end = static_cast<const uint8_t*> (std::memchr (start, 0, remaining()));

            if (end == nullptr || ! isValidUtf8 (start, (size_t) (end - start)))
                return false;

            length = (size_t) (end - start);
            position += length + 1;
            return true;
        }

        /** The payload of a string var: UTF-8 text and the terminator that the writer
            puts at its end. */
        bool readStringPayload (size_t payload) noexcept
        {
            if (payload == 0 || payload > remaining() || data[position + payload - 1] != 0
                || ! isValidUtf8 (data + position, payload - 1))
                return false;

            position += payload;
            return true;
        }

        bool readCompressedInt (int64_t& out) noexcept
        {
            uint8_t sizeByte = 0;

            if (! readByte (sizeByte))
                return false;

            if (sizeByte == 0)
            {
                out = 0;
                return true;
            }

            const int numBytes = sizeByte & 0x7f;

            if (numBytes > 4 || (size_t) numBytes > remaining())
                return false;

            uint32_t value = 0;

            for (int i = 0; i < numBytes; ++i)
                value |= (uint32_t) data[position + (size_t) i] << (8 * i);

            position += (size_t) numBytes;

            // The reader negates the value as an int: a magnitude from 2^31 up is not one
            // that the writer produces.
            if (value > 0x7fffffffu)
                return false;

            out = (sizeByte & 0x80) != 0 ? -(int64_t) value : (int64_t) value;
            return true;
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t position = 0;
    };

    bool checkVar (Reader& reader, int depth)
    {
        int64_t numBytes = 0;

        if (depth > maximumDepth || ! reader.readCompressedInt (numBytes))
            return false;

        if (numBytes <= 0)
            return numBytes == 0;

        if ((uint64_t) numBytes > reader.remaining())
            return false;

        uint8_t marker = 0;
        reader.readByte (marker);
        const auto payload = (size_t) (numBytes - 1);

        // Each case consumes exactly what var::readFromStream reads for the marker (it
        // reads fixed sizes whatever the length says, and nothing for a bool), and only a
        // length that matches it passes.
        switch (marker)
        {
            case markerInt:        return payload == 4 && reader.skip (4);
            case markerInt64:      return payload == 8 && reader.skip (8);
            case markerDouble:     return payload == 8 && reader.skip (8);
            case markerBoolTrue:
            case markerBoolFalse:  return payload == 0;
            case markerString:     return reader.readStringPayload (payload);
            case markerBinary:     return reader.skip (payload);

            case markerArray:
            {
                const auto before = reader.remaining();
                int64_t count = 0;

                // Each element needs at least its length byte.
                if (! reader.readCompressedInt (count) || count < 0 || (uint64_t) count > reader.remaining())
                    return false;

                for (int64_t i = 0; i < count; ++i)
                    if (! checkVar (reader, depth + 1))
                        return false;

                return before - reader.remaining() == payload;
            }

            case markerUndefined:
            default:               return reader.skip (payload);
        }
    }

    bool checkTree (Reader& reader, int depth)
    {
        size_t typeLength = 0;

        if (depth > maximumDepth || ! reader.readString (typeLength) || typeLength == 0)
            return false;

        int64_t numProperties = 0;

        // Each property needs at least a one-character name, its terminator and a length byte.
        if (! reader.readCompressedInt (numProperties) || numProperties < 0
            || (uint64_t) numProperties > reader.remaining() / 3)
            return false;

        for (int64_t i = 0; i < numProperties; ++i)
        {
            size_t nameLength = 0;

            if (! reader.readString (nameLength) || nameLength == 0 || ! checkVar (reader, depth + 1))
                return false;
        }

        int64_t numChildren = 0;

        // Each child needs at least a one-character type, its terminator and two count bytes.
        if (! reader.readCompressedInt (numChildren) || numChildren < 0
            || (uint64_t) numChildren > reader.remaining() / 4)
            return false;

        for (int64_t i = 0; i < numChildren; ++i)
            if (! checkTree (reader, depth + 1))
                return false;

        return true;
    }
}

bool isCompleteBinaryValueTree (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    Reader reader (static_cast<const uint8_t*> (data), size);
    return checkTree (reader, 0);
}
