/*
 * Tests the DER reader, time parsing, integer bit length, OID comparison and element writer from
 * der.h on hand-built byte vectors. A Reader walks a span: read, read_value, skip and
 * read_optional take one element with an expected tag, read_any and skip_any take any tag, and
 * rest() shows what is left. Each test checks both what was parsed and how far rest() moved, and a
 * failed read must leave rest() unchanged.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "der.h"

namespace {

using namespace std::chrono;
using der::Bytes;
using der::Reader;

using ByteVector = std::vector<std::uint8_t>;

ByteVector bytes_of(std::string_view text)
{
    return ByteVector(text.begin(), text.end());
}

// The four-iterator std::equal also requires equal lengths, so a prefix does not match.
bool same(Bytes a, Bytes b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// `levels` indefinite-length SEQUENCEs inside each other around an INTEGER, each terminated.
ByteVector nested_indefinite(int levels)
{
    // For example, levels = 2 gives 30 80 30 80 02 01 07 00 00 00 00, with the INTEGER in the
    // middle and one two-byte end marker per level.
    ByteVector out;
    for (int i = 0; i < levels; ++i) out.insert(out.end(), {0x30, 0x80});
    out.insert(out.end(), {0x02, 0x01, 0x07});
    for (int i = 0; i < levels; ++i) out.insert(out.end(), {0x00, 0x00});
    return out;
}

// Inputs are cut short or break the rules. They include lengths past the input, nine length bytes,
// a length near 2^64, the reserved octet 0xFF and a high tag number form. Others have indefinite
// length on a primitive, missing or half end markers, or one level more than MAX_INDEFINITE_DEPTH.
TEST(DerReaderTest, RejectsMalformedElementsAndStaysPut)
{
    const struct
    {
        const char* name;
        ByteVector in;
    } kCases[] = {
        {"empty input", {}},
        {"tag without length", {0x30}},
        {"contents run past the end", {0x30, 0x03, 0x01, 0x02}},
        {"length bytes run past the end", {0x30, 0x84, 0x00, 0x00}},
        {"long-form length past the end", {0x30, 0x82, 0x01, 0x00, 0x05}},
        {"nine length bytes", {0x30, 0x89, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"length near 2^64 does not wrap",
         {0x30, 0x88, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00}},
        {"reserved length octet 0xFF", {0x30, 0xFF, 0x00}},
        {"high tag number", {0x1F, 0x81, 0x01, 0x00}},
        {"indefinite length on a primitive", {0x04, 0x80, 0xAA, 0x00, 0x00}},
        {"indefinite length unterminated", {0x30, 0x80, 0x02, 0x01, 0x05}},
        {"indefinite length, only one end octet", {0x30, 0x80, 0x02, 0x01, 0x05, 0x00}},
        {"nested indefinite, outer unterminated", {0x30, 0x80, 0x30, 0x80, 0x00, 0x00}},
        {"indefinite with a truncated element inside", {0x30, 0x80, 0x02, 0x05, 0x01, 0x00, 0x00}},
        {"too deeply nested indefinite lengths", nested_indefinite(der::MAX_INDEFINITE_DEPTH + 1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Reader in(c.in), contents;
        der::Tag tag = 0;
        EXPECT_FALSE(in.read_any(&tag, &contents));
        EXPECT_FALSE(in.skip_any());
        EXPECT_TRUE(same(in.rest(), c.in)) << "a failed read must not move the reader";
    }
}

// whole includes the header, the nested Reader holds only the contents, and trailing bytes stay in
// the outer reader. read_value with the wrong tag consumes nothing, so the INTEGER read after it
// still succeeds.
TEST(DerReaderTest, ReadsFirstElementAndLeavesTrailingBytes)
{
    const ByteVector in = {0x30, 0x03, 0x02, 0x01, 0x05, 0x00, 0x00, 0x00};
    Reader reader(in), sequence;
    Bytes whole;
    ASSERT_TRUE(reader.read(der::SEQUENCE, &sequence, &whole));
    EXPECT_TRUE(same(whole, Bytes(in).first(5)));
    EXPECT_TRUE(same(sequence.rest(), Bytes(in).subspan(2, 3)));
    EXPECT_TRUE(same(reader.rest(), Bytes(in).subspan(5)));  // the zero padding, untouched

    Bytes value;
    EXPECT_FALSE(sequence.read_value(der::OCTET_STRING, &value)) << "wrong tag";
    ASSERT_TRUE(sequence.read_value(der::INTEGER, &value));
    EXPECT_TRUE(same(value, ByteVector{0x05}));
    EXPECT_TRUE(sequence.empty());
}

// Leading zero length bytes are accepted up to the eight-byte form, and each case reads the length
// 1.
TEST(DerReaderTest, AcceptsNonMinimalLongFormLengths)
{
    const ByteVector kCases[] = {
        {0x04, 0x81, 0x01, 0xAA},
        {0x04, 0x82, 0x00, 0x01, 0xAA},
        {0x04, 0x88, 0, 0, 0, 0, 0, 0, 0, 0x01, 0xAA},
    };
    for (const auto& in : kCases) {
        Reader reader(in);
        Bytes value, whole;
        Reader contents;
        ASSERT_TRUE(reader.read(der::OCTET_STRING, &contents, &whole));
        EXPECT_TRUE(same(contents.rest(), ByteVector{0xAA}));
        EXPECT_TRUE(same(whole, in)) << "the header as received, not re-encoded";
    }
}

// whole runs from the header through the end octets, while the contents stop before them. Here
// that is bytes 0 to 13 for the outer element, bytes 2 to 11 for its contents, and bytes 5 to 11
// for the inner SEQUENCE.
TEST(DerReaderTest, ReadsIndefiniteLengthsIntoAsReceivedViews)
{
    // SEQUENCE (indefinite) { INTEGER 5, SEQUENCE (indefinite) { OCTET STRING AA } } then FF.
    const ByteVector in = {0x30, 0x80, 0x02, 0x01, 0x05, 0x30, 0x80, 0x04,
                           0x01, 0xAA, 0x00, 0x00, 0x00, 0x00, 0xFF};
    Reader reader(in), outer, inner;
    Bytes whole, inner_whole;
    ASSERT_TRUE(reader.read(der::SEQUENCE, &outer, &whole));
    EXPECT_TRUE(same(whole, Bytes(in).first(14)));
    EXPECT_TRUE(same(outer.rest(), Bytes(in).subspan(2, 10))) << "contents exclude 00 00";
    EXPECT_TRUE(same(reader.rest(), ByteVector{0xFF}));

    ASSERT_TRUE(outer.skip(der::INTEGER));
    ASSERT_TRUE(outer.read(der::SEQUENCE, &inner, &inner_whole));
    EXPECT_TRUE(same(inner_whole, Bytes(in).subspan(5, 7)));
    Bytes value;
    ASSERT_TRUE(inner.read_value(der::OCTET_STRING, &value));
    EXPECT_TRUE(same(value, ByteVector{0xAA}));
    EXPECT_TRUE(outer.empty());

    // Exactly MAX_INDEFINITE_DEPTH levels is still accepted; one more fails in
    // RejectsMalformedElementsAndStaysPut.
    const ByteVector deepest = nested_indefinite(der::MAX_INDEFINITE_DEPTH);
    Reader deep(deepest);
    EXPECT_TRUE(deep.skip(der::SEQUENCE));
    EXPECT_TRUE(deep.empty());
}

// read_optional fills version on a matching tag and clears it on any other tag without consuming.
// It fails only for a matching but malformed element, and then the reader stays put.
TEST(DerReaderTest, OptionalElements)
{
    const ByteVector present = {0xA0, 0x03, 0x02, 0x01, 0x01, 0x31, 0x00};
    Reader reader(present);
    std::optional<Reader> version;
    ASSERT_TRUE(reader.read_optional(der::context_constructed(0), &version));
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(same(version->rest(), ByteVector{0x02, 0x01, 0x01}));
    // Absent: no failure, nothing read.
    ASSERT_TRUE(reader.read_optional(der::context_constructed(0), &version));
    EXPECT_FALSE(version.has_value());
    EXPECT_TRUE(reader.peek(der::SET));

    const ByteVector broken = {0xA0, 0x05, 0x02, 0x01};
    Reader bad(broken);
    EXPECT_FALSE(bad.read_optional(der::context_constructed(0), &version));
    EXPECT_TRUE(same(bad.rest(), broken));
}

// Expected results are built from calendar fields with std::chrono, in UTC.
sys_seconds at(int y, unsigned mo, unsigned d, int h, int mi, int s)
{
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

TEST(DerTimeTest, ReadsUtcAndGeneralizedTime)
{
    const struct
    {
        der::Tag tag;
        const char* text;
        sys_seconds expected;
    } kCases[] = {
        {der::UTC_TIME, "491231235959Z", at(2049, 12, 31, 23, 59, 59)},
        {der::UTC_TIME, "500101000000Z", at(1950, 1, 1, 0, 0, 0)},
        {der::UTC_TIME, "991231235959Z", at(1999, 12, 31, 23, 59, 59)},
        {der::UTC_TIME, "000101000000Z", at(2000, 1, 1, 0, 0, 0)},
        {der::UTC_TIME, "240229120000Z", at(2024, 2, 29, 12, 0, 0)},
        {der::GENERALIZED_TIME, "20500101000000Z", at(2050, 1, 1, 0, 0, 0)},
        {der::GENERALIZED_TIME, "19491231235959Z", at(1949, 12, 31, 23, 59, 59)},
        {der::GENERALIZED_TIME, "20250131142501.123Z", at(2025, 1, 31, 14, 25, 1)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const auto time = der::parse_time(c.tag, bytes_of(c.text));
        ASSERT_TRUE(time.has_value());
        EXPECT_EQ(*time, c.expected);
    }
}

// Fields must be all digits with real dates and times in range, a second of 60 is refused, and Z
// must end the text with no offset or trailing byte. A GeneralizedTime dot must be followed by
// digits, and any other tag is refused.
TEST(DerTimeTest, RefusesMalformedTimes)
{
    const struct
    {
        der::Tag tag;
        const char* text;
    } kCases[] = {
        {der::UTC_TIME, ""},
        {der::UTC_TIME, "4912312359Z"},   // no seconds
        {der::UTC_TIME, "491231235959"},  // no Z
        {der::UTC_TIME, "491231235959+0100"},
        {der::UTC_TIME, "491231235959Z "},  // trailing byte
        {der::UTC_TIME, "491331000000Z"},   // month 13
        {der::UTC_TIME, "490230000000Z"},   // 30 February
        {der::UTC_TIME, "491231240000Z"},   // hour 24
        {der::UTC_TIME, "491231236000Z"},   // minute 60
        {der::UTC_TIME, "491231235960Z"},   // second 60
        {der::UTC_TIME, "4912312359-9Z"},
        {der::UTC_TIME, "20491231235959Z"},          // four-digit year in a UTCTime
        {der::GENERALIZED_TIME, "20230229000000Z"},  // not a leap year
        {der::GENERALIZED_TIME, "20240101000000.Z"},
        {der::GENERALIZED_TIME, "202401010000Z"},
        {der::GENERALIZED_TIME, "240101000000Z"},
        {der::OCTET_STRING, "491231235959Z"},  // not a time at all
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(der::parse_time(c.tag, bytes_of(c.text)).has_value());
    }
}

// The bad element is well formed but holds no valid time, and read_time still leaves the reader
// where it was.
TEST(DerTimeTest, ReadTimeAdvancesOnlyOnSuccess)
{
    // UTCTime "250131142501Z", then one more byte.
    const ByteVector in = bytes_of(
        "\x17\x0D"
        "250131142501Z\x05");
    Reader reader(in);
    sys_seconds time{};
    ASSERT_TRUE(der::read_time(&reader, &time));
    EXPECT_EQ(time, at(2025, 1, 31, 14, 25, 1));
    EXPECT_TRUE(same(reader.rest(), ByteVector{0x05}));

    ByteVector bad = {der::UTC_TIME, 3, '9', '9', 'Z'};
    Reader bad_reader(bad);
    EXPECT_FALSE(der::read_time(&bad_reader, &time));
    EXPECT_TRUE(same(bad_reader.rest(), bad));
}

// Leading zero bytes, such as a sign octet, are ignored and bits are counted from the highest set
// bit. 0x01 0x00 gives 9, a 384-byte value starting 0xC5 gives 3072 with or without a 0x00 in
// front, and empty or zero input gives 0.
TEST(DerIntegerTest, BitLengthIsPositionOfHighestSetBit)
{
    ByteVector modulus_3072(384, 0x00);
    modulus_3072[0] = 0xC5;
    ByteVector with_sign_octet = modulus_3072;
    with_sign_octet.insert(with_sign_octet.begin(), 0x00);
    const struct
    {
        ByteVector in;
        std::uint64_t bits;
    } kCases[] = {
        {{}, 0},           {{0x00}, 0},        {{0x01}, 1},          {{0x00, 0x80}, 8},
        {{0x01, 0x00}, 9}, {{0x7F, 0xFF}, 15}, {modulus_3072, 3072}, {with_sign_octet, 3072},
    };
    for (const auto& c : kCases) EXPECT_EQ(der::bit_length(c.in), c.bits);
}

// Only complete encodings match, so a prefix or an extension of the same bytes is not equal.
TEST(DerOidTest, ComparesWholeEncodings)
{
    const ByteVector signed_data = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
    EXPECT_TRUE(der::oid_equals(signed_data, signed_data));
    EXPECT_FALSE(der::oid_equals(Bytes(signed_data).first(8), signed_data));
    ByteVector longer = signed_data;
    longer.push_back(0x01);
    EXPECT_FALSE(der::oid_equals(longer, signed_data));
}

// The writer gives each length its shortest form, and the reader reads it back whole.
TEST(DerWriterTest, AppendsElementsWithTheShortestLength)
{
    // Lengths up to 127 take one octet, 128 and 255 take 0x81 plus one byte, 256 takes 0x82 plus
    // two, and 65536 takes 0x83 plus three.
    const struct
    {
        std::size_t length;
        ByteVector header;
    } cases[] = {
        {0, {0x31, 0x00}},
        {127, {0x31, 0x7F}},
        {128, {0x31, 0x81, 0x80}},
        {255, {0x31, 0x81, 0xFF}},
        {256, {0x31, 0x82, 0x01, 0x00}},
        {65536, {0x31, 0x83, 0x01, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const ByteVector contents(c.length, 0xAB);
        ByteVector out = {0x99};  // appended to, not replaced
        der::append_element(&out, der::SET, contents);
        ASSERT_EQ(out.size(), 1 + c.header.size() + c.length);
        EXPECT_EQ(out[0], 0x99);
        EXPECT_EQ(ByteVector(out.begin() + 1, out.begin() + 1 + std::ptrdiff_t(c.header.size())),
                  c.header);
        // Reading back from after the 0x99 prefix must take the writer's output whole and leave
        // nothing.
        Reader in(Bytes(out).subspan(1));
        Reader read;
        ASSERT_TRUE(in.read(der::SET, &read));
        EXPECT_EQ(ByteVector(read.rest().begin(), read.rest().end()), contents);
        EXPECT_TRUE(in.empty());
    }
}

}  // namespace
