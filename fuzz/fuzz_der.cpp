// The DER reader on its own, and the PEM reader beside it.
//
// Walks every element of the input as deep as it goes, with each way of reading, and stops
// on anything the reader promises not to do: reading outside its input, giving an element
// whose parts do not lie inside one another, moving on after a failed read, or giving two
// answers for the same bytes. An RSA key in its one DER form, which the verifier builds from
// its two numbers, must be exactly the key OpenSSL's own decoder reads from the same bytes.

#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "der.h"
#include "pem.h"
#include "public_key.h"

namespace {

using der::Bytes;
using der::Reader;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "fuzz_der: %s\n", what);
    std::abort();
}

bool within(Bytes inner, Bytes outer)
{
    return inner.data() >= outer.data() && inner.size() <= outer.size() &&
           std::size_t(inner.data() - outer.data()) <= outer.size() - inner.size();
}

bool same_view(Bytes a, Bytes b)
{
    return a.data() == b.data() && a.size() == b.size();
}

// Touches every byte, so that AddressSanitizer sees a view that points outside the input.
unsigned sum(Bytes bytes)
{
    unsigned s = 0;
    for (const std::uint8_t b : bytes) s += b;
    return s;
}

volatile unsigned g_sink;

void walk(Reader in, int depth)
{
    while (!in.empty()) {
        const Bytes before = in.rest();
        der::Tag tag = 0;
        Reader contents;
        Bytes whole;
        if (!in.read_any(&tag, &contents, &whole)) {
            if (!same_view(in.rest(), before)) fail("a failed read moved the reader");
            // The other ways of reading must fail here as well, and move nothing either.
            Reader copy(before);
            if (copy.skip_any()) fail("skip_any read what read_any refused");
            der::Element element;
            if (der::parse_element(before, &element))
                fail("parse_element read what read_any refused");
            return;
        }
        g_sink = sum(whole);
        if (!same_view(Bytes(before.data(), whole.size()), whole)) fail("whole is no prefix");
        if (!within(contents.rest(), whole)) fail("contents outside the element");
        if (!same_view(in.rest(), before.subspan(whole.size()))) fail("reader moved wrongly");
        if (whole.empty() || whole[0] != tag) fail("tag differs from the first byte");

        der::Element element;
        if (!der::parse_element(before, &element)) fail("parse_element refused what read_any read");
        if (element.tag != tag || !same_view(element.whole, whole) ||
            !same_view(element.contents, contents.rest())) {
            fail("parse_element and read_any disagree");
        }

        // Reading by tag agrees with reading whatever comes.
        Reader by_tag(before), by_tag_contents;
        Bytes by_tag_whole;
        if (!by_tag.read(tag, &by_tag_contents, &by_tag_whole) || !same_view(by_tag_whole, whole)) {
            fail("read(tag) disagrees with read_any");
        }
        Reader optional_reader(before);
        std::optional<Reader> optional_contents;
        if (!optional_reader.read_optional(tag, &optional_contents) || !optional_contents ||
            !same_view(optional_contents->rest(), contents.rest())) {
            fail("read_optional disagrees with read_any");
        }
        Reader other(before);
        Reader ignored;
        if (other.read(static_cast<der::Tag>(tag ^ 0x01), &ignored) ||
            !same_view(other.rest(), before)) {
            fail("read accepted another tag");
        }

        if (tag == der::UTC_TIME || tag == der::GENERALIZED_TIME) {
            const auto at = der::parse_time(tag, contents.rest());
            Reader time_reader(before);
            std::chrono::sys_seconds read_at{};
            if (der::read_time(&time_reader, &read_at) != at.has_value()) {
                fail("read_time and parse_time disagree");
            }
            if (at && read_at != *at) fail("read_time and parse_time give other instants");
        }
        if (tag == der::INTEGER) {
            if (der::bit_length(contents.rest()) > 8 * std::uint64_t(contents.rest().size())) {
                fail("bit_length beyond the integer's size");
            }
        }
        if (tag == der::OBJECT_IDENTIFIER && !der::oid_equals(contents.rest(), contents.rest())) {
            fail("an OID differs from itself");
        }
        if ((tag & der::CONSTRUCTED) != 0 && depth < 200) walk(contents, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes input(data, size);
    walk(Reader(input), 0);

    // Primitive readings of the whole input as contents.
    for (const der::Tag tag : {der::UTC_TIME, der::GENERALIZED_TIME}) {
        if (const auto at = der::parse_time(tag, input))
            g_sink = unsigned(at->time_since_epoch().count());
    }
    g_sink = unsigned(der::bit_length(input));

    if (verification::canonical_rsa_public_key(input)) {
        const verification::PublicKey ours = verification::load_public_key(input);
        const unsigned char* p = data;
        const verification::PublicKey theirs(d2i_PUBKEY(nullptr, &p, long(size)), &EVP_PKEY_free);
        if (!ours || !theirs) fail("a key in its one DER form was refused");
        if (EVP_PKEY_eq(ours.get(), theirs.get()) != 1 ||
            EVP_PKEY_get_base_id(ours.get()) != EVP_PKEY_get_base_id(theirs.get())) {
            fail("the key built from its numbers differs from OpenSSL's");
        }
    }

    std::string failure;
    const auto block = pem::first_block(input, &failure);
    if (block) {
        // A decoded body is at most three quarters of the text it came from.
        if (block->size() > size) fail("PEM body longer than its text");
        walk(Reader(Bytes(*block)), 0);
    } else if (failure.empty()) {
        fail("PEM refused without a reason");
    }
    return 0;
}
