// Store-file bytes for the export tests, put together value by value with
// the store stream's own writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/Stream.h"
#include "store/StoreStream.h"

namespace qz::test {

// The values of one destination body; coordinates in degrees.
struct Destination {
    std::u16string name{};
    std::u16string component1{};
    std::u16string component2{};
    std::u16string component3{};
    std::u16string component4{};
    std::u16string component5{};
    double latitude = 0;
    double longitude = 0;
    std::u16string text0{};
    std::u16string text1{};
    // The coordinates as the store holds them, when given: radians, written
    // as they are instead of latitude and longitude.
    std::optional<std::pair<double, double>> radians{};
};

// Degrees to radians as the store writer converts them.
constexpr double radiansPerDegree = 0.017453292519943295;

class StoreBuilder {
public:
    StoreBuilder() = default;
    StoreBuilder(const StoreBuilder&) = delete;
    StoreBuilder& operator=(const StoreBuilder&) = delete;

    StoreBuilder& head(std::int32_t count = 0)
    {
        writeStoreHead(writer_, count);
        return *this;
    }
    StoreBuilder& integer(std::int32_t value)
    {
        writeInteger(writer_, value);
        return *this;
    }
    StoreBuilder& string(std::u16string_view text)
    {
        writeString(writer_, text);
        return *this;
    }
    StoreBuilder& real(double value)
    {
        writeDouble(writer_, value);
        return *this;
    }
    StoreBuilder& raw(std::string_view bytes)
    {
        writer_.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return *this;
    }

    // A destination body laid out as the device writes it: the name only
    // when there is one, the marker, the layout value, the non-empty
    // components in tag order, the coordinates in radians, the (0, text0)
    // and (1, text1) pairs and the closing 1.
    StoreBuilder& destination(const Destination& d)
    {
        if (!d.name.empty())
            string(d.name);
        integer(RecordMarker);
        integer(d.component5.empty() ? 3 : 5);
        const std::u16string* components[] = {&d.component1, &d.component2, &d.component3,
                                              &d.component4, &d.component5};
        std::int32_t count = 0;
        for (const auto* c : components)
            count += c->empty() ? 0 : 1;
        integer(count);
        for (std::int32_t tag = 1; tag <= 5; ++tag) {
            const std::u16string& text = *components[tag - 1];
            if (!text.empty())
                integer(tag).integer(tag == 1 ? 1 : 0).string(text);
        }
        if (d.radians)
            real(d.radians->first).real(d.radians->second);
        else
            real(d.latitude * radiansPerDegree).real(d.longitude * radiansPerDegree);
        integer(0).string(d.text0).integer(1).string(d.text1).integer(1);
        return *this;
    }
    StoreBuilder& tourHeader(std::u16string_view name, std::int32_t stopCount)
    {
        return integer(RecordMarker).string(name).integer(1).integer(stopCount);
    }
    StoreBuilder& tourStop(const Destination& d)
    {
        integer(RecordMarker).integer(0);
        return destination(d);
    }

    std::string bytes()
    {
        writer_.flush();
        return sink_.bytes();
    }

private:
    MemorySink sink_;
    BufferedWriter writer_{sink_};
};

}  // namespace qz::test
