/*
 * Exercises the host wire format end to end: HostMessage builds and encodes frames,
 * HostFrameDecoder buffers appended bytes and yields whole messages or throws a Failure, and
 * HostProtocol picks a shared version from hello and welcome headers. Each frame is a four-byte
 * big-endian total, then a four-byte big-endian header length, the JSON header and the raw
 * payload. The total counts the header length field, the header and the payload, but not itself.
 * The helpers below build such frames by hand, including ones whose length fields disagree with
 * their bytes.
 */
#include "QuillmarshCore/Host/HostFrame.h"
#include "QuillmarshCore/Host/HostMessage.h"
#include "QuillmarshCore/Host/HostProtocol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace std::string_literals;
using Kind = HostMessage::Kind;
using Failure = HostFrameDecoder::Failure;
using HostProtocol::VersionRange;

namespace {

// Writes the four bytes most significant first; the top byte needs no mask because the shift
// leaves only eight bits.
std::string bigEndian(std::uint32_t value) {
    return {char(value >> 24), char(value >> 16 & 0xff), char(value >> 8 & 0xff), char(value & 0xff)};
}

// A frame with the given length fields, whatever the bytes after them.
std::string rawFrame(std::uint32_t total, std::uint32_t headerLength, const std::string& rest) {
    return bigEndian(total) + bigEndian(headerLength) + rest;
}

// Derives both lengths from the strings: a 15-byte header with a 7-byte payload gives a header
// length of 15 and a total of 4 + 15 + 7 = 26.
std::string frameWithHeader(const std::string& header, const std::string& payload = "") {
    return rawFrame(static_cast<std::uint32_t>(4 + header.size() + payload.size()),
                    static_cast<std::uint32_t>(header.size()), header + payload);
}

HostShell shellNamed(std::string id) {
    HostShell shell;
    shell.id = std::move(id);
    return shell;
}

// Fails the test unless the bytes hold exactly one message: a partial frame throws, and bytes left
// over after the first message break the empty-buffer check.
HostMessage decodeOne(const std::string& bytes) {
    HostFrameDecoder decoder;
    decoder.append(bytes);
    auto message = decoder.next();
    if (!message) throw std::runtime_error("incomplete");
    EXPECT_TRUE(decoder.buffer().empty());
    return *message;
}

// Returns the Failure that next throws; a call that returns instead, with or without a message,
// throws runtime_error so the test stops.
Failure failureOf(HostFrameDecoder& decoder) {
    try {
        decoder.next();
    } catch (const Failure& failure) { return failure; }
    throw std::runtime_error("no failure");
}

}

TEST(HostMessage, ListEncodesToTheExactBytes) {
    // The header is 15 bytes (0x0F) and the total is 4 + 15 = 19 (0x13), with no payload after the
    // header.
    std::string expected = "\x00\x00\x00\x13\x00\x00\x00\x0F"s + R"({"type":"list"})";
    EXPECT_EQ(HostMessage::list().encoded(), expected);
    // list hands back the same object on every call.
    EXPECT_EQ(&HostMessage::list(), &HostMessage::list());
}

TEST(HostMessage, EveryConstructorRoundTripsThroughTheDecoder) {
    // A non-ASCII argument and an empty environment value must come back unchanged through the
    // JSON header.
    ShellCommand command{"/bin/bash", "-bash", {"-l", "é"}, {{"TERM", "xterm-256color"}, {"EMPTY", ""}}, "/tmp"};
    HostShell shell{"a", 41, true, std::nullopt, 80, 24, "/home"};
    std::vector<HostMessage> messages = {
        HostMessage::hello(HostProtocol::supported),
        HostMessage::welcome(std::nullopt, VersionRange{1, 3}, 77),
        HostMessage::create("one", command, 120, 40),
        HostMessage::attach("one"),
        HostMessage::detach("one"),
        HostMessage::kill("one"),
        HostMessage::input("one", "ls\r"s),
        HostMessage::output("one", "\x00\xff\x1b[0m"s),
        HostMessage::resize("one", 100, 30),
        HostMessage::list(),
        HostMessage::shutdown(),
        HostMessage::error(std::nullopt, "bad-request", "Say hello first."),
        HostMessage(Kind::shells, std::nullopt, "",
                    [&](auto& header) {
                        // The outer braces build the list that holds both shells, one with every
                        // field set and one with only its id.
                        header.shells = {{shell, shellNamed("b")}};
                    }),
    };
    // Each message is encoded, decoded and compared whole; the header type labels any mismatch.
    for (const auto& message : messages) EXPECT_EQ(decodeOne(message.encoded()), message) << message.header.type;

    // With no agreed version the welcome still advertises the range, with the upper bound as
    // version and the lower bound as minVersion, and says it is not compatible.
    auto welcome = HostMessage::welcome(std::nullopt, VersionRange{1, 3}, 77).header;
    EXPECT_EQ(welcome.version, 3);
    EXPECT_EQ(welcome.minVersion, 1);
    EXPECT_EQ(welcome.compatible, false);
    auto create = HostMessage::create("one", command, 120, 40);
    EXPECT_EQ(create.kind(), Kind::create);
    EXPECT_EQ(create.id(), "one");
    EXPECT_EQ(create.header.environment, command.environment);
}

TEST(HostMessage, AbsentKeysAreLeftOutNotWrittenAsNull) {
    auto bytes = HostMessage::error(std::nullopt, "exists", "That shell already exists.").encoded();
    // The first eight bytes are the two length fields; the header keys come out in alphabetical
    // order, and the absent id leaves no key at all.
    EXPECT_EQ(bytes.substr(8), R"({"code":"exists","message":"That shell already exists.","type":"error"})");
    auto shells =
        HostMessage(Kind::shells, std::nullopt, "", [](auto& header) { header.shells = {{shellNamed("x")}}; });
    EXPECT_EQ(shells.encoded().substr(8), R"({"shells":[{"id":"x"}],"type":"shells"})");
}

TEST(HostMessage, AFrameAboveTheLimitIsNeverEmitted) {
    // A payload of maxFrame bytes cannot fit once the header and length field are added, so the
    // encoder gives a bare error frame with an empty payload instead.
    auto huge = HostMessage::output("big", std::string(HostProtocol::maxFrame, 'x')).encoded();
    EXPECT_EQ(huge, frameWithHeader(R"({"type":"error"})"));
    // The largest payload that fits still goes out whole.
    std::string header = R"({"id":"big","type":"output"})";
    // Subtracting the header length field and the header leaves a total of exactly maxFrame.
    auto fitting = HostMessage::output("big", std::string(HostProtocol::maxFrame - 4 - header.size(), 'x'));
    EXPECT_EQ(bigEndianUInt32(fitting.encoded(), 0), HostProtocol::maxFrame);
}

TEST(HostFrameDecoder, ByteByByteYieldsTheMessageOnlyAfterTheLastByte) {
    auto bytes = HostMessage::input("s", "typed").encoded();
    HostFrameDecoder decoder;
    // Every prefix short of the whole frame must yield nothing and must not throw.
    for (std::size_t index = 0; index + 1 < bytes.size(); ++index) {
        decoder.append(bytes.substr(index, 1));
        EXPECT_FALSE(decoder.next()) << index;
    }
    decoder.append(bytes.substr(bytes.size() - 1));
    EXPECT_EQ(decoder.next(), HostMessage::input("s", "typed"));
    EXPECT_FALSE(decoder.next());
}

TEST(HostFrameDecoder, TwoAndAHalfFramesInOneAppend) {
    auto first = HostMessage::output("a", "one").encoded();
    auto second = HostMessage::output("b", "two").encoded();
    auto third = HostMessage::output("c", "three").encoded();
    HostFrameDecoder decoder;
    // The third frame is cut after 10 bytes, inside its header, so only the first two come out and
    // the cut bytes stay buffered as they were.
    decoder.append(first + second + third.substr(0, 10));
    EXPECT_EQ(decoder.next(), HostMessage::output("a", "one"));
    EXPECT_EQ(decoder.next(), HostMessage::output("b", "two"));
    EXPECT_FALSE(decoder.next());
    EXPECT_EQ(decoder.buffer(), third.substr(0, 10));
    decoder.append(third.substr(10));
    EXPECT_EQ(decoder.next(), HostMessage::output("c", "three"));
    EXPECT_TRUE(decoder.buffer().empty());
}

TEST(HostFrameDecoder, BadLengthsFailAfterFourBytesAndLeaveTheBufferAlone) {
    struct Case {
        std::string bytes;
        Failure expected;
    };
    // The first four cases hold only the total field: a total above the limit fails as too large,
    // and a total of 0 or 3 cannot even cover the header length field. The last two give a header
    // length of zero, and one of 3 when a total of 6 leaves only 2 bytes after that field.
    std::vector<Case> cases = {
        {bigEndian(33'554'433), Failure::frameTooLarge(33'554'433)},
        {bigEndian(0xffffffff), Failure::frameTooLarge(0xffffffff)},
        {bigEndian(0), Failure::malformed()},
        {bigEndian(3), Failure::malformed()},
        {rawFrame(4, 0, ""), Failure::malformed()},    // an empty header
        {rawFrame(6, 3, "{}"), Failure::malformed()},  // header length one past the frame
    };
    for (const auto& c : cases) {
        HostFrameDecoder decoder;
        decoder.append(c.bytes);
        EXPECT_EQ(failureOf(decoder), c.expected) << c.bytes.size();
        // A failure consumes nothing, so repeated calls see the same bytes and throw the same
        // Failure.
        EXPECT_EQ(failureOf(decoder), c.expected);  // the same again: nothing was consumed
        EXPECT_EQ(decoder.buffer(), c.bytes);
    }
    // The largest total length is accepted: it only waits for its bytes.
    HostFrameDecoder decoder;
    // A total of exactly maxFrame passes the check and only waits for more bytes.
    decoder.append(bigEndian(HostProtocol::maxFrame));
    EXPECT_FALSE(decoder.next());
}

TEST(HostFrameDecoder, HeaderTypesAndWidthsAreChecked) {
    struct Case {
        std::string header;
        bool decodes;
    };
    // Numbers are range-checked: pid must fit a signed 32-bit integer, exitCode rejects 2^32, and
    // version takes up to the signed 64-bit maximum but not one more. Wrong value types, arrays
    // with wrong element types, a null environment value, a shell without id, a non-object header,
    // text after the object and invalid UTF-8 are malformed; null values, unknown keys and unknown
    // types are not.
    const Case cases[] = {
        {R"({"type":"list"})", true},
        {R"({"id":"x"})", false},  // no type
        {R"({"type":7})", false},
        {R"({"type":"resize","cols":"80"})", false},
        {R"({"type":"welcome","pid":2147483648})", false},  // beyond 32 bits
        {R"({"type":"welcome","pid":-2147483648})", true},
        {R"({"type":"exited","exitCode":4294967296})", false},
        {R"({"type":"hello","version":9223372036854775807})", true},
        {R"({"type":"hello","version":9223372036854775808})", false},
        {R"({"type":"create","arguments":["a",1]})", false},
        {R"({"type":"create","environment":{"A":null}})", false},
        {R"({"type":"shells","shells":[{"pid":1}]})", false},  // a shell without id
        {R"({"type":"attached","truncated":"yes"})", false},
        {R"({"type":"attach","id":null,"future":[1,2]})", true},  // null and unknown keys are fine
        {R"({"type":"teleport"})", true},                         // an unknown kind still decodes
        {R"(["type","list"])", false},
        {"not json", false},
        {R"({"type":"list"} {})", false},
        {"{\"type\":\"\xff\"}", false},  // not UTF-8
    };
    for (const auto& c : cases) {
        HostFrameDecoder decoder;
        // The same payload follows each header, so a decoded message can be checked to keep it
        // byte for byte.
        decoder.append(frameWithHeader(c.header, "payload"));
        if (c.decodes) {
            auto message = decoder.next();
            ASSERT_TRUE(message) << c.header;
            EXPECT_EQ(message->payload, "payload");
        } else {
            EXPECT_EQ(failureOf(decoder), Failure::malformed()) << c.header;
        }
    }
    auto tolerant = decodeOne(frameWithHeader(R"({"type":"attach","id":null,"future":true})"));
    // A null id reads as absent rather than failing, and the unknown future key is ignored.
    EXPECT_EQ(tolerant.id(), std::nullopt);
    EXPECT_EQ(tolerant.kind(), Kind::attach);
    // An unknown type decodes, but with no kind.
    EXPECT_EQ(decodeOne(frameWithHeader(R"({"type":"teleport"})")).kind(), std::nullopt);
}

TEST(HostFrameDecoder, RandomBytesNeverCrashIt) {
    // The fixed seed makes every run replay the same bytes.
    std::mt19937 random(20261214);
    auto valid = HostMessage::create("x", ShellCommand{"/bin/sh", "sh", {"-c"}, {{"A", "b"}}, "/"}, 80, 24).encoded();
    for (int round = 0; round < 3000; ++round) {
        HostFrameDecoder decoder;
        std::string bytes;
        if (round % 2 == 0) {
            // Mutations of a valid frame reach the JSON reader and the key checks.
            bytes = valid;
            // One to four bytes of the valid frame are overwritten with random values.
            for (int flips = 1 + int(random() % 4); flips > 0; --flips) bytes[random() % bytes.size()] = char(random());
        } else {
            bytes.resize(random() % 64);
            for (auto& byte : bytes) byte = char(random());
        }
        std::size_t position = 0;
        try {
            while (position < bytes.size()) {
                // Bytes arrive in pieces of 1 to 16 bytes, and every complete message is drained
                // after each piece; a Failure ends the round, while a crash or any other exception
                // fails the test.
                std::size_t piece = 1 + random() % 16;
                decoder.append(std::string_view(bytes).substr(position, piece));
                position += piece;
                while (decoder.next()) {}
            }
        } catch (const Failure&) {}
    }
}

TEST(HostProtocol, AgreementCases) {
    struct Case {
        VersionRange client, host;
        std::optional<std::int64_t> agreed;
    };
    // Agreement takes the highest version both ranges hold: client 3-7 and host 1-4 overlap on 3-4
    // and agree on 4, client 1-2 and host 2-5 agree on 2, and disjoint ranges agree on nothing.
    const Case cases[] = {
        {{1, 1}, {1, 1}, 1}, {{2, 3}, {1, 1}, std::nullopt}, {{1, 2}, {2, 5}, 2},
        {{3, 7}, {1, 4}, 4}, {{5, 6}, {1, 4}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostProtocol::agree(c.client, c.host), c.agreed) << c.client.lower << "-" << c.client.upper;
}

TEST(HostProtocol, HelloAndWelcomeAreReadWithDefaults) {
    auto hello = [](std::optional<std::int64_t> version, std::optional<std::int64_t> minVersion) {
        HostMessage::Header header("hello");
        header.version = version;
        header.minVersion = minVersion;
        return HostProtocol::helloRange(header);
    };
    // A missing bound takes the other bound's value, and with neither given the range is 1-1.
    EXPECT_EQ(hello(std::nullopt, std::nullopt), (VersionRange{1, 1}));
    EXPECT_EQ(hello(3, std::nullopt), (VersionRange{3, 3}));
    EXPECT_EQ(hello(std::nullopt, 2), (VersionRange{2, 2}));
    EXPECT_EQ(hello(4, 2), (VersionRange{2, 4}));
    EXPECT_EQ(HostProtocol::helloRange(HostMessage::hello(HostProtocol::supported).header), HostProtocol::supported);

    VersionRange own{1, 2};
    HostMessage::Header welcome("welcome");
    // A welcome version is accepted only inside our own range and only when compatible is not
    // false.
    EXPECT_EQ(HostProtocol::welcomeVersion(welcome, own), 1);  // nothing said: version 1
    welcome.version = 2;
    EXPECT_EQ(HostProtocol::welcomeVersion(welcome, own), 2);
    welcome.version = 3;
    EXPECT_EQ(HostProtocol::welcomeVersion(welcome, own), std::nullopt);  // outside our range
    welcome.version = 1;
    welcome.compatible = false;
    EXPECT_EQ(HostProtocol::welcomeVersion(welcome, own), std::nullopt);
    EXPECT_EQ(HostProtocol::welcomeVersion(HostMessage::welcome(1, HostProtocol::supported, 9).header,
                                           HostProtocol::supported),
              1);
}

// After a large frame the decoder holds about what is still unread, whether the frame's end came
// alone or with the start of the next frame, in one append or in many.
TEST(HostFrameDecoder, GivesBackALargeFramesRoomOnceItIsTaken) {
    // The payload is 8 MiB; the stream adds the first 3 bytes of a list frame, so the next frame
    // has begun when the large one is taken.
    const std::string large = HostMessage::input("s", std::string(8 << 20, 'x')).encoded();
    const std::string next = HostMessage::list().encoded();
    // First one append carrying the whole stream, then 64 KiB appends across it.
    for (std::size_t piece : {large.size() + 3, std::size_t(65536)}) {
        HostFrameDecoder decoder;
        std::string stream = large + next.substr(0, 3);
        std::optional<HostMessage> taken;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            decoder.append(std::string_view(stream).substr(at, piece));
            if (!taken) taken = decoder.next();
        }
        ASSERT_TRUE(taken) << piece;
        EXPECT_EQ(taken->payload.size(), std::size_t(8 << 20));
        // After the 8 MiB message is taken, the decoder may hold at most 1 MiB.
        EXPECT_LE(decoder.heldBytes(), std::size_t(1) << 20) << piece;
        decoder.append(next.substr(3));
        EXPECT_EQ(decoder.next(), HostMessage::list());
    }
}
