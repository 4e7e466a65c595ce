// The datagram codec: address texts, request datagrams and reply extraction, checked against
// the driver's own parsing of the header, its send preparation and the reply header it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "driver/link/FrrlkFrame.h"
#include "driver/link/FrrlkSend.h"
#include "platform/datagram/dtgr5.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fills the descriptor with 0xCC before setting the mark, so a field that default addressing left
// unset would show up as 0xCC in a later header or text. The mark has to come first, because
// dtgr5_init_def_adr refuses a descriptor without it. The check is an EXPECT since gtest's ASSERT
// macros need a function that returns void.
DTGR5_ADR freshDescriptor()
{
    DTGR5_ADR a;
    std::memset(&a, 0xCC, sizeof a);  // what a caller's stack may hold
    a.mark = DTGR5_ADR_MARK;
    EXPECT_EQ(dtgr5_init_def_adr(&a), 0);
    return a;
}

// The 40-byte record as the driver fills it.
Bytes localInfo(uint8_t network, uint8_t station, uint8_t socket)
{
    // The offsets are those of NET_LOCAL_INFO, packed to one byte: version at 0, the station word
    // at 2, bufferSize at 4, freeSockets at 6 and socket at 7. The fields not set here stay zero.
    Bytes r(40, 0);
    r[0] = 0x03;
    r[1] = 0x01;
    // The station word is little-endian: the local station goes in its low byte and the local
    // network in the high byte after it.
    r[2] = station;
    r[3] = network;
    r[7] = socket;
    return r;
}

// Builds into a buffer with room for the longest datagram and cuts it to the returned length. A
// refusal gives an empty result; without that test the negative length would be cast to a huge
// size in resize.
Bytes build(const DTGR5_ADR& a, const Bytes& data)
{
    Bytes out(DTGR5_DATAGRAM_MAX);
    int16_t n = dtgr5_build(out.data(), int(out.size()), &a, data.data(), int(data.size()));
    EXPECT_GT(n, 0);
    out.resize(n > 0 ? std::size_t(n) : 0);
    return out;
}

// One accepted address with what must come out of it at each stage. The header column holds only
// for the default source; the driver test sets its own source, so it uses the link column instead.
struct GoodText {
    const char* text;
    const char* written;
    Bytes header;  // from the default source 0.254.0
    Bytes link;    // the six-byte link address the driver makes of it
};

// The five fixed bytes are a flag byte, then station and network/gate byte for the source and
// again for the destination. Network and gate share a byte when each fits four bits: 3.5.0 gives
// 0x05, 0x30. A larger value leaves its half zero and follows as an element, with the flag byte
// turned from 0xF0 to 0xF1: network 16 becomes 0x39, 0x10. Bit 0x08 of a tag marks the last
// element, so 127.255.255 carries 0x11 for the gate and then 0x39 for the network.
const GoodText kGood[] = {
    {"0.254.0", "0.254.0", {0xF0, 0xFE, 0x00, 0xFE, 0x00}, {0x20, 0, 254, 0, 0, 0}},
    {"0.254.5.254.4", "0.254.5.254.4", {0xF1, 0xFE, 0x00, 0xFE, 0x05, 0x5A, 0xFE, 0x04}, {0x20, 0, 254, 5, 254, 4}},
    {"0.254.5.0.104", "0.254.5.0.104", {0xF1, 0xFE, 0x00, 0xFE, 0x05, 0x5A, 0x00, 0x68}, {0x20, 0, 254, 5, 0, 104}},
    {"3.5.0", "3.5.0", {0xF0, 0xFE, 0x00, 0x05, 0x30}, {0x20, 3, 5, 0, 0, 0}},
    {"15.63.15", "15.63.15", {0xF0, 0xFE, 0x00, 0x3F, 0xFF}, {0x20, 15, 63, 15, 0, 0}},
    {"16.5.0", "16.5.0", {0xF1, 0xFE, 0x00, 0x05, 0x00, 0x39, 0x10}, {0x20, 16, 5, 0, 0, 0}},
    {"0.5.200", "0.5.200", {0xF1, 0xFE, 0x00, 0x05, 0x00, 0x19, 0xC8}, {0x20, 0, 5, 200, 0, 0}},
    {"127.255.255", "127.255.255", {0xF1, 0xFE, 0x00, 0xFF, 0x00, 0x11, 0xFF, 0x39, 0x7F}, {0x20, 127, 255, 255, 0, 0}},
    {"20.1.5.1.2", "20.1.5.1.2", {0xF1, 0xFE, 0x00, 0x01, 0x05, 0x31, 0x14, 0x5A, 0x01, 0x02}, {0x20, 20, 1, 5, 1, 2}},
    {"007.05.1", "7.5.1", {0xF0, 0xFE, 0x00, 0x05, 0x71}, {0x20, 7, 5, 1, 0, 0}},
    {"127.255.5.255.255",
     "127.255.5.255.255",
     {0xF1, 0xFE, 0x00, 0xFF, 0x05, 0x31, 0x7F, 0x5A, 0xFF, 0xFF},
     {0x20, 127, 255, 5, 255, 255}},
};

TEST(AddressText, GoodTextsGiveTheirHeaderAndWrittenForm)
{
    for (const GoodText& g : kGood) {
        DTGR5_ADR a = freshDescriptor();
        ASSERT_EQ(dtgr5_init_zeml_adr(1, &a, g.text), 0) << g.text;
        // Room for the longest header is enough, as no data follows.
        Bytes header(DTGR5_HEADER_MAX);
        int16_t n = dtgr5_build(header.data(), int(header.size()), &a, nullptr, 0);
        ASSERT_GT(n, 0) << g.text;
        header.resize(std::size_t(n));
        EXPECT_EQ(header, g.header) << g.text;
        char written[DTGR5_TEXT_SIZE];
        // The returned length leaves out the NUL, as strlen does. For "007.05.1" it is 5, the
        // length of "7.5.1", not that of the text given.
        EXPECT_EQ(dtgr5_str_zeml_adr(1, &a, written), int16_t(std::strlen(g.written))) << g.text;
        EXPECT_STREQ(written, g.written);
    }
}

TEST(AddressText, AnythingElseIsRefusedAndLeavesTheDestination)
{
    // Each text breaks a rule of the form: too few or too many fields, an empty field, gate 5
    // without exactly two extension bytes, an extension on another gate, a value out of range,
    // more than three digits, or a character that is neither digit nor dot. "0001.0.0" is refused
    // for its four digits although its value is in range.
    const char* bad[] = {
        "",
        "0",
        "0.254",
        "0.254.0.",
        ".0.254.0",
        "0..254",
        "0.254.0.1",
        "0.254.0.1.2",
        "0.254.5",
        "0.254.5.1",
        "0.254.5.1.2.3",
        "128.0.0",
        "0.64.0",
        "0.253.0",
        "0.254.8",
        "0.254.9",
        "0.254.256",
        "0.254.5.256.0",
        "0.254.5.0.256",
        "1000.0.0",
        "0001.0.0",
        " 0.254.0",
        "0.254.0 ",
        "0,254,0",
        "-1.254.0",
        "0.+254.0",
        "0.254.0\n",
        "SYS",
        "LOC",
        "0.254.0x1",
        "0.254.1.2.3.4.5.6",
    };
    for (const char* t : bad) {
        DTGR5_ADR a = freshDescriptor();
        // The destination is first set to something other than the default 0.254.0. A refused text
        // that reset the descriptor, or stored its first fields before failing, would then change
        // the written form checked below.
        ASSERT_EQ(dtgr5_init_zeml_adr(1, &a, "3.5.0"), 0);
        EXPECT_EQ(dtgr5_init_zeml_adr(1, &a, t), DTGR5_E_ADDRESS) << '"' << t << '"';
        char written[DTGR5_TEXT_SIZE];
        ASSERT_GT(dtgr5_str_zeml_adr(1, &a, written), 0);
        EXPECT_STREQ(written, "3.5.0") << t;
    }
}

TEST(AddressText, ATextIsReadNoFurtherThanTheLongestAddress)
{
    // Twenty bytes without a terminator, in a block of exactly that size: the sanitizer sees
    // any read past it.
    auto text = std::make_unique<char[]>(DTGR5_TEXT_SIZE);
    // With the two dots the text reads "0.000." and then fourteen zeros. Network and station are
    // good, so the refusal has to come from the third field, which has too many digits and no end.
    std::memset(text.get(), '0', DTGR5_TEXT_SIZE);
    text[1] = '.';
    text[5] = '.';
    DTGR5_ADR a = freshDescriptor();
    EXPECT_EQ(dtgr5_init_zeml_adr(1, &a, text.get()), DTGR5_E_ADDRESS);
}

TEST(AddressText, FormAndDescriptorAreChecked)
{
    // A properly prepared descriptor, so the four refusals that follow can only come from the form
    // or the null pointer.
    DTGR5_ADR a = freshDescriptor();
    char text[DTGR5_TEXT_SIZE];
    EXPECT_EQ(dtgr5_init_zeml_adr(2, &a, "0.254.0"), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_init_zeml_adr(1, &a, nullptr), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_str_zeml_adr(0, &a, text), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_str_zeml_adr(1, &a, nullptr), DTGR5_E_ARGUMENT);

    // This one has been through default addressing and then loses its mark: having been made ready
    // once does not replace the mark, which is checked on every call here.
    DTGR5_ADR unmarked = freshDescriptor();
    unmarked.mark = 146;
    EXPECT_EQ(dtgr5_init_def_adr(&unmarked), DTGR5_E_DESCRIPTOR);
    EXPECT_EQ(dtgr5_init_zeml_adr(1, &unmarked, "0.254.0"), DTGR5_E_DESCRIPTOR);
    EXPECT_EQ(dtgr5_str_zeml_adr(1, &unmarked, text), DTGR5_E_DESCRIPTOR);
    EXPECT_EQ(dtgr5_init_def_adr(nullptr), DTGR5_E_ARGUMENT);

    // Marked but never given default addressing: its fields are whatever the memory held.
    DTGR5_ADR raw;
    // The ready word now holds 0xCCCC, so a test for non-zero alone would take this descriptor as
    // initialised.
    std::memset(&raw, 0xCC, sizeof raw);
    raw.mark = DTGR5_ADR_MARK;
    uint8_t out[64];
    EXPECT_EQ(dtgr5_init_zeml_adr(1, &raw, "0.254.0"), DTGR5_E_DESCRIPTOR);
    EXPECT_EQ(dtgr5_build(out, sizeof out, &raw, nullptr, 0), DTGR5_E_DESCRIPTOR);
    // The record itself is a good one, which leaves the descriptor as the only ground for refusal.
    const Bytes info = localInfo(0, 254, 101);
    EXPECT_EQ(dtgr5_init_srce_adr(&raw, info.data()), DTGR5_E_DESCRIPTOR);
}

TEST(SourceAddress, LocalInformationGivesTheSource)
{
    struct Case {
        uint8_t network, station, socket;
        int16_t result;
        Bytes header;  // to 0.254.0
    };
    // Socket 101 is above 15 and so needs the element 0x09, 0x65, while 3.5 with socket 2 packs
    // into 0x05, 0x32. Network 40 goes out as 0x29, 0x28. The refused rows are a station between
    // 64 and 253, a network above 127 and gate 8.
    const Case cases[] = {
        {0, 254, 101, 0, {0xF1, 0xFE, 0x00, 0xFE, 0x00, 0x09, 0x65}},
        {3, 5, 2, 0, {0xF0, 0x05, 0x32, 0xFE, 0x00}},
        {40, 1, 1, 0, {0xF1, 0x01, 0x01, 0xFE, 0x00, 0x29, 0x28}},
        {0, 100, 101, DTGR5_E_ADDRESS, {}},
        {200, 254, 101, DTGR5_E_ADDRESS, {}},
        {0, 254, 8, DTGR5_E_ADDRESS, {}},
    };
    for (const Case& c : cases) {
        DTGR5_ADR a = freshDescriptor();
        const Bytes info = localInfo(c.network, c.station, c.socket);
        ASSERT_EQ(dtgr5_init_srce_adr(&a, info.data()), c.result) << int(c.station);
        if (c.result == 0) {
            EXPECT_EQ(build(a, {}), c.header) << int(c.station);
        }
    }
    DTGR5_ADR a = freshDescriptor();
    EXPECT_EQ(dtgr5_init_srce_adr(&a, nullptr), DTGR5_E_ARGUMENT);
}

TEST(Build, DataLengthsAndOutBufferAreBounded)
{
    DTGR5_ADR a = freshDescriptor();
    ASSERT_EQ(dtgr5_init_zeml_adr(1, &a, "0.254.5.254.4"), 0);
    // Five fixed bytes and the three-byte element for the extension of gate 5: tag 0x5A, 254 and
    // 4.
    const std::size_t header = 8;
    Bytes data(DTGR5_DATA_MAX + 1);
    // Multiplying by 7 makes neighbouring bytes differ and repeats only after 256 bytes, so data
    // copied from or to a shifted place fails the comparison.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 1);

    for (int length : {0, 1, DTGR5_DATA_MAX}) {
        // An out buffer of exactly the datagram's size, on the heap so that an overrun shows.
        const std::size_t size = header + std::size_t(length);
        auto out = std::make_unique<uint8_t[]>(size);
        ASSERT_EQ(dtgr5_build(out.get(), int(size), &a, data.data(), length), int16_t(size));
        const uint8_t* got = nullptr;
        ASSERT_EQ(dtgr5_extract(out.get(), int(size), nullptr, &got), length);
        // The data is not copied: the pointer leads into the datagram itself and is good only as
        // long as that buffer. With length 0 it points just past the header, at the end of the
        // buffer.
        EXPECT_EQ(got, out.get() + header);
        EXPECT_EQ(std::memcmp(got, data.data(), std::size_t(length)), 0);

        if (size > 0) {
            // One byte short of what is needed. The 0xAA filling shows whether anything was stored
            // before the size was found too small, so the length must be checked ahead of the
            // first write.
            std::vector<uint8_t> small(size - 1, 0xAA);
            EXPECT_EQ(dtgr5_build(small.data(), int(small.size()), &a, data.data(), length), DTGR5_E_LENGTH);
            EXPECT_EQ(small, std::vector<uint8_t>(size - 1, 0xAA)) << "nothing written on refusal";
        }
    }
    // The buffer holds 1076 bytes and the refused datagram would need 8 + 1035 = 1043, so the
    // refusal comes from the data limit and not from the room in the buffer.
    Bytes out(DTGR5_DATAGRAM_MAX + 16);
    EXPECT_EQ(dtgr5_build(out.data(), int(out.size()), &a, data.data(), DTGR5_DATA_MAX + 1), DTGR5_E_LENGTH);
    // A negative length or buffer size is an argument error, unlike one that is merely too long or
    // too small. Null data is accepted only together with length 0.
    EXPECT_EQ(dtgr5_build(out.data(), int(out.size()), &a, data.data(), -1), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_build(out.data(), int(out.size()), &a, nullptr, 3), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_build(nullptr, 256, &a, data.data(), 3), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_build(out.data(), -1, &a, data.data(), 3), DTGR5_E_ARGUMENT);
}

TEST(Build, ADescriptorChangedByItsOwnerIsCheckedAgain)
{
    struct Case {
        const char* why;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(DTGR5_ADR&);
    };
    // The fields are open to the owner after initialisation, so dtgr5_build has to check the
    // ranges itself and cannot rely on the init functions having done so.
    const Case cases[] = {
        {"gate 8 needs the second list", [](DTGR5_ADR& a) { a.destination.gate = 8; }},
        {"network 128", [](DTGR5_ADR& a) { a.source.network = 128; }},
        {"station 64", [](DTGR5_ADR& a) { a.destination.station = 64; }},
    };
    for (const Case& c : cases) {
        DTGR5_ADR a = freshDescriptor();
        c.change(a);
        uint8_t out[64];
        EXPECT_EQ(dtgr5_build(out, sizeof out, &a, nullptr, 0), DTGR5_E_ADDRESS) << c.why;
    }
}

TEST(Extract, ShortLongAndMalformedDatagramsAreRefused)
{
    struct Case {
        const char* why;
        Bytes datagram;
        int16_t result;
    };
    // A five-byte header and 1035 data bytes, one more than allowed. Dropping the last byte gives
    // the longest datagram that is accepted.
    Bytes longOne = {0xF0, 0xFE, 0x00, 0xFE, 0x00};
    longOne.resize(5 + DTGR5_DATA_MAX + 1, 0x55);
    Bytes longest = longOne;
    longest.pop_back();
    // The low three bits of a tag give the number of value bytes, and bit 0x08 ends a list, so
    // 0x11 and 0x19 are the same tag repeated. Gate 8 requires a second list after the first:
    // 0x19, 0x65 ends the first, 0x6A, 1, 2 is the second, and the final 0x31 is data. In the two
    // limit rows the lists end after 26 and 27 bytes; only the first is accepted, with one data
    // byte left.
    const Case cases[] = {
        {"empty", {}, DTGR5_E_FORMAT},
        {"four bytes", {0xF0, 0xFE, 0x00, 0xFE}, DTGR5_E_FORMAT},
        {"header alone", {0xF0, 0xFE, 0x00, 0xFE, 0x00}, 0},
        {"elements announced, none there", {0xF1, 0xFE, 0x00, 0xFE, 0x00}, DTGR5_E_FORMAT},
        {"unknown tag", {0xF1, 0xFE, 0x00, 0xFE, 0x00, 0x13, 0x01, 0x31}, DTGR5_E_FORMAT},
        {"repeated tag", {0xF1, 0xFE, 0x00, 0xFE, 0x00, 0x11, 0x01, 0x19, 0x02}, DTGR5_E_FORMAT},
        {"element cut short", {0xF1, 0xFE, 0x00, 0xFE, 0x00, 0x5A, 0x01}, DTGR5_E_FORMAT},
        {"list never ended", {0xF1, 0xFE, 0x00, 0xFE, 0x00, 0x11, 0x01}, DTGR5_E_FORMAT},
        {"network 128 by element", {0xF1, 0xFE, 0x00, 0xFE, 0x00, 0x29, 0x80}, DTGR5_E_FORMAT},
        {"station 64", {0xF0, 0x40, 0x00, 0xFE, 0x00, 0x31}, DTGR5_E_FORMAT},
        {"gate 8 without its second list", {0xF1, 0xFE, 0x08, 0xFE, 0x00, 0x19, 0x65, 0x31}, DTGR5_E_FORMAT},
        {"gate 8 with its second list", {0xF1, 0xFE, 0x08, 0xFE, 0x00, 0x19, 0x65, 0x6A, 1, 2, 0x31}, 1},
        {"second list on another gate", {0xF1, 0xFE, 0x00, 0xFE, 0x00, 0x6A, 1, 2}, DTGR5_E_FORMAT},
        {"second list ending at byte 26",
         {0xF1, 0xFE, 0x08, 0xFE, 0x00, 0x01, 0x08, 0x11, 0x00, 0x21, 0x00, 0x31, 0x00, 0x42,
          0,    0,    0x5A, 0,    0,    0x62, 0,    0,    0x7B, 0,    0,    0,    0x31},
         1},
        {"second list past byte 26",
         {0xF1, 0xFE, 0x08, 0xFE, 0x00, 0x01, 0x08, 0x11, 0x00, 0x21, 0x00, 0x31, 0x00, 0x42,
          0,    0,    0x5A, 0,    0,    0x63, 0,    0,    0,    0x7B, 0,    0,    0,    0x31},
         DTGR5_E_FORMAT},
        {"longest data", longest, DTGR5_DATA_MAX},
        {"one byte too many", longOne, DTGR5_E_LENGTH},
    };
    for (const Case& c : cases) {
        // On the heap at its exact size: a read past the datagram shows.
        auto buf = std::make_unique<uint8_t[]>(c.datagram.size() + 1);
        if (!c.datagram.empty()) std::memcpy(buf.get(), c.datagram.data(), c.datagram.size());
        // Starts as a non-null value, so the null expected after a refusal must have been written
        // by dtgr5_extract.
        const uint8_t* got = reinterpret_cast<const uint8_t*>(1);
        EXPECT_EQ(dtgr5_extract(buf.get(), int(c.datagram.size()), nullptr, &got), c.result) << c.why;
        if (c.result < 0) {
            EXPECT_EQ(got, nullptr) << c.why;
        }
        // The driver takes exactly the headers taken here.
        const bool driverTakes = frrlk::parseAddressHeader(buf.get(), c.datagram.size()).valid;
        // The data limit belongs to the library alone: the datagram with one byte too many fails
        // here with DTGR5_E_LENGTH, yet its header is valid and the driver's parser takes it.
        EXPECT_EQ(driverTakes, c.result != DTGR5_E_FORMAT) << c.why;
    }
    // A valid datagram with one data byte, so each refusal below comes from the one argument that
    // was changed.
    const uint8_t ok[] = {0xF0, 0xFE, 0x00, 0xFE, 0x00, 0x31};
    const uint8_t* got = nullptr;
    int reserved = 0;
    EXPECT_EQ(dtgr5_extract(ok, -1, nullptr, &got), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_extract(ok, sizeof ok, &reserved, &got), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_extract(ok, sizeof ok, nullptr, nullptr), DTGR5_E_ARGUMENT);
    EXPECT_EQ(dtgr5_extract(nullptr, 6, nullptr, &got), DTGR5_E_ARGUMENT);
}

// What the driver makes of a datagram of this library: its header parse names the text's
// addresses, and its send preparation puts the link address and the data in the frame.
TEST(DriverAgreement, TheDriverReadsTheAddressesTheTextNamed)
{
    const Bytes body = {0x36, 0x10, 0x01};  // a 0x10 to be doubled on the wire
    for (const GoodText& g : kGood) {
        DTGR5_ADR a = freshDescriptor();
        // Socket 101 does not fit four bits, so each of these headers carries at least the source
        // gate element, even where the destination needs none.
        const Bytes info = localInfo(0, 254, 101);
        ASSERT_EQ(dtgr5_init_srce_adr(&a, info.data()), 0);
        ASSERT_EQ(dtgr5_init_zeml_adr(1, &a, g.text), 0);
        const Bytes datagram = build(a, body);

        frrlk::AddressHeader h = frrlk::parseAddressHeader(datagram.data(), datagram.size());
        ASSERT_TRUE(h.valid) << g.text;
        // The parser's length must stop exactly where the body begins, although the datagram
        // handed to it goes on.
        EXPECT_EQ(h.length, datagram.size() - body.size()) << g.text;
        EXPECT_EQ(h.srcNetwork, 0);
        EXPECT_EQ(h.srcStation, 254);
        EXPECT_EQ(h.srcGate, 101) << "the source gate is the socket";
        EXPECT_EQ(frrlk::linkAddressFor(h, 1),
                  (frrlk::LinkAddress{g.link[0], g.link[1], g.link[2], g.link[3], g.link[4], g.link[5]}))
            << g.text;

        std::vector<uint8_t> area(frrlk::kDataAreaSize, 0);
        // The datagram is placed at the start of the data area, and the frame is read back from
        // that same area after preparation.
        std::memcpy(area.data(), datagram.data(), datagram.size());
        ASSERT_EQ(frrlk::prepareSlaveSend(area.data(), datagram.size(), 1), frrlk::kPrepared);
        const auto f = frrlk::preparedFrame(area.data());
        Bytes frame;
        // Undoes the doubling of DLE to compare plain bytes. The link address is doubled as well
        // as the body: for 16.5.0 its network byte is itself 0x10. Without the extra step each
        // twin would appear as a byte of its own.
        for (std::size_t i = 0; i < f.wireSize; ++i) {
            frame.push_back(f.wire[i]);
            if (f.wire[i] == frrlk::DLE) ++i;  // its twin
        }
        Bytes expected = g.link;
        expected.insert(expected.end(), body.begin(), body.end());
        EXPECT_EQ(frame, expected) << g.text;
        // The length counts the bytes before doubling: six of link address and three of body, 9
        // for every row.
        EXPECT_EQ(f.length, expected.size());
    }
}

// The reply header the driver writes for a frame from the controller, with the frame's data
// behind it, gives back exactly that data.
TEST(DriverAgreement, RepliesTheDriverWritesAreExtracted)
{
    struct Case {
        frrlk::LinkAddress q;
        uint8_t socket;
        uint32_t addrMode;
    };
    // The addresses cover a plain gate, the 0x22 flag, gate 5 with its extension, a gate too large
    // for four bits, and gate 8, whose header needs the second list.
    const Case cases[] = {
        {{0x20, 0, 5, 0, 0, 0}, 101, 1},        {{0x22, 0, 254, 0, 0, 0}, 103, 1},
        {{0x20, 20, 7, 5, 0x12, 0x34}, 101, 1}, {{0x20, 3, 9, 200, 0, 0}, 116, 0},
        {{0x20, 1, 2, 8, 0xAB, 0xCD}, 101, 1},  {{0x20, 0, 5, 0, 0, 0}, 2, 1},  // the master link's sockets
    };
    // The first reply begins with 0x31, which is also an element tag, so the reader must stop at
    // the end of the list and not go by what the next byte looks like. The empty reply must give
    // length 0, not an error.
    const Bytes replies[] = {{0x31, 0x40}, {0xFB, 0x01}, {}, Bytes(200, 0x10)};
    for (const Case& c : cases) {
        for (const Bytes& data : replies) {
            Bytes datagram = frrlk::replyHeaderFor(c.q, c.socket, c.addrMode);
            const std::size_t header = datagram.size();
            // The header is parsed before any data is added, which shows that it is complete
            // without the bytes behind it.
            frrlk::AddressHeader h = frrlk::parseAddressHeader(datagram.data(), datagram.size());
            ASSERT_TRUE(h.valid);
            datagram.insert(datagram.end(), data.begin(), data.end());
            const uint8_t* got = nullptr;
            ASSERT_EQ(dtgr5_extract(datagram.data(), int(datagram.size()), nullptr, &got), int16_t(data.size()))
                << "gate " << int(c.q[3]) << " socket " << int(c.socket);
            EXPECT_EQ(got, datagram.data() + header);
        }
    }
}

// Headers the driver refuses, this library refuses; headers it takes, this library takes with
// the same length. Random headers biased towards the element tags.
TEST(DriverAgreement, BothReadEveryHeaderAlike)
{
    const uint8_t tags[] = {0x01, 0x11, 0x21, 0x31, 0x42, 0x52, 0x62, 0x63, 0x72, 0x73, 0x82, 0x92};
    // The fixed seed lets a failing round be reached again by running the same build.
    std::mt19937 rng(462);
    auto byte = [&rng] { return uint8_t(rng() & 0xFF); };
    int taken = 0;
    for (int round = 0; round < 50000; ++round) {
        // Lengths run from 5, the fixed part alone, to 32, past the 26-byte header limit.
        Bytes d(5 + rng() % 28);
        for (auto& b : d) b = byte();
        // Each adjustment is made in about half of the rounds, so valid and invalid values both
        // occur. Bit 0 of the first byte announces elements, and a station below 64 is in range.
        if (rng() % 2) d[0] |= 0x01;
        if (rng() % 2) d[1] = uint8_t(rng() % 64);
        if (rng() % 2) d[3] = uint8_t(rng() % 64);
        if (rng() % 2) d[2] &= 0x7F;
        if (rng() % 2) d[4] &= 0x7F;
        // About two thirds of the bytes after the fixed part become tags, a quarter of those with
        // the bit that ends a list. Purely random bytes would seldom form a complete list.
        for (std::size_t i = 5; i < d.size(); ++i)
            if (rng() % 3) d[i] = uint8_t(tags[rng() % 12] | (rng() % 4 == 0 ? 0x08 : 0));
        frrlk::AddressHeader h = frrlk::parseAddressHeader(d.data(), d.size());
        const uint8_t* got = nullptr;
        const int16_t n = dtgr5_extract(d.data(), int(d.size()), nullptr, &got);
        // At most 27 bytes can follow the fixed part, far below the data limit, so a negative
        // result here is never about the length of the data and can be compared directly with the
        // driver's verdict.
        ASSERT_EQ(n >= 0, h.valid) << "round " << round;
        if (h.valid) {
            ++taken;
            ASSERT_EQ(got, d.data() + h.length) << "round " << round;
        }
    }
    // Guards the test itself: if nearly all headers were refused by both sides, the comparison
    // above would pass while proving little. The floor is 2 percent of the 50000 rounds.
    EXPECT_GT(taken, 1000) << "the rounds reach valid headers with elements too";
}

}  // namespace
